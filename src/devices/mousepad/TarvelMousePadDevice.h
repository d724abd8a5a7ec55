// CTarvelMousePadDevice: the device object of the illuminated mouse pad. It has lighting only (no
// keys, macros or audio): the lighting block and preview of CTarvelLightBlockDevice, the device
// information read back, and a picture preview that is never sent to the pad (the pad runs its
// effects itself).
#pragma once

#include "devices/mousepad/LightBlockDevice.h"

namespace skarvel {

class CTarvelMousePadDevice : public CTarvelLightBlockDevice {
 public:
  explicit CTarvelMousePadDevice(hid::HidBackend& backend, DeviceView* view = nullptr);
  ~CTarvelMousePadDevice() override;

  std::string_view ClassName() const override { return "TarvelMousePadDevice"; }

  // Device information (when the channel is open), the current profile into the model and the
  // panels, and the lighting thread. Works on a closed channel too: the profile is still loaded
  // and shown. Returns 1.
  int ReadAllFromDevice() override;

  // BeginConfig, ReadDeviceInfo into the device information, EndConfig, only while the channel
  // is open; the results are not needed (the pad's block layout does not depend on them).
  void ReadDeviceInfoOnly();
};

}  // namespace skarvel

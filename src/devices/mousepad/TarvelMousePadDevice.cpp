/*
 * The mouse pad's device object: it builds a lighting-block device with a basic profile and reads
 * everything back in a fixed order, with device information first, then the profile, then the
 * panels, then the lighting thread.
 */
#include "devices/mousepad/TarvelMousePadDevice.h"

#include "devices/catalogue/Catalogue.h"

namespace skarvel {

CTarvelMousePadDevice::CTarvelMousePadDevice(hid::HidBackend& backend, DeviceView* view)
    : CTarvelLightBlockDevice(backend, view, DeviceTypeCode::MousePad,
                              std::make_unique<CBasicProfiledata>()) {}

CTarvelMousePadDevice::~CTarvelMousePadDevice() {
  // The threads are stopped here, in the derived destructor, so that they end before any
  // base-class destruction runs.
  StopThreads();
}

void CTarvelMousePadDevice::ReadDeviceInfoOnly() {
  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return;
  // The exchange object is held for the whole Begin/Read/End sequence and is released when the
  // function returns.
  const CommandChannel::Exchange session(channel);
  channel.BeginConfig();
  channel.ReadDeviceInfo(Keys().MutableDeviceInfo().data());
  channel.EndConfig();
}

int CTarvelMousePadDevice::ReadAllFromDevice() {
  // On a closed channel this returns at once; the profile and panels below are still loaded.
  ReadDeviceInfoOnly();
  LoadProfile();
  RefreshPanels();
  StartLightingThread();
  return 1;
}

}  // namespace skarvel

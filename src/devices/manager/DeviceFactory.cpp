/*
 * Builds the device object for a device kind, for DeviceManager to own. The headset's audio
 * library is fetched only while a headset is built, and an empty source gives it none. The mouse
 * also gets its logo LED index from the page-table row at the kind's position. A kind outside the
 * four gives nullptr, and BuildDevicePage then builds no page.
 */
#include "devices/manager/DeviceFactory.h"

#include "devices/headset/TarvelHS6533Device.h"
#include "devices/keyboard/TarvelKeyboardDevice.h"
#include "devices/mouse/TarvelMouseDevice.h"
#include "devices/mousepad/TarvelMousePadDevice.h"

namespace skarvel {

DeviceManager::DeviceFactory MakeDeviceFactory(AudioLibrarySource audio) {
  return [audio = std::move(audio)](DeviceKind kind, hid::HidBackend& backend,
                                    DeviceView* view) -> std::unique_ptr<CTarvelUSBDevice> {
    switch (kind) {
      case DeviceKind::Mouse: {
        auto mouse = std::make_unique<CTarvelMouseDevice>(backend, view);
        mouse->SetLogoLedIndex(DevicePageTable()[static_cast<std::size_t>(kind)].logoLedIndex);
        return mouse;
      }
      case DeviceKind::Keyboard:
        return std::make_unique<CTarvelKeyboardDevice>(backend, view);
      case DeviceKind::MousePad:
        return std::make_unique<CTarvelMousePadDevice>(backend, view);
      case DeviceKind::Headset:
        // An empty AudioLibrarySource passes a null library, so the headset is still built without
        // sound-card access.
        return std::make_unique<CTarvelHS6533Device>(backend, view, audio ? audio() : nullptr);
    }
    return nullptr;
  };
}

}  // namespace skarvel

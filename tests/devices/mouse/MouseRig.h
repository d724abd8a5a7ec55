// A mouse object on the virtual bus with a recording page, its own user data folder and the
// installed factory data, for the mouse tests.
#pragma once

#include <string>

#include "devices/mouse/TarvelMouseDevice.h"
#include "support/DeviceRig.h"

namespace skarvel::test {

// The mouse with its lighting thread's hooks open, so that a test can step the preview itself.
class TestMouse : public CTarvelMouseDevice {
 public:
  using CTarvelMouseDevice::CTarvelMouseDevice;
  ~TestMouse() override { StopThreads(); }
  using CTarvelMouseDevice::LightingInterval;
  using CTarvelMouseDevice::LightingStep;
};

inline constexpr int kScreenW = 2560;
inline constexpr int kScreenH = 1440;

class MouseRig : public DeviceRig<TestMouse> {
 public:
  explicit MouseRig(const std::string& dataDir = SKARVEL_PROJECT_DIR, DeviceView* view = nullptr)
      : DeviceRig(sim::Attachment::MouseWired, sim::Attachment::MouseReceiver, "mouse", dataDir,
                  view) {}
};

}  // namespace skarvel::test

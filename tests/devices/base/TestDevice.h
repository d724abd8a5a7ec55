// A device class for the tests of the base: it runs one configurable effect, records the
// notifications it is handed, and opens the protected helpers to the tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "devices/TarvelUSBDevice.h"

namespace skarvel::test {

class TestDevice : public CTarvelUSBDevice {
 public:
  using CTarvelUSBDevice::CTarvelUSBDevice;
  ~TestDevice() override { StopThreads(); }

  std::atomic<int> interval{0};
  std::atomic<int> steps{0};
  std::atomic<bool> drivesDevice{false};

  std::vector<std::pair<uint16_t, NotifySource>> Notifications() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifications_;
  }

  using CTarvelUSBDevice::ClearLightHold;
  using CTarvelUSBDevice::FactoryProfilePath;
  using CTarvelUSBDevice::LightConfigPath;
  using CTarvelUSBDevice::UserDataFolder;

 protected:
  int LightingInterval() override { return interval.load(); }
  bool LightingDrivesDevice() override { return drivesDevice.load(); }
  void LightingStep() override {
    ++steps;
    Lighting().StepStatic(CurrentLight());
  }
  void OnNotification(uint16_t value, NotifySource source) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      notifications_.emplace_back(value, source);
    }
    CTarvelUSBDevice::OnNotification(value, source);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<uint16_t, NotifySource>> notifications_;
};

}  // namespace skarvel::test

// A keyboard object on the virtual bus with a recording page, its own user data folder and the
// installed factory data, for the keyboard tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "devices/keyboard/TarvelKeyboardDevice.h"
#include "support/DeviceRig.h"

namespace skarvel::test {

// A clock the test moves by hand. The keyboard only asks it for the time here: the tests step
// the lighting themselves instead of running the lighting thread.
class HandClock : public LightingClock {
 public:
  time_point Now() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, time_point,
                 const std::function<bool()>& wake) override {
    changed.wait(lock, wake);
  }
  void Advance(std::chrono::milliseconds step) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += step;
  }

 private:
  mutable std::mutex mutex_;
  time_point now_ = time_point{} + std::chrono::hours(1);
};

// The keyboard with the lighting step and the notification handler opened to the tests, and a
// way to wait for the listener without sleeping.
class TestKeyboard : public CTarvelKeyboardDevice {
 public:
  using CTarvelKeyboardDevice::CTarvelKeyboardDevice;
  ~TestKeyboard() override { StopThreads(); }

  // One pass of the lighting thread: the step, then the paint (and the frame).
  void Pass() {
    {
      std::lock_guard<std::recursive_mutex> lock(Lighting().AnimationLock());
      LightingStep();
    }
    ShowLights();
  }
  int Interval() { return LightingInterval(); }
  void Deliver(uint16_t value, NotifySource source) { OnNotification(value, source); }

  // Waits until the listeners have handed over `count` notifications in all (bounded).
  bool WaitForNotifications(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return delivered_ >= count; });
  }

 protected:
  void OnNotification(uint16_t value, NotifySource source) override {
    CTarvelKeyboardDevice::OnNotification(value, source);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++delivered_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int delivered_ = 0;
};

class KeyboardRig : public DeviceRig<TestKeyboard> {
 public:
  KeyboardRig()
      : DeviceRig(sim::Attachment::KeyboardWired, sim::Attachment::KeyboardReceiver, "keyboard") {
    device.SetLightingClock(clock);
  }

  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
};

}  // namespace skarvel::test

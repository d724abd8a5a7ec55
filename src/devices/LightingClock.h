// The time source of a device's lighting thread. The thread asks it for the time and sleeps
// through it, so that tests can drive the lighting with a clock of their own and count steps
// without any real waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace skarvel {

class LightingClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~LightingClock() = default;

  virtual time_point Now() const = 0;

  // Called by the lighting thread with `lock` held (it guards what `wake` reads): waits on
  // `changed` until `wake()` is true or this clock has reached `deadline` (time_point::max():
  // no deadline). Whoever makes `wake()` true notifies `changed` under the same lock.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         time_point deadline, const std::function<bool()>& wake) = 0;
};

// The real time.
class SteadyLightingClock final : public LightingClock {
 public:
  time_point Now() const override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 time_point deadline, const std::function<bool()>& wake) override {
    if (deadline == time_point::max()) {
      changed.wait(lock, wake);
    } else {
      changed.wait_until(lock, deadline, wake);
    }
  }
};

}  // namespace skarvel

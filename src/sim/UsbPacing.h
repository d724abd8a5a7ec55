// The 1 ms frame grid of a full-speed USB bus, for the optional pacing of the virtual bus.
#pragma once

#include <chrono>

namespace skarvel::sim {

using BusClock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kUsbFrame{1};

// Frame boundaries fall at `epoch` + k ms.
class UsbFrameGrid {
 public:
  explicit UsbFrameGrid(BusClock::time_point epoch) : epoch_(epoch) {}

  // The first boundary after `now` that is not before `earliest` (the first frame still free).
  BusClock::time_point NextFrame(BusClock::time_point now, BusClock::time_point earliest) const;

 private:
  BusClock::time_point epoch_;
};

// Sleeps until `deadline` on the monotonic clock (absolute, so early wake-ups cannot add up).
void SleepUntil(BusClock::time_point deadline);

}  // namespace skarvel::sim

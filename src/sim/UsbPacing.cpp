/*
 * NextFrame picks the first frame boundary after `now` on a grid that starts at epoch_, but never
 * earlier than `earliest`. SleepUntil blocks until an absolute monotonic deadline.
 */
#include "sim/UsbPacing.h"

#include <time.h>

#include <cerrno>

namespace skarvel::sim {

// steady_clock is CLOCK_MONOTONIC on Linux, so its time points convert to clock_nanosleep's.
static_assert(BusClock::is_steady);

BusClock::time_point UsbFrameGrid::NextFrame(BusClock::time_point now,
                                             BusClock::time_point earliest) const {
  const auto elapsed = now < epoch_ ? BusClock::duration::zero() : now - epoch_;
  // The +1 moves to the next boundary: 2.4 ms elapsed truncates to 2, so the boundary is epoch_
  // plus three frames. A `now` before epoch_ gives the first boundary.
  const auto frames = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() + 1;
  const BusClock::time_point boundary = epoch_ + kUsbFrame * frames;
  return boundary < earliest ? earliest : boundary;
}

void SleepUntil(BusClock::time_point deadline) {
  const auto since =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
  if (since <= 0) return;
  timespec at{};
  at.tv_sec = static_cast<time_t>(since / 1'000'000'000);
  at.tv_nsec = static_cast<long>(since % 1'000'000'000);
  // An interrupted sleep is retried with the same absolute time, so the wakeup does not drift.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace skarvel::sim

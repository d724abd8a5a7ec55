// Identifiers of profiles: the local time of creation, "%d_%02d_%02d_%02d_%02d_%02d_%03d" (year,
// month, day, hour, minute, second, millisecond). They name files, so they must never repeat: two
// made within one millisecond, or one that is already taken, move on by a millisecond.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace skarvel {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The identifier text of a moment, in local time.
std::string FormatIdentifier(std::chrono::system_clock::time_point moment);

class IdentifierSource {
 public:
  // `clock` defaults to the system clock; tests give a fixed one.
  explicit IdentifierSource(WallClock clock = {});

  // An identifier later than every one made before by this source and for which `taken` is false;
  // empty in the unlikely case that none is found within a hundred seconds of the clock.
  std::string Next(const std::function<bool(const std::string&)>& taken);

 private:
  WallClock clock_;
  std::chrono::system_clock::time_point last_{};
  bool any_ = false;
};

}  // namespace skarvel

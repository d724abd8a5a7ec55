/*
 * Makes time-based identifiers. FormatIdentifier turns a moment into local-time text, and
 * IdentifierSource::Next picks the first moment that comes after its last one and is not taken.
 */
#include "profiles/ProfileIdentifier.h"

#include <cstdio>
#include <ctime>

namespace skarvel {

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// More than any list could take: stops a `taken` that is true for everything.
constexpr int kMaxAttempts = 100000;

}  // namespace

std::string FormatIdentifier(system_clock::time_point moment) {
  const auto sinceEpoch = std::chrono::floor<milliseconds>(moment.time_since_epoch());
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  // These are the milliseconds left after whole seconds, 0 to 999; floor keeps the value
  // non-negative for moments before the epoch too.
  const int millis = static_cast<int>((sinceEpoch - seconds).count());
  std::tm local{};
  localtime_r(&whole, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return text;
}

IdentifierSource::IdentifierSource(WallClock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return system_clock::now(); };
}

std::string IdentifierSource::Next(const std::function<bool(const std::string&)>& taken) {
  system_clock::time_point moment = std::chrono::floor<milliseconds>(clock_());
  // A clock that stands still or goes back still yields a moment one millisecond after the last.
  if (any_ && moment <= last_) moment = last_ + milliseconds(1);
  std::string id = FormatIdentifier(moment);
  int attempts = 0;
  while (taken && taken(id)) {
    if (++attempts > kMaxAttempts) return {};
    moment += milliseconds(1);
    id = FormatIdentifier(moment);
  }
  // Only a returned identifier moves last_; an empty result leaves the source as it was.
  last_ = moment;
  any_ = true;
  return id;
}

}  // namespace skarvel

// Game events: a companion program (a game integration) tells the window that something happened
// in the game, and the shown device's lighting shows it for a while.
//
// An event is three values:
//   kind   "start", "end", "kill" or "death"; every kind is shown alike;
//   mode   0: `value` is four bytes of the light record, lowest first: the light mode, brightness,
//             speed and direction (SelectItem, Light, Speed, Fx, the record's first four bytes);
//          1 or 2: `value` is the light mode alone, 0 to 255 (the other bytes stay);
//   value  as the mode says.
// When the event's light is over, the record takes its OldLedmode as the light mode again.
//
// The rules live here, without Qt, so that the window (which answers the event) and skarvelctl
// (which sends it) refuse the same arguments with the same words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "profiles/ProfileRecords.h"

namespace skarvel {

inline constexpr std::array<std::string_view, 4> kGameEventKinds = {"start", "end", "kill",
                                                                    "death"};
inline constexpr int kGameEventModeBytes = 0;  // the value is four record bytes
inline constexpr int kGameEventModeLast = 2;   // modes 1 and 2: the value is a light mode
// How long an event's light lasts, counted from the newest event.
inline constexpr int kGameEventHoldMs = 5000;

// The argument an event is refused for, and a sentence that names it and what it must be.
struct GameEventProblem {
  enum class Argument { kKind, kMode, kValue };
  Argument argument;
  std::string message;
};

// Why these arguments are not an event; none when they are one. `value` is taken as wide as a
// command line may write it: with mode 0 it may be anything four bytes hold, signed or not
// (-2147483648 to 0xFFFFFFFF).
std::optional<GameEventProblem> CheckGameEvent(std::string_view kind, long long mode,
                                               long long value);

// The four bytes of a mode-0 value, as the 32-bit integer the window receives.
int32_t GameEventWord(long long value);

// The record as the event shows it (arguments CheckGameEvent accepts).
LightInfoRecord WithGameEvent(LightInfoRecord record, int mode, int32_t value);

// The record once the event's light is over: its light mode is OldLedmode again.
LightInfoRecord AfterGameEvent(LightInfoRecord record);

}  // namespace skarvel

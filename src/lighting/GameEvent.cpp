/*
 * Checks a game event's kind, mode and value, and applies an accepted event to a light record.
 * CheckGameEvent runs first, because WithGameEvent writes whatever bytes it is given.
 * GameEventWord turns the wide command-line value into the 32-bit word, and AfterGameEvent puts
 * the light mode back from OldLedmode.
 */
#include "lighting/GameEvent.h"

#include <cstddef>
#include <limits>
#include <type_traits>

namespace skarvel {
namespace {

// A mode-0 value covers the record's first four bytes, in the order the record lays them out.
static_assert(std::is_standard_layout_v<LightInfoRecord>);
// If the record's first four fields move, the build fails here, before WithGameEvent can write a
// mode-0 value into the wrong bytes.
static_assert(offsetof(LightInfoRecord, SelectItem) == 0 && offsetof(LightInfoRecord, Light) == 1 &&
                  offsetof(LightInfoRecord, Speed) == 2 && offsetof(LightInfoRecord, Fx) == 3,
              "a mode-0 game event writes SelectItem, Light, Speed and Fx as bytes 0 to 3");

// Together the two bounds accept any four-byte pattern read either signed or unsigned, so -1 and
// 4294967295 are both valid.
constexpr long long kLowestWord = std::numeric_limits<int32_t>::min();
constexpr long long kHighestWord = std::numeric_limits<uint32_t>::max();

// Joins the kinds for the error message, giving "start, end, kill or death".
std::string KindList() {
  std::string list;
  for (std::size_t i = 0; i < kGameEventKinds.size(); ++i) {
    if (i > 0) list += i + 1 == kGameEventKinds.size() ? " or " : ", ";
    list += kGameEventKinds[i];
  }
  return list;
}

}  // namespace

std::optional<GameEventProblem> CheckGameEvent(std::string_view kind, long long mode,
                                               long long value) {
  using Argument = GameEventProblem::Argument;
  bool known = false;
  for (std::string_view k : kGameEventKinds) known = known || k == kind;
  if (!known) {
    return GameEventProblem{Argument::kKind, "the event kind must be " + KindList() + ", not '" +
                                                 std::string(kind) + "'"};
  }
  // Only modes 0, 1 and 2 pass; a negative or larger mode is refused before the value is looked
  // at.
  if (mode < kGameEventModeBytes || mode > kGameEventModeLast) {
    return GameEventProblem{Argument::kMode,
                            "the mode must be 0 (the value is the light record's first four "
                            "bytes), 1 or 2 (the value is a light mode), not " +
                                std::to_string(mode)};
  }
  if (mode == kGameEventModeBytes) {
    if (value < kLowestWord || value > kHighestWord) {
      return GameEventProblem{Argument::kValue,
                              "with mode 0 the value is four bytes (-2147483648 to 0xFFFFFFFF), "
                              "not " +
                                  std::to_string(value)};
    }
  } else if (value < 0 || value > std::numeric_limits<uint8_t>::max()) {
    return GameEventProblem{Argument::kValue, "with mode " + std::to_string(mode) +
                                                  " the value is a light mode, 0 to 255, not " +
                                                  std::to_string(value)};
  }
  return std::nullopt;
}

// Going through uint32_t keeps the low 32 bits, so 4294967295 and -1 both become -1.
int32_t GameEventWord(long long value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Unless the mode is 0, only the lowest byte is written, to SelectItem. Mode 0 with 0x04030201
// sets SelectItem 1, Light 2, Speed 3 and Fx 4, while mode 1 with 7 sets only SelectItem to 7.
LightInfoRecord WithGameEvent(LightInfoRecord record, int mode, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  record.SelectItem = static_cast<uint8_t>(bits);
  if (mode == kGameEventModeBytes) {
    record.Light = static_cast<uint8_t>(bits >> 8);
    record.Speed = static_cast<uint8_t>(bits >> 16);
    record.Fx = static_cast<uint8_t>(bits >> 24);
  }
  return record;
}

// Only SelectItem is restored; Light, Speed and Fx keep whatever the event wrote.
LightInfoRecord AfterGameEvent(LightInfoRecord record) {
  record.SelectItem = record.OldLedmode;
  return record;
}

}  // namespace skarvel

// The rules of a game event: which arguments are one, and the bytes of the light record it
// replaces.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "lighting/GameEvent.h"

namespace skarvel {
namespace {

// A record with a different number in every byte, so that a byte written to the wrong place
// shows.
LightInfoRecord Distinct() {
  LightInfoRecord r;
  r.SelectItem = 0x11;
  r.Light = 0x12;
  r.Speed = 0x13;
  r.Fx = 0x14;
  r.MultiColor = 0x15;
  r.Red = 0x16;
  r.Green = 0x17;
  r.Blue = 0x18;
  r.spare = {0x19, 0x1A, 0x1B};
  r.ZZCCLedMode = 0x1C;
  r.CustomGroup = 0x1D;
  r.OldLedmode = 0x1E;
  return r;
}

// Mode 0 stores the value's four bytes lowest first in SelectItem, Light, Speed and Fx: 0x01030402
// gives 0x02, 0x04, 0x03, 0x01. Modes 1 and 2 set only SelectItem, to the value's low byte, so
// Light, Speed and Fx keep Distinct's 0x12 to 0x14.
TEST(GameEventRecord, ModeZeroWritesTheFourLowestBytesInOrderAndModesOneAndTwoOnlyTheMode) {
  struct Case {
    int mode;
    int32_t value;
    uint8_t selectItem, light, speed, fx;  // what the first four bytes become
  };
  const Case cases[] = {
      {0, 0x01030402, 0x02, 0x04, 0x03, 0x01}, {0, 5, 0x05, 0x00, 0x00, 0x00},
      {0, -2, 0xFE, 0xFF, 0xFF, 0xFF},  // two's complement: 0xFFFFFFFE
      {0, INT32_MIN, 0x00, 0x00, 0x00, 0x80},  {1, 7, 0x07, 0x12, 0x13, 0x14},
      {2, 255, 0xFF, 0x12, 0x13, 0x14},        {1, 0, 0x00, 0x12, 0x13, 0x14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " value " + std::to_string(c.value));
    LightInfoRecord expected = Distinct();
    expected.SelectItem = c.selectItem;
    expected.Light = c.light;
    expected.Speed = c.speed;
    expected.Fx = c.fx;
    // The whole record is compared, so a write into any byte beyond the first four also fails.
    EXPECT_EQ(WithGameEvent(Distinct(), c.mode, c.value), expected);
  }
}

// AfterGameEvent copies OldLedmode (0x1E) back into SelectItem and leaves every other byte as the
// event wrote it.
TEST(GameEventRecord, AfterTheEventTheModeBeforeItIsTheModeAgain) {
  LightInfoRecord shown = WithGameEvent(Distinct(), 0, 0x04030201);
  LightInfoRecord expected = shown;
  expected.SelectItem = 0x1E;
  EXPECT_EQ(AfterGameEvent(shown), expected);
}

// CheckGameEvent returns nullopt for acceptable arguments and otherwise the first bad argument
// with a message. Kinds are compared case-sensitively, and modes outside 0 to 2 are refused. Modes
// 1 and 2 allow values 0 to 255, and mode 0 allows INT32_MIN through 0xFFFFFFFF.
TEST(GameEventArguments, EveryKindIsOneAndBadArgumentsAreNamed) {
  using Argument = GameEventProblem::Argument;
  struct Case {
    const char* kind;
    long long mode;
    long long value;
    std::optional<Argument> refused;
    const char* says;  // words the message holds
  };
  const Case cases[] = {
      {"start", 1, 0, std::nullopt, ""},
      {"end", 2, 255, std::nullopt, ""},
      {"kill", 0, INT32_MIN, std::nullopt, ""},
      {"death", 0, 0xFFFFFFFFLL, std::nullopt, ""},
      {"jump", 1, 1, Argument::kKind, "kind must be start, end, kill or death, not 'jump'"},
      {"Kill", 1, 1, Argument::kKind, "not 'Kill'"},
      {"", 1, 1, Argument::kKind, "not ''"},
      {"kill", 3, 1, Argument::kMode, "mode must be 0"},
      {"kill", -1, 1, Argument::kMode, "not -1"},
      {"kill", 1, 256, Argument::kValue,
       "with mode 1 the value is a light mode, 0 to 255, not 256"},
      {"kill", 2, -1, Argument::kValue, "with mode 2 the value is a light mode, 0 to 255, not -1"},
      {"kill", 0, 0x100000000LL, Argument::kValue, "with mode 0 the value is four bytes"},
      {"kill", 0, INT32_MIN - 1LL, Argument::kValue, "not -2147483649"},
      // The kind is named before the mode, the mode before the value.
      {"jump", 9, 999, Argument::kKind, "kind"},
      {"kill", 9, 999, Argument::kMode, "mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.mode) + " " +
                 std::to_string(c.value));
    const auto problem = CheckGameEvent(c.kind, c.mode, c.value);
    // Fails hard on a mismatch, because the lines below read the problem only when one is
    // expected.
    ASSERT_EQ(problem.has_value(), c.refused.has_value());
    if (!problem) continue;
    EXPECT_EQ(problem->argument, *c.refused);
    EXPECT_NE(problem->message.find(c.says), std::string::npos) << problem->message;
  }
}

TEST(GameEventArguments, AModeZeroValueAboveTheSignedRangeKeepsItsFourBytes) {
  // Values above INT32_MAX keep their 32-bit pattern as a negative int32_t, and values already in
  // range pass unchanged.
  EXPECT_EQ(GameEventWord(0xFF010203LL), static_cast<int32_t>(0xFF010203u));
  EXPECT_EQ(GameEventWord(-1), -1);
  // The top byte 0xFF of 0xFF010203 ends up in Fx, the fourth byte written by mode 0.
  EXPECT_EQ(WithGameEvent({}, 0, GameEventWord(0xFF010203LL)).Fx, 0xFF);
}

}  // namespace
}  // namespace skarvel

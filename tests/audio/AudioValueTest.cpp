/*
 * Tests how PropertyValue converts its kinds (Number, Level, Text and empty) to an integer, a
 * float and text, and how ParseFeatureList splits a comma list. Each conversion test presets the
 * output, so a failed conversion is shown to leave it untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioBinding.h"
#include "audio/AudioValue.h"

namespace skarvel::audio {
namespace {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();

struct IntCase {
  const char* label;
  PropertyValue value;
  std::optional<int32_t> expected;  // nullopt: no integer
};

// Text is read as a leading number: blanks and a sign are allowed, and reading stops at the first
// non-digit, so "1.9" gives 1. Values out of range saturate at the int32 limits. A level truncates
// towards zero, but fails when it is beyond 32 bits or not finite.
TEST(PropertyValueTest, ReadsIntegersFromEveryKind) {
  const IntCase cases[] = {
      {"number", PropertyValue::Number(-7), -7},
      {"level truncates towards zero", PropertyValue::Level(-2.75F), -2},
      {"level beyond 32 bits", PropertyValue::Level(3.0e10F), std::nullopt},
      {"level not finite", PropertyValue::Level(std::nanf("")), std::nullopt},
      {"plain text", PropertyValue::Text("42"), 42},
      {"text with blanks and sign", PropertyValue::Text("  -13"), -13},
      {"text with a fraction", PropertyValue::Text("1.9"), 1},
      {"text with trailing letters", PropertyValue::Text("12abc"), 12},
      {"text saturates high", PropertyValue::Text("99999999999999999999"), kMaxInt},
      {"text saturates low", PropertyValue::Text("-99999999999999999999"), kMinInt},
      {"text at the lowest value", PropertyValue::Text("-2147483648"), kMinInt},
      {"text without digits", PropertyValue::Text("abc"), std::nullopt},
      {"a lone sign", PropertyValue::Text("-"), std::nullopt},
      {"empty text", PropertyValue::Text(""), std::nullopt},
      {"empty value", PropertyValue(), std::nullopt},
  };
  for (const IntCase& c : cases) {
    // 12345 stays in place whenever a conversion fails.
    int32_t out = 12345;
    const bool ok = c.value.ToInt(out);
    EXPECT_EQ(ok, c.expected.has_value()) << c.label;
    EXPECT_EQ(out, c.expected.value_or(12345)) << c.label;
  }
}

struct FloatCase {
  const char* label;
  PropertyValue value;
  std::optional<float> expected;
};

// Text may start with blanks or a plus and end in units such as "dB". A non-finite result fails,
// and that includes "inf", "nan" and the overflow of "1e999".
TEST(PropertyValueTest, ReadsFloatsFromEveryKind) {
  const FloatCase cases[] = {
      {"number", PropertyValue::Number(3), 3.0F},
      {"level", PropertyValue::Level(-12.5F), -12.5F},
      {"infinite level", PropertyValue::Level(std::numeric_limits<float>::infinity()),
       std::nullopt},
      {"decimal text", PropertyValue::Text("23.50"), 23.5F},
      {"text with a plus and blanks", PropertyValue::Text(" +0.25dB"), 0.25F},
      {"text starting with a point", PropertyValue::Text("-.5"), -0.5F},
      {"text spelling infinity", PropertyValue::Text("inf"), std::nullopt},
      {"text spelling nan", PropertyValue::Text("nan"), std::nullopt},
      {"text too large for a float", PropertyValue::Text("1e999"), std::nullopt},
      {"empty", PropertyValue(), std::nullopt},
  };
  for (const FloatCase& c : cases) {
    float out = 99.0F;
    const bool ok = c.value.ToFloat(out);
    EXPECT_EQ(ok, c.expected.has_value()) << c.label;
    EXPECT_FLOAT_EQ(out, c.expected.value_or(99.0F)) << c.label;
  }
}

TEST(PropertyValueTest, TextOfEachKind) {
  EXPECT_EQ(PropertyValue::Number(-20).ToText(), "-20");
  EXPECT_EQ(PropertyValue::Level(0.5F).ToText(), "0.5");
  EXPECT_EQ(PropertyValue::Text("1,2,3").ToText(), "1,2,3");
  EXPECT_EQ(PropertyValue().ToText(), "");
}

struct FeatureCase {
  const char* label;
  std::string text;
  std::vector<int32_t> items;
};

// Empty pieces are dropped, but a blank piece reads as 0. Garbage reads as 0 and leading digits
// count, so "12y" gives 12. Large values saturate at kMaxInt. The explicit length of 8 keeps the
// embedded NUL, and parsing stops there, so the result is {1, 2}.
TEST(FeatureListTest, SplitsAtCommasAndDropsEmptyPieces) {
  const FeatureCase cases[] = {
      {"seven numbers", "1,0,0,0,5,0,7", {1, 0, 0, 0, 5, 0, 7}},
      {"three numbers", "1,2,3", {1, 2, 3}},
      {"empty text", "", {}},
      {"only commas", ",,,", {}},
      {"empty pieces anywhere", ",4,,5,", {4, 5}},
      {"blanks around numbers", " 8 , 9", {8, 9}},
      {"a blank piece is a piece", "1, ,2", {1, 0, 2}},
      {"garbage pieces read as 0", "x,12y,-3", {0, 12, -3}},
      {"negative and large", "-1,99999999999", {-1, kMaxInt}},
      {"the text ends at a NUL", std::string("1,2\0,3,4", 8), {1, 2}},
  };
  for (const FeatureCase& c : cases) {
    EXPECT_EQ(ParseFeatureList(c.text), c.items) << c.label;
  }
}

}  // namespace
}  // namespace skarvel::audio

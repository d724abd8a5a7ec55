/*
 * Table-driven checks of the hex helpers. Parse must take the whole text as bare hex digits of
 * either case that fit in 64 bits. ParseLeading reads a leading run of digits up to a digit limit.
 * ParseBytes and FormatBytes convert between digit pairs and bytes. Format pads or cuts to a fixed
 * width.
 */
#include "platform/Hex.h"

#include <gtest/gtest.h>

namespace skarvel::hex {
namespace {

TEST(Hex, ParseTakesTheWholeTextOrNothing) {
  // Each case pairs input text with the expected result; nullopt marks text that Parse must
  // refuse, such as a prefix, a sign, a trailing space or a seventeenth digit.
  const struct {
    const char* text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"320f", 0x320F},    {"320F", 0x320F}, {"0", 0},
      {"ffffffffffffffff", 0xFFFFFFFFFFFFFFFFull},
      {"10000000000000000", std::nullopt},  // does not fit in 64 bits
      {"", std::nullopt},  {"0x1f", std::nullopt}, {"-1", std::nullopt},
      {"+1", std::nullopt}, {"12 ", std::nullopt}, {"1g", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.value);
  }
}

TEST(Hex, ParseLeadingReadsTheDigitRunUpToItsLimitAndKeepsTheLowBits) {
  uint64_t value = 99;
  EXPECT_EQ(ParseLeading("320f\n", value, 8), 4u);
  EXPECT_EQ(value, 0x320Fu);
  EXPECT_EQ(ParseLeading("123456789", value, 8), 8u);
  EXPECT_EQ(value, 0x12345678u);
  // With no leading digit, zero digits are consumed and value is set to 0 rather than keeping its
  // earlier 0x12345678.
  EXPECT_EQ(ParseLeading("\n1", value), 0u);
  EXPECT_EQ(value, 0u);
  // With limit 100 all eighteen digits are read, but only the last sixteen fit in 64 bits, giving
  // 0x34567890ABCDEF12.
  EXPECT_EQ(ParseLeading("1234567890abcdef12", value, 100), 18u);
  EXPECT_EQ(value, 0x34567890ABCDEF12u);
}

TEST(Hex, BytesRoundTripAndBadTextIsRefused) {
  const auto bytes = ParseBytes("00ff7A10");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x7A, 0x10}));
  EXPECT_EQ(FormatBytes(*bytes), "00ff7a10");
  EXPECT_EQ(FormatBytes(*bytes, " "), "00 ff 7a 10");
  EXPECT_EQ(FormatBytes({}), "");
  // Odd digit counts, non-hex digits and a sign are refused, while empty text parses to zero
  // bytes.
  EXPECT_FALSE(ParseBytes("abc"));
  EXPECT_FALSE(ParseBytes("zz"));
  EXPECT_FALSE(ParseBytes("-1"));
  EXPECT_EQ(ParseBytes(""), std::vector<uint8_t>{});
}

TEST(Hex, FormatWritesExactlyItsWidth) {
  EXPECT_EQ(Format(0x5AC, 4), "05ac");
  // Width counts digits from the low end, so 0x12345 at width 4 drops the leading 1.
  EXPECT_EQ(Format(0x12345, 4), "2345");
  EXPECT_EQ(Format(7, 2), "07");
  EXPECT_EQ(Format(7, 0), "");
}

}  // namespace
}  // namespace skarvel::hex

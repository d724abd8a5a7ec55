// Text leaving the program: ill-formed UTF-8 mended, messages kept on one line.
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace skarvel {
namespace {

TEST(Text, IllFormedUtf8IsReplacedAndWellFormedKept) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Each ill-formed case expects one replacement per offending byte: two for the overlong pair,
  // three for the surrogate, four for the out-of-range sequence, and two for the cut-short
  // sequence.
  const Case cases[] = {
      {"ASCII and two, three and four bytes", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAE",
       "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAE"},
      {"a lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"an overlong slash", "\xC0\xAF", fffd + fffd},
      {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut short at the end", "ok\xE4\xB8", "ok" + fffd + fffd},
      {"a NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // The case label is streamed into the failure message, so a mismatch names its case.
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.what;
}

TEST(Text, OneLineEscapesLineEndsAndControls) {
  EXPECT_EQ(OneLine("unknown 'a\nb'"), "unknown 'a\\nb'");
  // Tab, carriage return and the escape control become backslash escapes; the escape byte is
  // written as \x1b.
  EXPECT_EQ(OneLine("tab\there\r\x1b[31m"), "tab\\there\\r\\x1b[31m");
  // Backslashes already in the text and multibyte UTF-8 pass through unchanged.
  EXPECT_EQ(OneLine("C:\\path \xC3\xA9"), "C:\\path \xC3\xA9");
}

}  // namespace
}  // namespace skarvel

// Text as it leaves the program on a terminal or in JSON: one line per message, valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace skarvel {

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// `text` on one line: a line end, a tab or another control character is written as the escape
// C would use for it ("\n", "\t", "\x1b"), a backslash stays as it is.
std::string OneLine(std::string_view text);

}  // namespace skarvel

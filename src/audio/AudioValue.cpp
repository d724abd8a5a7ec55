/*
 * Builds tagged property values and converts each kind to an integer, a float or text, using two
 * lenient parsers for text. ToInt and ToFloat on a text value defer to ParseLeadingInt and
 * ParseLeadingFloat. Both skip leading blanks, take one optional sign and read only up to the
 * first character that can't continue the number.
 */
#include "audio/AudioValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace skarvel::audio {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

// Each factory sets the kind and only its own field, and the others keep their defaults, so the
// defaulted equality finds two values of one kind and payload equal.
PropertyValue PropertyValue::Number(int32_t number) {
  PropertyValue value;
  value.kind_ = Kind::Number;
  value.number_ = number;
  return value;
}

PropertyValue PropertyValue::Level(float level) {
  PropertyValue value;
  value.kind_ = Kind::Level;
  value.level_ = level;
  return value;
}

PropertyValue PropertyValue::Text(std::string text) {
  PropertyValue value;
  value.kind_ = Kind::Text;
  value.text_ = std::move(text);
  return value;
}

bool PropertyValue::ToInt(int32_t& out) const {
  switch (kind_) {
    case Kind::Number:
      out = number_;
      return true;
    // Example: a level of -3.7 gives -3, while a level of 3e9 lies beyond the 32-bit range and
    // gives false with `out` untouched.
    case Kind::Level: {
      // Checked in double so that the bounds themselves are exact.
      const double truncated = std::trunc(static_cast<double>(level_));
      if (!std::isfinite(truncated) || truncated < std::numeric_limits<int32_t>::min() ||
          truncated > std::numeric_limits<int32_t>::max()) {
        return false;
      }
      out = static_cast<int32_t>(truncated);
      return true;
    }
    case Kind::Text:
      return ParseLeadingInt(text_, out);
    case Kind::Empty:
      break;
  }
  return false;
}

bool PropertyValue::ToFloat(float& out) const {
  switch (kind_) {
    case Kind::Number:
      out = static_cast<float>(number_);
      return true;
    case Kind::Level:
      if (!std::isfinite(level_)) return false;
      out = level_;
      return true;
    case Kind::Text:
      return ParseLeadingFloat(text_, out);
    case Kind::Empty:
      break;
  }
  return false;
}

std::string PropertyValue::ToText() const {
  char buffer[32];
  switch (kind_) {
    case Kind::Number: {
      // The buffer holds any int32 and the shortest float form; Level(-12.0F) gives "-12" and
      // Level(0.5F) gives "0.5", and an error gives an empty text.
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number_);
      return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    case Kind::Level: {
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, level_);
      return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    case Kind::Text:
      return text_;
    case Kind::Empty:
      break;
  }
  return {};
}

bool ParseLeadingInt(std::string_view text, int32_t& out) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone sign or a text that starts with a letter fails here, leaving `out` unchanged.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  // Accumulated in 64 bits and clamped, so that a run of digits of any length saturates.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), kLimit);
  }
  // Example: "  -42abc" reads 42 and negates it to -42. A limit of 2^31 lets "-2147483648" reach
  // the minimum exactly, while "99999999999" saturates and clamps to 2147483647.
  const int64_t value = negative ? -magnitude : magnitude;
  out = static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
  return true;
}

bool ParseLeadingFloat(std::string_view text, float& out) {
  text = SkipBlanks(text);
  bool negative = false;
  // The sign is taken by hand because from_chars in general format refuses a leading plus; a
  // second sign after it then fails the check below.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only digits or a point may start the number: from_chars would also take "inf" and "nan".
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
    return false;
  }
  float value = 0.0F;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // An overflowing input such as "1e50" makes from_chars report an error, so it is refused rather
  // than read as infinity.
  if (ec != std::errc() || !std::isfinite(value)) return false;
  out = negative ? -value : value;
  return true;
}

}  // namespace skarvel::audio

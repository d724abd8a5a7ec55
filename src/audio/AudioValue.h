// The value of one audio property call: what a caller hands in for a write and what the library
// hands back for a read.
//
// The chip's library speaks in three kinds of value: a 32-bit number (switches, selections,
// equaliser bands), a 32-bit floating-point level (volumes in dB, scalar volumes 0..1, volume
// limits) and text (the comma-separated feature list). A read replaces the value with whatever
// kind the library answers in; callers convert with ToInt/ToFloat, which accept every kind, so
// that a library answering "12" as text and one answering 12 as a number read the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skarvel::audio {

class PropertyValue {
 public:
  enum class Kind { Empty, Number, Level, Text };

  PropertyValue() = default;
  static PropertyValue Number(int32_t number);
  static PropertyValue Level(float level);
  static PropertyValue Text(std::string text);

  Kind kind() const { return kind_; }
  bool empty() const { return kind_ == Kind::Empty; }

  // A number as itself; a level truncated towards zero when finite and within 32 bits; a text
  // by its leading decimal integer (blanks skipped, digits after it ignored). False when there is
  // no such integer; `out` is then unchanged.
  bool ToInt(int32_t& out) const;
  // A number or level as a float; a text by its leading decimal or floating-point number. False
  // for an empty value, a text without a number, and anything not finite.
  bool ToFloat(float& out) const;
  // The text of a text value; numbers and levels in their shortest decimal form; "" when empty.
  std::string ToText() const;

  bool operator==(const PropertyValue& other) const = default;

 private:
  Kind kind_ = Kind::Empty;
  int32_t number_ = 0;
  float level_ = 0.0F;
  std::string text_;
};

// The leading decimal integer of `text` after blanks, with an optional sign, saturated to the
// 32-bit range. False when no digit follows.
bool ParseLeadingInt(std::string_view text, int32_t& out);

// The leading decimal or floating-point number of `text` after blanks, with an optional sign.
// False when there is none or it is not finite.
bool ParseLeadingFloat(std::string_view text, float& out);

}  // namespace skarvel::audio

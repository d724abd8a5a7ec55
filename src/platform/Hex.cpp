/*
 * Converts between numbers or bytes and lower-case hexadecimal text, parsing with std::from_chars
 * and formatting digit by digit from kDigits.
 */
#include "platform/Hex.h"

#include <charconv>

namespace skarvel::hex {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

bool IsDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<uint64_t> Parse(std::string_view text) {
  // from_chars takes neither a sign nor a prefix for an unsigned base-16 number.
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
  // from_chars stops at the first non-digit, so stop != end rejects trailing characters: "1F"
  // gives 31, "0x1F" gives nothing; a value too large sets an error.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::size_t ParseLeading(std::string_view text, uint64_t& value, std::size_t maxDigits) {
  std::size_t count = 0;
  while (count < text.size() && count < maxDigits && IsDigit(text[count])) ++count;
  value = 0;
  if (count == 0) return 0;
  // Only the last 16 digits can matter to 64 bits.
  const std::size_t skip = count > 16 ? count - 16 : 0;
  std::from_chars(text.data() + skip, text.data() + count, value, 16);
  return count;
}

std::optional<std::vector<uint8_t>> ParseBytes(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // An empty text gives an empty vector; "0aff" gives 0x0a, 0xff.
    const auto byte = Parse(text.substr(2 * i, 2));
    if (!byte) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(*byte);
  }
  return bytes;
}

std::string Format(uint64_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits < 0 ? 0 : digits), '0');
  // Fills from the right, four bits per digit: 0x1234 with 2 digits gives "34"; a negative width
  // gives an empty text.
  for (auto it = text.rbegin(); it != text.rend(); ++it, value >>= 4) *it = kDigits[value & 0x0F];
  return text;
}

void AppendByte(std::string& text, uint8_t byte) {
  text += kDigits[byte >> 4];
  text += kDigits[byte & 0x0F];
}

std::string FormatBytes(std::span<const uint8_t> bytes, std::string_view separator) {
  std::string text;
  text.reserve(bytes.size() * (2 + separator.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += separator;
    AppendByte(text, bytes[i]);
  }
  return text;
}

}  // namespace skarvel::hex

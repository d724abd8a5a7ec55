// Hexadecimal text, the one way the program reads and writes it: the catalogue's interface
// paths, sysfs attributes, the ALSA card names, the virtual devices' state file, the command
// line, the trace and the diagnostics' frame dumps. Lower-case on output; either case on input;
// no "0x" prefix and no sign (callers that accept a prefix strip it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skarvel::hex {

// The whole of `text` as one number of at most 64 bits; nothing for an empty text, any other
// character, or a value that does not fit.
std::optional<uint64_t> Parse(std::string_view text);

// The run of hexadecimal digits at the start of `text`, at most `maxDigits` of them: its length
// (0 when `text` does not start with a digit) and in `value` the number it spells, of which
// only the low 64 bits are kept.
std::size_t ParseLeading(std::string_view text, uint64_t& value, std::size_t maxDigits = 16);

// Two digits a byte, nothing between them; nothing for an odd length or any other character.
std::optional<std::vector<uint8_t>> ParseBytes(std::string_view text);

// `value` as exactly `digits` lower-case digits (higher digits are cut off, as a field of that
// width would).
std::string Format(uint64_t value, int digits);
// Two digits a byte, `separator` between bytes.
std::string FormatBytes(std::span<const uint8_t> bytes, std::string_view separator = "");
// Appends one byte's two digits.
void AppendByte(std::string& text, uint8_t byte);

}  // namespace skarvel::hex

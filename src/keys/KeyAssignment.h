// What a key does: three bytes (type, param1, param2), kept in files as the integer
// type * 65536 + param1 * 256 + param2.
#pragma once

#include <cstdint>

namespace skarvel {

struct KeyAssignment {
  uint8_t type = 0;
  uint8_t param1 = 0;
  uint8_t param2 = 0;

  constexpr int32_t Encode() const { return type * 65536 + param1 * 256 + param2; }

  // Takes the three low bytes of a stored integer; higher bits (a damaged file) are dropped.
  static constexpr KeyAssignment Decode(int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    return KeyAssignment{static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                         static_cast<uint8_t>(bits)};
  }

  friend constexpr bool operator==(const KeyAssignment&, const KeyAssignment&) = default;
};

}  // namespace skarvel

// The factory assignment of each of the keyboard's 170 logical keys. Key-slot discovery finds a
// key in the device's key table by this assignment, so the table is the keyboard's identity map
// between logical key numbers (the key buttons of the page, the key list of a profile) and the
// slots of its key table.
//
// Logical keys follow the rows of a full-size keyboard (see KeyboardLayout.h for the picture):
// 0-20 the function row, 21-41 the number row, 42-62 the top letter row, 63-83 the home row,
// 84-104 the bottom letter row, 105-125 the space bar row. Keys 126 to 169 are not on this
// keyboard.
#pragma once

#include <array>
#include <cstddef>

#include "keys/KeyAssignment.h"

namespace skarvel {

inline constexpr std::size_t kKeyboardLogicalKeys = 170;
// The keys of the profile's key list and the page (the rest are never assigned).
inline constexpr std::size_t kKeyboardKeyCount = 126;

// Types of the factory assignments.
inline constexpr uint8_t kKeyTypeKeyboard = 0x20;  // param1 modifier bits, param2 HID usage
inline constexpr uint8_t kKeyTypeSpecial = 0xA0;
inline constexpr uint8_t kKeyTypeProfileKey = 0xD0;

extern const std::array<KeyAssignment, kKeyboardLogicalKeys> KeyboardKeyDefaults;

}  // namespace skarvel

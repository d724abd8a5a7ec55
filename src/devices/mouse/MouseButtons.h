// The mouse's 11 logical buttons and their factory assignments. The mouse keeps its key table in
// an order of its own; each logical button is found in it by its factory assignment.
#pragma once

#include <array>
#include <cstddef>

#include "keys/KeyAssignment.h"

namespace skarvel {

inline constexpr std::size_t kMouseButtonCount = 11;

inline constexpr std::array<KeyAssignment, kMouseButtonCount> MouseButtonDefaults = {{
    {0x10, 0x01, 0x00},  // 0 left
    {0x10, 0x02, 0x00},  // 1 right
    {0x10, 0x04, 0x00},  // 2 middle
    {0x10, 0x10, 0x00},  // 3 forward
    {0x10, 0x08, 0x00},  // 4 back
    {0x13, 0x01, 0x00},  // 5 stage up
    {0x13, 0x02, 0x00},  // 6 stage down
    {0x13, 0x03, 0x00},  // 7 stage cycle
    {0xA0, 0x1B, 0x00},  // 8
    {0x16, 0x90, 0x01},  // 9 sensitivity shift
    {0x14, 0x78, 0x02},  // 10 fire key: interval 120, count 2
}};

// The left button's assignment: the last key holding it cannot be given another function.
inline constexpr KeyAssignment kMouseLeftButton = MouseButtonDefaults[0];

}  // namespace skarvel

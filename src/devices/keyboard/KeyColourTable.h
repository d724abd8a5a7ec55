// The keyboard's per-key colour layouts: the colour table of a custom light group and the light
// frame streamed for the computer-rendered effects. Both hold 3 bytes (red, green, blue) per
// light position p at bytes 3p to 3p + 2, and are key slots x 3 bytes long; the light map of the
// keyboard says which position each key's light has.
//
// A key whose position is 255 (no light), above 170, or beyond the end of the table is left out:
// a damaged light map must never make a table reach past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/LedColour.h"

namespace skarvel {

inline constexpr std::size_t kColourBytes = 3;
inline constexpr uint8_t kNoLightPosition = 255;
inline constexpr uint8_t kHighestLightPosition = 170;
// Custom light groups live in pages of this size in the keyboard's colour memory.
inline constexpr int kKeyColourPageSize = 512;

// The byte offset of position `p` in a table of `tableSize` bytes, or -1 when the key is left out.
int ColourTableOffset(uint8_t position, std::size_t tableSize);

// The table for `slotCount` slots from the colours of the keys: key i (below both sizes) puts its
// colour at the position ledOfKey[i]. With `scaleByBrightness` each component is multiplied by
// the LED's brightness and divided by 256 (a light frame, the synchronised group colours);
// without, the colours go as they are (a custom group's colours). Positions no key has stay 0.
std::vector<uint8_t> BuildKeyColourTable(std::span<const LedColour> leds,
                                         std::span<const uint8_t> ledOfKey, std::size_t slotCount,
                                         bool scaleByBrightness);

// The colours a table read from the keyboard gives the keys: key i takes the colour at its
// position and full brightness (a custom colour is shown as it is); keys left out stay as they
// are.
void ApplyKeyColourTable(std::span<const uint8_t> table, std::span<const uint8_t> ledOfKey,
                         std::span<LedColour> leds);

}  // namespace skarvel

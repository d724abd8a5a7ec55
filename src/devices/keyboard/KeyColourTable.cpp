/*
 * Builds and reads the per-key colour tables. ColourTableOffset turns a key's light position into
 * a byte offset or rejects it. BuildKeyColourTable writes each key's colour at that offset, and
 * ApplyKeyColourTable reads the colours back into the keys, both through the same check.
 */
#include "devices/keyboard/KeyColourTable.h"

#include <algorithm>

namespace skarvel {

namespace {

uint8_t Scaled(uint8_t component, uint8_t brightness) {
  // Dividing by 256 keeps the result in range but never gives back 255: 255 at brightness 255 is
  // 65025 / 256 = 254.
  return static_cast<uint8_t>(component * brightness / 256);
}

}  // namespace

int ColourTableOffset(uint8_t position, std::size_t tableSize) {
  if (position == kNoLightPosition || position > kHighestLightPosition) return -1;
  const std::size_t offset = std::size_t{position} * kColourBytes;
  // Position 170 gives offset 510, so the table needs at least 513 bytes; with a shorter table the
  // key is left out rather than written past the end.
  if (offset + kColourBytes > tableSize) return -1;
  return static_cast<int>(offset);
}

std::vector<uint8_t> BuildKeyColourTable(std::span<const LedColour> leds,
                                         std::span<const uint8_t> ledOfKey, std::size_t slotCount,
                                         bool scaleByBrightness) {
  std::vector<uint8_t> table(slotCount * kColourBytes, 0);
  // Keys past the end of either span are skipped. When two keys share a position, the later key's
  // colour is the one kept.
  const std::size_t keys = std::min(leds.size(), ledOfKey.size());
  for (std::size_t i = 0; i < keys; ++i) {
    const int at = ColourTableOffset(ledOfKey[i], table.size());
    if (at < 0) continue;
    const LedColour& led = leds[i];
    const auto offset = static_cast<std::size_t>(at);
    if (scaleByBrightness) {
      table[offset] = Scaled(led.red, led.brightness);
      table[offset + 1] = Scaled(led.green, led.brightness);
      table[offset + 2] = Scaled(led.blue, led.brightness);
    } else {
      table[offset] = led.red;
      table[offset + 1] = led.green;
      table[offset + 2] = led.blue;
    }
  }
  return table;
}

void ApplyKeyColourTable(std::span<const uint8_t> table, std::span<const uint8_t> ledOfKey,
                         std::span<LedColour> leds) {
  const std::size_t keys = std::min(leds.size(), ledOfKey.size());
  for (std::size_t i = 0; i < keys; ++i) {
    const int at = ColourTableOffset(ledOfKey[i], table.size());
    if (at < 0) continue;
    const auto offset = static_cast<std::size_t>(at);
    leds[i].red = table[offset];
    leds[i].green = table[offset + 1];
    leds[i].blue = table[offset + 2];
    leds[i].brightness = 255;
  }
}

}  // namespace skarvel

// One LED of the device picture as the software lighting leaves it: a colour and a brightness.
#pragma once

#include <cstdint>

namespace skarvel {

struct LedColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t brightness = 0;  // 0 to 255; the picture uses it as the alpha of the LED button

  friend constexpr bool operator==(const LedColour&, const LedColour&) = default;
};
static_assert(sizeof(LedColour) == 4, "an LED entry is four bytes: red, green, blue, brightness");

// The colour value an LED button is painted with: red + green * 256 + blue * 65536 (the alpha is
// the brightness, handed over separately).
constexpr uint32_t PictureColour(const LedColour& led) {
  return uint32_t{led.red} | (uint32_t{led.green} << 8) | (uint32_t{led.blue} << 16);
}

// What BindDeviceControls paints every LED button with before the first lighting step.
inline constexpr LedColour kLedWhite{0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace skarvel

// Colours of the light records as the panel shows them, and the small rules of the colour and
// audio-colour controls.
#pragma once

#include <cstdint>
#include <string_view>

namespace skarvel {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// A record's colour as the palette and colour button show it: opaque ARGB.
constexpr uint32_t ShownColour(uint8_t red, uint8_t green, uint8_t blue) {
  return 0xFF000000u | (uint32_t{red} << 16) | (uint32_t{green} << 8) | uint32_t{blue};
}
constexpr uint32_t ShownColour(const Rgb& c) {
  return ShownColour(c.red, c.green, c.blue);
}

// A colour read back from the palette or a colour button; the alpha byte is ignored.
constexpr Rgb RgbOfColour(uint32_t argb) {
  return Rgb{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
             static_cast<uint8_t>(argb)};
}

// A colour component typed into an edit: decimal, non-numeric text 0, clamped to 0-255.
uint8_t ColourComponentFromText(std::string_view text);

// `ColorTypeFlags` read back from the two audio colour options: 0 (background) when only the
// background option is selected, 1 (foreground) otherwise; with both selected the flag flips.
uint8_t AudioColourType(bool backgroundSelected, bool foregroundSelected, uint8_t previous);

// Audio mode 3 takes no colours: both audio colour groups are disabled.
inline constexpr int kAudioModeWithoutColours = 3;
constexpr bool AudioModeTakesColours(int audioMode) {
  return audioMode != kAudioModeWithoutColours;
}

}  // namespace skarvel

/*
 * Clamps a colour component read from edit text to 0-255 and reads the audio colour type back from
 * the two option states.
 */
#include "lighting/LightColour.h"

#include "keys/KeyFunctionModel.h"

namespace skarvel {

uint8_t ColourComponentFromText(std::string_view text) {
  const int value = ReadFieldNumber(text);
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<uint8_t>(value);
}

uint8_t AudioColourType(bool backgroundSelected, bool foregroundSelected, uint8_t previous) {
  if (backgroundSelected && foregroundSelected) return previous != 0 ? 0 : 1;
  return backgroundSelected ? 0 : 1;
}

}  // namespace skarvel

/*
 * Converts the lighting block between its device form and its model form, and moves light records
 * into and out of an image. The effect byte changes between a mode code and a mode index, and the
 * speed byte is inverted in both directions.
 */
#include "devices/mousepad/LightImage.h"

#include <algorithm>

#include "devices/SoftwareLighting.h"

namespace skarvel {

uint8_t DeviceEffectCode(std::span<const int32_t> modeCodes, uint8_t effect) {
  if (modeCodes.empty()) return effect;
  // For codes {5, 9, 2}, effect 1 gives 9, and effect 7, past the end, falls back to index 0 and
  // gives 5.
  const std::size_t index = effect < modeCodes.size() ? effect : 0;
  return static_cast<uint8_t>(modeCodes[index]);
}

uint8_t EffectIndexOfCode(std::span<const int32_t> modeCodes, uint8_t code) {
  // At most 256 entries are searched, because the returned index must fit in a byte; only each
  // code's low byte is compared.
  const std::size_t count = std::min<std::size_t>(modeCodes.size(), 256);
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<uint8_t>(modeCodes[i]) == code) return static_cast<uint8_t>(i);
  }
  // An unmatched code is passed through unchanged, so the image may hold an index beyond the mode
  // list.
  return code;
}

LightImage LightBlockFromImage(const LightImage& image, std::span<const int32_t> modeCodes) {
  using namespace LightImageByte;
  LightImage block = image;
  block[kEffect] = DeviceEffectCode(modeCodes, image[kEffect]);
  block[kSpeed] = InvertBlockSpeed(image[kSpeed]);
  return block;
}

LightImage LightImageFromBlock(std::span<const uint8_t, LightImageByte::kSize> block,
                               uint8_t profile, std::span<const int32_t> modeCodes) {
  using namespace LightImageByte;
  LightImage image{};
  // All 21 bytes, firmware bytes included, are copied before bytes 0, 1 and 3 are overwritten.
  std::copy(block.begin(), block.end(), image.begin());
  image[kProfile] = profile;
  image[kEffect] = EffectIndexOfCode(modeCodes, block[kEffect]);
  image[kSpeed] = InvertBlockSpeed(block[kSpeed]);
  return image;
}

void PutLightRecord(LightImage& image, const LightInfoRecord& record) {
  using namespace LightImageByte;
  // Byte 4 (direction) is not written, so the firmware's value stays in place.
  image[kEffect] = record.SelectItem;
  image[kLight] = record.Light;
  image[kSpeed] = record.Speed;
  image[kMultiColor] = record.MultiColor;
  image[kRed] = record.Red;
  image[kGreen] = record.Green;
  image[kBlue] = record.Blue;
}

LightInfoRecord PreviewRecordOf(const LightImage& image, uint8_t fx) {
  using namespace LightImageByte;
  LightInfoRecord record;
  record.SelectItem = image[kEffect];
  record.Light = image[kLight];
  record.Speed = image[kSpeed];
  record.Fx = fx;
  record.MultiColor = image[kMultiColor];
  record.Red = image[kRed];
  record.Green = image[kGreen];
  record.Blue = image[kBlue];
  return record;
}

}  // namespace skarvel

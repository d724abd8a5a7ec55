/*
 * Converts between a light record's mode-list index and the effect code stored in a keyboard
 * block, builds a block from a profile's light and system settings, and normalises a block read
 * back. The build starts from the last read block, so bytes it does not set keep their read
 * values; the normalise step maps the effect byte back to an index and zeroes kZero16.
 */
#include "devices/keyboard/KeyboardProfileBlock.h"

namespace skarvel {

uint8_t KeyboardEffectCode(uint8_t selectItem, std::span<const int32_t> modeCodes) {
  // An index past the end of modeCodes is used as the code itself.
  const int32_t code = selectItem < modeCodes.size() ? modeCodes[selectItem] : selectItem;
  if (code == kMusicEffectCode || code == kColourDataEffectCode) return kComputerDrivenEffect;
  return static_cast<uint8_t>(code);
}

uint8_t KeyboardEffectIndex(uint8_t code, std::span<const int32_t> modeCodes) {
  // Takes the first match; the i <= 0xFF bound keeps the index within uint8_t. An unmatched code
  // is returned unchanged.
  for (std::size_t i = 0; i < modeCodes.size() && i <= 0xFF; ++i) {
    if (modeCodes[i] == code) return static_cast<uint8_t>(i);
  }
  return code;
}

KeyboardBlock BuildKeyboardBlock(const KeyboardBlock& lastRead, const KeyboardBlockSource& source,
                                 std::span<const int32_t> modeCodes) {
  using namespace KeyboardBlockByte;
  const LightInfoRecord& light = source.light;
  const KeyboardSystemStages& system = source.system;
  KeyboardBlock block = lastRead;
  block[kProfile] = static_cast<uint8_t>(source.firstValue);
  block[kEffect] = KeyboardEffectCode(light.SelectItem, modeCodes);
  block[kLight] = light.Light;
  // The block holds speed inverted: Speed 1 is stored as 3.
  block[kSpeed] = static_cast<uint8_t>(4 - light.Speed);
  block[kFx] = light.Fx;
  block[kMultiColor] = light.MultiColor;
  block[kRed] = light.Red;
  block[kGreen] = light.Green;
  block[kBlue] = light.Blue;
  block[kZero16] = 0;
  block[kZZCCLedMode] = light.ZZCCLedMode;
  block[kWFlag] = static_cast<uint8_t>(system.WFlag);
  block[kKey6Flag] = static_cast<uint8_t>(system.Key6Flag);
  block[kWinFlag] = static_cast<uint8_t>(system.WinFlag);
  block[kPollingRate] = static_cast<uint8_t>(system.PollingRate);
  block[kCustomGroup] = light.CustomGroup;
  return block;
}

KeyboardBlock NormaliseKeyboardBlock(const KeyboardBlock& read, uint8_t profile,
                                     std::span<const int32_t> modeCodes) {
  using namespace KeyboardBlockByte;
  KeyboardBlock block = read;
  block[kProfile] = profile;
  block[kEffect] = KeyboardEffectIndex(block[kEffect], modeCodes);
  block[kZero16] = 0;
  return block;
}

}  // namespace skarvel

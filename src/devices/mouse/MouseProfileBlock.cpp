/*
 * Assembles the 66 bytes of a profile write from a MouseBlockSource and maps effect indexes to and
 * from device codes through the mode list. BuildMouseProfileBlock calls MouseEffectCode for byte
 * 1. The device object uses MouseEffectIndex to turn a code read back into an index.
 */
#include "devices/mouse/MouseProfileBlock.h"

#include <algorithm>

#include "devices/SoftwareLighting.h"

namespace skarvel {

namespace {

// Stores little-endian: 0x1234 becomes 0x34 at offset and 0x12 after it.
void Put16(MouseProfileBlockBytes& block, std::size_t offset, unsigned value) {
  block[offset] = static_cast<uint8_t>(value & 0xFFu);
  block[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
}

// Screen sizes come from the caller; anything outside 16 bits is cut to what the field holds.
unsigned Clamp16(int value) {
  // Clamps the value: -5 gives 0, and 70000 gives 65535.
  return static_cast<unsigned>(std::clamp(value, 0, 0xFFFF));
}

}  // namespace

uint8_t MouseEffectCode(uint8_t selectItem, std::span<const int32_t> modeCodes) {
  // A SelectItem above 9 is taken as 0 before the lookup.
  const uint8_t index = selectItem > kMouseLastEffect ? 0 : selectItem;
  // A code keeps only its low 8 bits. A list too short for the index sends the index itself.
  if (index < modeCodes.size()) return static_cast<uint8_t>(modeCodes[index]);
  return index;
}

uint8_t MouseEffectIndex(uint8_t code, std::span<const int32_t> modeCodes) {
  // The search is linear, so with duplicate codes the lowest index wins.
  for (std::size_t i = 0; i < modeCodes.size(); ++i) {
    if (modeCodes[i] == code) return static_cast<uint8_t>(i);
  }
  return code;
}

MouseProfileBlockBytes BuildMouseProfileBlock(const MouseBlockSource& s,
                                              std::span<const int32_t> modeCodes) {
  using namespace MouseBlockByte;
  // Starts all zero, so bytes 9, 10 and 13, and any stage or calibration that is not given, go out
  // as 0.
  MouseProfileBlockBytes block{};
  block[kProfile] = static_cast<uint8_t>(s.firstValue);
  block[kEffect] = MouseEffectCode(s.light.SelectItem, modeCodes);
  block[kLight] = s.light.Light;
  // A speed beyond the slider's 4 (a hand-edited profile) is sent as the fastest, not wrapped.
  block[kSpeed] = InvertBlockSpeed(s.light.Speed);
  block[kFx] = s.light.Fx;
  block[kMultiColor] = s.light.MultiColor;
  block[kRed] = s.light.Red;
  block[kGreen] = s.light.Green;
  block[kBlue] = s.light.Blue;
  // Only the low 8 bits of ReportStage fit the byte.
  block[kReportRate] = static_cast<uint8_t>(s.system.ReportStage & 0xFFu);
  block[kActiveStage] = static_cast<uint8_t>(s.activeStage);

  // Fewer than five stages leave the rest zero, and extra stages are dropped. Stage i starts at 14
  // + 9i, so stage 2 starts at 32.
  const std::size_t stages = std::min(s.stages.size(), kStageCount);
  for (std::size_t i = 0; i < stages; ++i) {
    const DpiStage& stage = s.stages[i];
    const std::size_t at = kStages + i * kStageSize;
    block[at + kStageActive] = stage.StageActive;
    block[at + kStageXY] = stage.StageXY;
    Put16(block, at + kStageDpiX, stage.StageDPIX);
    Put16(block, at + kStageDpiY, stage.StageDPIY);
    block[at + kStageRed] = stage.StageColorR;
    block[at + kStageGreen] = stage.StageColorG;
    block[at + kStageBlue] = stage.StageColorB;
  }

  block[kSecondValue] = static_cast<uint8_t>(s.secondValue);
  Put16(block, kScreenWidth, Clamp16(s.screenWidth));
  Put16(block, kScreenHeight, Clamp16(s.screenHeight));

  // Uses the first entry whose CorrectSelect is nonzero. With none, bytes 64 and 65 stay 0.
  const auto selected =
      std::find_if(s.correct.begin(), s.correct.end(),
                   [](const CorrectInfoEntry& e) { return e.CorrectSelect != 0; });
  if (selected != s.correct.end()) {
    block[kCorrectMinSq] = selected->CorrectMinSq;
    block[kCorrectPixThresh] = selected->CorrectPixThresh;
  }
  return block;
}

}  // namespace skarvel

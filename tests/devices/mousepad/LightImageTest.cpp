// The lighting block of the mouse pad and the headset in model and device terms.
#include <gtest/gtest.h>

#include <vector>

#include "devices/mousepad/LightImage.h"

namespace skarvel {
namespace {

using namespace LightImageByte;

// Every byte different, so that a byte taken from the wrong place shows.
LightImage Numbered() {
  LightImage image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0x40 + i);
  return image;
}

TEST(LightBlock, TranslatesTheEffectAndInvertsTheSpeedAndCarriesEveryOtherByte) {
  const std::vector<int32_t> codes = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
  struct Case {
    std::vector<int32_t> codes;
    uint8_t effect, speed;
    uint8_t code, speedByte;
  };
  const Case cases[] = {
      {codes, 2, 1, 0x22, 3},   // speed 1 goes to the device as 3
      {codes, 8, 0, 0x28, 4},   // the last mode; slowest speed
      {codes, 3, 4, 0x23, 0},   // fastest speed
      {codes, 12, 2, 0x20, 2},  // a mode beyond the list is sent as mode 0
      {codes, 0, 9, 0x20, 0},   // a speed beyond the slider is the fastest
      {{}, 5, 2, 5, 2},         // no mode list: the index is the code
  };
  for (const Case& c : cases) {
    LightImage image = Numbered();
    image[kEffect] = c.effect;
    image[kSpeed] = c.speed;
    const LightImage block = LightBlockFromImage(image, c.codes);
    LightImage expected = image;
    expected[kEffect] = c.code;
    expected[kSpeed] = c.speedByte;
    EXPECT_EQ(block, expected) << "effect " << int{c.effect} << " speed " << int{c.speed};
  }
}

TEST(LightBlock, ReadsBackToTheImageItWasWrittenFrom) {
  const std::vector<int32_t> codes = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
  for (uint8_t effect = 0; effect < codes.size(); ++effect) {
    for (uint8_t speed = 0; speed <= kTopLevel; ++speed) {
      LightImage image = Numbered();
      image[kProfile] = 2;
      image[kEffect] = effect;
      image[kSpeed] = speed;
      const LightImage block = LightBlockFromImage(image, codes);
      EXPECT_EQ(LightImageFromBlock(block, 2, codes), image);
    }
  }
}

TEST(LightBlock, ReadBackTakesTheProfileGivenAndTheFirstModeOfACode) {
  const std::vector<int32_t> codes = {7, 3, 3, 9};
  LightImage block = Numbered();
  block[kProfile] = 0xEE;
  block[kEffect] = 3;
  block[kSpeed] = 6;  // out of range on the device: the slowest speed
  const LightImage image = LightImageFromBlock(block, 1, codes);
  EXPECT_EQ(image[kProfile], 1);
  EXPECT_EQ(image[kEffect], 1) << "first match";
  EXPECT_EQ(image[kSpeed], 0);

  block[kEffect] = 0x55;  // no mode has it: kept as it is
  EXPECT_EQ(LightImageFromBlock(block, 1, codes)[kEffect], 0x55);
}

TEST(LightBlock, ARecordFillsOnlyTheLightingBytesAndThePreviewTakesItsDirectionElsewhere) {
  LightInfoRecord record;
  record.SelectItem = 4;
  record.Light = 3;
  record.Speed = 1;
  record.Fx = 1;
  record.MultiColor = 1;
  record.Red = 0x12;
  record.Green = 0x34;
  record.Blue = 0x56;
  LightImage image = Numbered();
  const LightImage before = image;
  PutLightRecord(image, record);
  for (std::size_t i = 0; i < image.size(); ++i) {
    const bool lighting = i == kEffect || i == kLight || i == kSpeed || i == kMultiColor ||
                          i == kRed || i == kGreen || i == kBlue;
    if (!lighting) {
      EXPECT_EQ(image[i], before[i]) << "byte " << i;
    }
  }
  LightInfoRecord preview = PreviewRecordOf(image, 0);
  EXPECT_EQ(preview.Fx, 0) << "byte 4 is the firmware's, not the direction";
  preview.Fx = record.Fx;
  EXPECT_EQ(preview, record);
}

}  // namespace
}  // namespace skarvel

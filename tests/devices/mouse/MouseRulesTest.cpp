// The mouse's pure rules: the profile block's bytes, effect codes, sensitivity conversions, the
// lighting tables and steps, and how it plays a light effect file.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "devices/EffectFilePlayer.h"
#include "devices/mouse/MouseLighting.h"
#include "devices/mouse/MouseProfileBlock.h"
#include "devices/mouse/MouseSensitivity.h"

namespace skarvel {
namespace {

// ---- the profile block ----

TEST(MouseProfileBlock, EveryByteOfTheBlockComesFromItsField) {
  MouseBlockSource s;
  s.light.SelectItem = 4;
  s.light.Light = 3;
  s.light.Speed = 1;
  s.light.Fx = 1;
  s.light.MultiColor = 1;
  s.light.Red = 0x11;
  s.light.Green = 0x22;
  s.light.Blue = 0x33;
  s.light.ZZCCLedMode = 9;        // not part of the mouse's block
  s.system.ReportStage = 0x0102;  // only the low byte travels
  s.system.MouseSpeed = 17;       // profile-only settings stay out of the block
  s.activeStage = 2;
  s.stages = {
      {1, 0, 0x0102, 0x0304, 0xA1, 0xA2, 0xA3},
      {0, 1, 55, 54, 0xB1, 0xB2, 0xB3},
      {1, 0, 0x1234, 0x5678, 0xC1, 0xC2, 0xC3},
  };  // stages 3 and 4 are missing: all zero
  s.correct = {{7, 8, 0, "off"}, {20, 40, 1, "Cloth pad"}, {12, 24, 1, "Hard pad"}};
  s.firstValue = 0;
  s.secondValue = 1;
  s.screenWidth = 2560;
  s.screenHeight = 1440;
  const std::vector<int32_t> codes = {0x30, 0x31, 0x32, 0x33, 0x44, 0x35};

  const MouseProfileBlockBytes expected = {
      0x00,                                                  // profile
      0x44, 3,    3,    1,    1,    0x11, 0x22, 0x33,        // light: code, 4 - speed
      0,    0,                                               // 9, 10
      0x02, 2,    0,                                         // report rate, active stage, 13
      1,    0,    0x02, 0x01, 0x04, 0x03, 0xA1, 0xA2, 0xA3,  // stage 0
      0,    1,    55,   0,    54,   0,    0xB1, 0xB2, 0xB3,  // stage 1
      1,    0,    0x34, 0x12, 0x78, 0x56, 0xC1, 0xC2, 0xC3,  // stage 2
      0,    0,    0,    0,    0,    0,    0,    0,    0,     // stage 3
      0,    0,    0,    0,    0,    0,    0,    0,    0,     // stage 4
      1,                                                     // 59
      0x00, 0x0A, 0xA0, 0x05,                                // 2560 x 1440
      40,   20,                                              // first selected calibration
  };
  EXPECT_EQ(BuildMouseProfileBlock(s, codes), expected);
}

TEST(MouseProfileBlock, EffectCodesAndSpeedsAtTheEdges) {
  const std::vector<int32_t> codes = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49};
  struct Case {
    uint8_t selectItem;
    uint8_t code;
  };
  for (const Case& c :
       {Case{0, 0x40}, Case{9, 0x49}, Case{10, 0x40}, Case{12, 0x40}, Case{255, 0x40}}) {
    EXPECT_EQ(MouseEffectCode(c.selectItem, codes), c.code) << int{c.selectItem};
  }
  // Without a mode list (default_light.json missing) an effect is sent as its own index.
  EXPECT_EQ(MouseEffectCode(7, {}), 7);
  EXPECT_EQ(MouseEffectCode(12, {}), 0);

  EXPECT_EQ(MouseEffectIndex(0x45, codes), 5);
  EXPECT_EQ(MouseEffectIndex(0x77, codes), 0x77) << "an unknown code stays";
  const std::vector<int32_t> repeated = {3, 5, 5};
  EXPECT_EQ(MouseEffectIndex(5, repeated), 1) << "the first index with the code";

  MouseBlockSource s;
  s.light.Speed = 9;  // beyond the slider
  EXPECT_EQ(BuildMouseProfileBlock(s, codes)[MouseBlockByte::kSpeed], 0);
  for (uint8_t stored : {0, 1, 4}) EXPECT_EQ(InvertBlockSpeed(stored), 4 - stored);
  EXPECT_EQ(InvertBlockSpeed(5), 0);
  EXPECT_EQ(InvertBlockSpeed(255), 0);

  // More than five stages: the block carries five. Out-of-range screens are cut to 16 bits.
  s.stages.assign(7, DpiStage{1, 0, 9, 9, 1, 1, 1});
  s.screenWidth = 70000;
  s.screenHeight = -3;
  const MouseProfileBlockBytes block = BuildMouseProfileBlock(s, codes);
  EXPECT_EQ(block[MouseBlockByte::kSecondValue], 1);
  EXPECT_EQ(block[MouseBlockByte::kScreenWidth], 0xFF);
  EXPECT_EQ(block[MouseBlockByte::kScreenWidth + 1], 0xFF);
  EXPECT_EQ(block[MouseBlockByte::kScreenHeight], 0);
}

// ---- sensitivity ----

TEST(MouseSensitivity, SliderAndValueConvertBothWaysOnEachScale) {
  const SensitivityScale coarse{0x3325, 100, 55, 200};
  const SensitivityScale plain{0x1234, 50, 100, 100};
  struct Case {
    SensitivityScale scale;
    int slider;
    int shown;
  };
  const Case shownCases[] = {
      {coarse, 0, 200},   {coarse, 1, 300},   {coarse, 47, 4900},
      {coarse, 48, 5000}, {coarse, 49, 5200}, {coarse, 55, 6400},
      {plain, 0, 100},    {plain, 49, 2550},  {plain, 60, 3100},
  };
  for (const Case& c : shownCases) {
    EXPECT_EQ(SensitivityForSlider(c.scale, c.slider), c.shown) << c.slider;
    // Every value the page shows gives its own slider position back.
    EXPECT_EQ(SliderForSensitivity(c.scale, c.shown), c.slider) << c.shown;
  }

  struct Typed {
    SensitivityScale scale;
    int typed;
    int slider;
  };
  const Typed typedCases[] = {
      {coarse, 5000, 48},
      {coarse, 5100, 48},
      {coarse, 5199, 48},
      {coarse, 5200, 49},
      {coarse, 4999, 47},
      {coarse, 100, 0},  // below the lowest: the lowest
      {coarse, -5, 0},
      {coarse, 99999, 55},  // beyond the slider: its maximum
      {plain, 124, 0},
      {plain, 150, 1},
      {plain, 7000, 100},
      {{0x3325, 0, 0, 0}, 800, 0},  // a scale never read: no division by zero
      {{0, 0, 0, 200}, 800, 0},
  };
  for (const Typed& c : typedCases) {
    EXPECT_EQ(SliderForSensitivity(c.scale, c.typed), c.slider) << c.typed;
  }

  for (auto [text, value] : std::vector<std::pair<const char*, int>>{
           {"", 0}, {"abc", 0}, {"800", 800}, {" 1600dpi", 1600}, {"99999999999", INT32_MAX}}) {
    EXPECT_EQ(TypedSensitivity(text), value) << text;
  }
}

TEST(MouseSensitivity, TheScaleIsReadFromTheDeviceInformation) {
  std::array<uint8_t, 34> info{};
  info[9] = 0x25;
  info[10] = 0x33;
  info[11] = 100;
  info[12] = 55;
  info[13] = 0;
  info[14] = 200;
  info[15] = 0;
  EXPECT_EQ(ScaleFromDeviceInfo(info), (SensitivityScale{0x3325, 100, 55, 200}));
}

// ---- lighting ----

TEST(MouseLighting, IntervalsFollowTheEffectAndItsSpeed) {
  for (uint8_t effect : {0, 1, 2, 4, 6, 7, 8}) {
    for (uint8_t speed = 0; speed < 5; ++speed) {
      EXPECT_EQ(MouseEffectInterval(effect, speed), kMouseEffectTicks[speed]);
    }
  }
  const int ripple[] = {16, 12, 8, 4, 2};
  for (uint8_t speed = 0; speed < 5; ++speed) {
    EXPECT_EQ(MouseEffectInterval(5, speed), ripple[speed]);
  }
  EXPECT_EQ(MouseEffectInterval(5, 200), 2) << "a speed beyond 4 reads as 4";
  EXPECT_EQ(MouseEffectInterval(3, 0), 0) << "static needs no timer";
  EXPECT_EQ(MouseEffectInterval(9, 0), 0) << "off needs no timer";
  EXPECT_EQ(MouseEffectInterval(10, 0), 1) << "effect files play every tick";
}

TEST(MouseLighting, WaveGivesEachGroupItsWheelPositionSevenApart) {
  LightInfoRecord light;
  light.MultiColor = 1;
  light.Fx = 1;
  light.Light = 2;
  LightAnimation state;
  const auto groups = MouseWaveGroupColours(light, state);
  EXPECT_EQ(state.step, 1);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Rgb c = ColourWheel[2 + 7 * g];
    EXPECT_EQ(groups[g], (LedColour{c.red, c.green, c.blue, 135})) << g;
  }

  // At the end of the wheel the group positions jump round it.
  state.step = 189;
  const auto wrapped = MouseWaveGroupColours(light, state);
  EXPECT_EQ(state.step, 190);
  const Rgb first = ColourWheel[191];
  EXPECT_EQ(wrapped[0], (LedColour{first.red, first.green, first.blue, 135}));
  const Rgb second = ColourWheel[(191 + 71) % 256];  // 191 lies in 185..248: + 71
  EXPECT_EQ(wrapped[1], (LedColour{second.red, second.green, second.blue, 135}));

  // One colour: the brightness follows the wave curve, seven positions apart.
  light.MultiColor = 0;
  light.Light = 4;
  light.Red = 1;
  light.Green = 2;
  light.Blue = 3;
  state.step = 0;
  const auto plain = MouseWaveGroupColours(light, state);
  for (std::size_t g = 0; g < plain.size(); ++g) {
    EXPECT_EQ(plain[g],
              (LedColour{1, 2, 3, static_cast<uint8_t>(255 * WaveCurve[2 + 7 * g] / 256)}))
        << g;
  }
  state.step = 94;  // the next position is 95: the first group sits at 0
  EXPECT_EQ(MouseWaveGroupColours(light, state)[0].brightness, 255 * WaveCurve[0] / 256);
}

TEST(MouseLighting, GroupsLightTheirLedsFrontToBack) {
  std::array<LedColour, kMouseLedGroupCount> groups{};
  for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = LedColour{uint8_t(g + 1), 0, 0, 1};
  const std::vector<LedColour> leds = MouseGroupsToLeds(groups, 15);
  const int groupOfLed[15] = {1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 7};
  for (std::size_t i = 0; i < leds.size(); ++i) EXPECT_EQ(leds[i].red, groupOfLed[i]) << i;
  EXPECT_EQ(MouseGroupsToLeds(groups, 3).size(), 3u) << "a picture with fewer LEDs";
}

TEST(MouseLighting, EffectFilePlayerPlaysEachStepForItsTimeAndCycles) {
  std::vector<LedEffectStep> steps(2);
  steps[0].LEDREGMode = 1;  // spectrum, speed 3: every 2 ticks
  steps[0].LEDSpeed = 3;
  steps[0].Time = 50;        // 4 ticks (3.2 rounded up)
  steps[0].Cyle = 2;         // twice over: 8 ticks
  steps[1].LEDREGMode = 42;  // not an effect of the mouse: dark
  steps[1].Time = 0;         // at least one tick
  steps[1].Cyle = -4;        // at least once
  EXPECT_EQ(EffectFilePlayer::StepTicks(steps[0]), 8);
  EXPECT_EQ(EffectFilePlayer::StepTicks(steps[1]), 1);

  EffectFilePlayer player(MouseFileStepInterval);
  player.SetSteps(steps);
  std::vector<std::pair<std::size_t, bool>> seen;  // step index when stepped, and starts
  for (int tick = 0; tick < 20; ++tick) {
    LightInfoRecord light;
    bool starts = false;
    if (player.Tick(light, starts)) {
      seen.emplace_back(player.CurrentStep(), starts);
      if (player.CurrentStep() == 1) {
        EXPECT_EQ(light.SelectItem, 9);
      } else {
        EXPECT_EQ(light.Speed, 3);
      }
    }
  }
  // Step 0 on ticks 0, 2, 4, 6; step 1 on tick 8; step 0 again from tick 9.
  const std::vector<std::pair<std::size_t, bool>> expected = {
      {0, true},  {0, false}, {0, false}, {0, false}, {1, true}, {0, true},
      {0, false}, {0, false}, {0, false}, {1, true},  {0, true}};
  EXPECT_EQ(seen, expected);

  LightInfoRecord light;
  bool starts = true;
  player.SetSteps({});
  EXPECT_FALSE(player.Tick(light, starts)) << "no steps, nothing to play";
  EXPECT_FALSE(starts);
}

}  // namespace
}  // namespace skarvel

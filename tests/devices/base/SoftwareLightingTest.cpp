// The lighting tables and the pure steps every device preview runs.
#include <gtest/gtest.h>

#include <iterator>
#include <numeric>

#include "devices/SoftwareLighting.h"

namespace skarvel {
namespace {

TEST(StepAdvance, ForwardsWrapsAtTheLimitAndBackwardsPassesThrough255) {
  struct Case {
    int direction, limit;
    uint8_t value, delta, expected;
  };
  // Forwards, reaching the limit gives 0, not a remainder: 180 + 16 = 196 past 192 gives 0, while
  // 175 + 16 = 191 stays. Backwards, 0 - 1 wraps to 255, and the next step back from 255 lands on
  // limit - 1 (127 or 191), as 128 does under limit 128. Direction 7 acts as forwards.
  const Case cases[] = {
      {1, 128, 0, 1, 1},     {1, 128, 126, 1, 127},  {1, 128, 127, 1, 0},   {1, 192, 191, 1, 0},
      {1, 192, 180, 16, 0},  {1, 192, 175, 16, 191}, {0, 128, 5, 1, 4},     {0, 128, 1, 1, 0},
      {0, 128, 0, 1, 255},   {0, 128, 255, 1, 127},  {0, 128, 128, 1, 127}, {0, 192, 0, 1, 255},
      {0, 192, 255, 1, 191}, {7, 96, 95, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepAdvance(c.direction, c.limit, c.value, c.delta), c.expected)
        << "direction " << c.direction << " limit " << c.limit << " value " << int{c.value};
  }
}

TEST(GlowDecay, FollowsThePiecewiseFadeOfEachVariant) {
  struct Case {
    int variant;
    uint8_t g, expected;
  };
  // Cases sit on either side of a step in the fade: in the plain fade 128 drops by 40 but 100 by
  // 30, and 17 drops by 8 but 16 only by 1.
  const Case cases[] = {
      // plain fade
      {0, 200, 160},
      {0, 128, 88},
      {0, 100, 70},
      {0, 40, 25},
      {0, 17, 9},
      {0, 16, 15},
      {0, 10, 9},
      {0, 1, 0},
      {0, 0, 0},
      // music fade: a mask counts when all of its bits are set
      {29, 0x90, 0x90 - 45},
      {29, 0xFF, 0xFF - 45},
      {29, 0xC0, 0xC0 - 40},
      {29, 0x70, 0x70 - 35},
      {29, 0x60, 0x60 - 30},
      {29, 0x50, 0x50 - 25},
      {29, 0x40, 0x40 - 20},
      {29, 0x30, 0x30 - 10},
      {29, 0x20, 0x20 - 10},
      {29, 20, 15},
      {29, 16, 15},
      {29, 0, 0},
      // ripple fade (every other variant)
      {5, 255, 215},
      {5, 127, 97},
      {9, 63, 53},
      {9, 32, 22},
      {8, 17, 9},
      {8, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlowDecay(c.g, c.variant), c.expected)
        << "variant " << c.variant << " g " << int{c.g};
  }
}

TEST(GlowDecay, NeverBrightensAKeyAndEndsAtZero) {
  for (int variant : {0, 5, 29}) {
    for (int start = 1; start < 256; ++start) {
      uint8_t g = static_cast<uint8_t>(start);
      int rounds = 0;
      // Each round must lower g, so 255 rounds reach zero from any start; the cap of 300 bounds
      // the loop beyond that.
      while (g != 0 && rounds < 300) {
        const uint8_t next = GlowDecay(g, variant);
        ASSERT_LT(next, g) << "variant " << variant << " g " << int{g};
        g = next;
        ++rounds;
      }
      EXPECT_EQ(g, 0) << "variant " << variant << " from " << start;
    }
  }
}

TEST(RotateRing, UpMovesTheLastEntryToTheFrontAndDownTheFirstToTheEnd) {
  std::array<uint8_t, kRingSize> ring{};
  std::iota(ring.begin(), ring.end(), 0);
  // Up, on the 23-entry ring the indices show: entry 22 moves to the front and every other entry
  // moves one place on.
  RotateRingEntries(ring, 1);
  EXPECT_EQ(ring[0], 22);
  EXPECT_EQ(ring[1], 0);
  EXPECT_EQ(ring[22], 21);

  std::iota(ring.begin(), ring.end(), 0);
  // Down: entry 0 goes to the end, index 22, and the rest move one place towards the front.
  RotateRingEntries(ring, 0);
  EXPECT_EQ(ring[0], 1);
  EXPECT_EQ(ring[21], 22);
  EXPECT_EQ(ring[22], 0);
}

TEST(GlowFromRing, LightsOnlyTheFirstNineKeysWhoseRingPlaceIsSet) {
  std::array<uint8_t, kGlowCount> glow{};
  std::array<uint8_t, kRingSize> ring{};
  ring[0] = 1;
  ring[8] = 3;
  ring[9] = 5;  // beyond the nine keys
  glow[4] = 17;
  // Keys 0 and 8 have non-zero ring entries and go to 255; ring place 9 lies past the nine keys;
  // key 4, whose ring entry is 0, keeps its 17 rather than being cleared.
  GlowFromRingEntries(glow, ring);
  EXPECT_EQ(glow[0], 255);
  EXPECT_EQ(glow[8], 255);
  EXPECT_EQ(glow[9], 0);
  EXPECT_EQ(glow[4], 17);
}

TEST(ColourWheel, IsAClosedHueCircleOfSixRuns) {
  // Six runs of 32: green rises to 31 under full red, red falls from 32 to 63, blue rises to 95,
  // green falls to 127, red rises to 159, blue falls to 191, ending at pure red.
  const std::pair<std::size_t, Rgb> spots[] = {
      {0, {0xFF, 1, 0}},     {1, {0xFF, 3, 0}},   {31, {0xFF, 0xFF, 0}}, {32, {248, 0xFF, 0}},
      {62, {2, 0xFF, 0}},    {63, {0, 0xFF, 0}},  {64, {0, 0xFF, 1}},    {95, {0, 0xFF, 0xFF}},
      {96, {0, 248, 0xFF}},  {127, {0, 0, 0xFF}}, {128, {1, 0, 0xFF}},   {159, {0xFF, 0, 0xFF}},
      {160, {0xFF, 0, 248}}, {191, {0xFF, 0, 0}},
  };
  for (const auto& [index, colour] : spots) {
    EXPECT_EQ(ColourWheel[index], colour) << "entry " << index;
  }
  // Every neighbour differs in one component only, also across the closing seam.
  for (std::size_t i = 0; i < ColourWheel.size(); ++i) {
    const Rgb& a = ColourWheel[i];
    // The modulo pairs entry 191 with entry 0, so the seam back to the start is checked as well.
    const Rgb& b = ColourWheel[(i + 1) % ColourWheel.size()];
    const int changed = (a.red != b.red) + (a.green != b.green) + (a.blue != b.blue);
    EXPECT_EQ(changed, 1) << "between " << i << " and the next";
  }
  // Falling runs go down strictly.
  for (std::size_t i = 1; i < kWheelFall.size(); ++i) EXPECT_LT(kWheelFall[i], kWheelFall[i - 1]);
}

TEST(BreathCurve, RisesOverSixtyFourValuesAndFallsBackTheSameWay) {
  EXPECT_EQ(BreathCurve[0], 0);
  EXPECT_EQ(BreathCurve[10], 10);
  EXPECT_EQ(BreathCurve[11], 12);
  EXPECT_EQ(BreathCurve[25], 49);
  EXPECT_EQ(BreathCurve[63], 255);
  EXPECT_EQ(BreathCurve[64], 255);
  EXPECT_EQ(BreathCurve[65], 248);
  EXPECT_EQ(BreathCurve[127], 0);
  // Entries 64 to 127 mirror 0 to 63, so 63 and 64 are both 255 and 127 is 0 again.
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(BreathCurve[i], BreathCurve[127 - i]);
}

TEST(WaveCurve, IsTheBreathingCurveAroundItsTop) {
  const uint8_t head[] = {22, 24, 27, 30, 33};
  // The first five values read back in reverse from the end.
  for (std::size_t i = 0; i < std::size(head); ++i) {
    EXPECT_EQ(WaveCurve[i], head[i]);
    EXPECT_EQ(WaveCurve[WaveCurve.size() - 1 - i], head[i]);
  }
}

TEST(LightSteps, StaticAndSpectrumUseTheBrightnessLevel) {
  LightInfoRecord light;
  light.Light = 2;
  light.Red = 10;
  light.Green = 20;
  light.Blue = 30;
  // Level 2 gives brightness 135; level 4 below gives 255.
  EXPECT_EQ(StaticColour(light), (LedColour{10, 20, 30, 135}));
  light.Light = 9;  // from a damaged record: the top level
  EXPECT_EQ(StaticColour(light).brightness, 255);

  LightAnimation state;
  light.Light = 4;
  light.Fx = 1;
  // The step moves before the wheel is read: from 190 it shows 191, pure red, and the next forward
  // call wraps to 0, past the wheel's 192 entries.
  state.step = 190;
  EXPECT_EQ(SpectrumColour(light, state), (LedColour{0xFF, 0, 0, 255}));  // step 191
  EXPECT_EQ(SpectrumColour(light, state), (LedColour{0xFF, 1, 0, 255}));  // wrapped to 0
  light.Fx = 0;
  EXPECT_EQ(SpectrumColour(light, state), (LedColour{0xFF, 0, 0, 255}))
      << "backwards from 0 passes 255, shown as the wheel's last colour";
  EXPECT_EQ(state.step, 255);
  // Backwards from 255 the step drops to 191, the limit minus one, as StepAdvance does with limit
  // 192.
  SpectrumColour(light, state);
  EXPECT_EQ(state.step, 191);
}

TEST(LightSteps, SpectrumBreathMovesSixteenColoursPerBreathAndWrapsInsideTheWheel) {
  LightInfoRecord light;
  light.Light = 4;
  light.Fx = 1;
  light.MultiColor = 1;
  LightAnimation state;
  state.step = 127;
  state.colourIndex = 160;
  // Step 127 wraps to 0, which moves the colour 16 places, 160 to 176, and BreathCurve[0] makes
  // the brightness 0.
  LedColour c = SpectrumBreathColour(light, state);
  EXPECT_EQ(state.step, 0);
  EXPECT_EQ(state.colourIndex, 176);
  EXPECT_EQ(c.brightness, 0);
  EXPECT_EQ((Rgb{c.red, c.green, c.blue}), ColourWheel[176]);

  state.step = 127;
  SpectrumBreathColour(light, state);
  EXPECT_EQ(state.colourIndex, 0) << "192 is past the wheel's end";

  state.step = 63;
  c = SpectrumBreathColour(light, state);
  // Step 63 becomes 64, where the curve is 255, scaled by level 4 as 255 * 255 / 256 = 254.
  EXPECT_EQ(c.brightness, 255 * 255 / 256);

  light.MultiColor = 0;
  light.Red = 1;
  light.Green = 2;
  light.Blue = 3;
  light.Light = 1;
  state.step = 40;
  // A single colour keeps the record's RGB; step 40 becomes 41 and level 1 scales the curve by 80
  // / 256.
  c = SpectrumBreathColour(light, state);
  EXPECT_EQ(c, (LedColour{1, 2, 3, static_cast<uint8_t>(BreathCurve[41] * 80 / 256)}));
}

TEST(LightSteps, CycleBreathWalksThePresetColours) {
  LightInfoRecord light;
  light.Light = 4;
  light.Fx = 1;
  LightAnimation state;
  state.colourIndex = 150;  // left over from the spectrum: still a preset colour
  state.step = 64;
  LedColour c = CycleBreathColour(light, state);
  EXPECT_EQ((Rgb{c.red, c.green, c.blue}), PresetColours[0]);
  // Each wrap of step 127 moves one preset on, and after preset 3 it returns to 0, so four presets
  // are walked.
  for (int expected : {0, 1, 2, 3, 0}) {
    state.step = 127;
    c = CycleBreathColour(light, state);
    EXPECT_EQ(state.colourIndex, expected);
    EXPECT_EQ((Rgb{c.red, c.green, c.blue}), PresetColours[expected]);
  }
}

TEST(LightSteps, BlinkTogglesAfterSpeedTicksTimesTwoHundredMilliseconds) {
  using namespace std::chrono_literals;
  LightInfoRecord light;
  light.Light = 3;
  light.Speed = 2;  // 4 x 200 ms
  light.MultiColor = 1;
  LightAnimation state;
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;

  // The first call turns the light on and moves the colour 16 places, to 16; level 3 gives
  // brightness 195.
  LedColour c = BlinkColour(light, state, t0);
  EXPECT_TRUE(state.blinkOn);
  EXPECT_EQ(state.step, 16);
  EXPECT_EQ(c, (LedColour{ColourWheel[16].red, ColourWheel[16].green, ColourWheel[16].blue, 195}));
  // Speed 2 gives 800 ms: at 799 ms nothing changes, at 800 ms the light goes off and the step
  // moves on again to 32.
  EXPECT_EQ(BlinkColour(light, state, t0 + 799ms), c);
  EXPECT_EQ(BlinkColour(light, state, t0 + 800ms), kLedOff);
  EXPECT_FALSE(state.blinkOn);
  EXPECT_EQ(state.step, 32);

  state.step = 176;
  state.blinkOn = false;
  // 176 + 16 = 192 lands past the wheel and wraps to 0.
  BlinkColour(light, state, t0 + 2s);
  EXPECT_EQ(state.step, 0) << "the blink colour wraps at 192";

  LightAnimation cycle;
  cycle.step = 3;
  // Step 3 is the last of the four presets, so the first toggle wraps to preset 0.
  c = CycleBlinkColour(light, cycle, t0);
  EXPECT_EQ(cycle.step, 0);
  EXPECT_EQ((Rgb{c.red, c.green, c.blue}), PresetColours[0]);
}

TEST(ReactiveLed, RisesToTheTopThenFadesAndRests) {
  LightInfoRecord light;
  light.Light = 4;
  light.Red = 10;
  // The fields are state, level and wheel index; rising from 240 shows full brightness at once,
  // 255 * 255 / 256 = 254, and turns to falling.
  ReactiveLed led{ReactiveLed::kRising, 240, 0};
  EXPECT_EQ(ReactiveLedStep(light, led).brightness, 255 * 255 / 256);
  EXPECT_EQ(led.state, ReactiveLed::kFalling);
  // The first falling step shows 255 * 240 / 256.
  EXPECT_EQ(ReactiveLedStep(light, led).brightness, 255 * 240 / 256);
  // From level 10 the fade reaches 0 and the LED returns to idle with level and wheel index
  // cleared.
  led.level = 10;
  EXPECT_EQ(ReactiveLedStep(light, led).brightness, 0);
  EXPECT_EQ(led, (ReactiveLed{ReactiveLed::kIdle, 0, 0}));
  // Idle keeps the record's colour at brightness 0.
  EXPECT_EQ(ReactiveLedStep(light, led), (LedColour{10, 0, 0, 0}));

  light.MultiColor = 1;
  led = ReactiveLed{ReactiveLed::kRising, 255, 100};
  const Rgb wheel = ColourWheel[100];
  // Multicolour takes the wheel entry named by the third field instead of the record's RGB; level
  // 255 at light level 4 shows 254.
  EXPECT_EQ(ReactiveLedStep(light, led), (LedColour{wheel.red, wheel.green, wheel.blue, 254}));
}

}  // namespace
}  // namespace skarvel

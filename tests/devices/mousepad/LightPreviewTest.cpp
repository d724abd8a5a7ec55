// The light preview of the mouse pad and the headset: the pace of each mode and the steps of
// their own (sweep, reactive, ripple) and of light effect files.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "devices/mousepad/LightPreview.h"

namespace skarvel {
namespace {

using Clock = std::chrono::steady_clock;

// Speed 2 and colour 10, 20, 30 are fixed, so each test varies only the effect, direction, colour
// mode and level.
LightInfoRecord Light(uint8_t effect, bool multi, uint8_t fx = 1, uint8_t level = 4) {
  LightInfoRecord light;
  light.SelectItem = effect;
  light.Light = level;
  light.Speed = 2;
  light.Fx = fx;
  light.MultiColor = multi ? 1 : 0;
  light.Red = 10;
  light.Green = 20;
  light.Blue = 30;
  return light;
}

// A wheel colour at the given brightness.
LedColour Lit(const Rgb& c, uint8_t brightness) {
  return LedColour{c.red, c.green, c.blue, brightness};
}

// Static and off return 0 and wait for a change. The listed speeds of the built-in effects give
// intervals falling from 8 to 1, and effects 5, 9 and 200, which have no step of their own, run
// every tick like an effect file.
TEST(PreviewPace, StillModesWaitForAChangeAndTheEffectFileRunsEveryTick) {
  struct Case {
    uint8_t effect, speed;
    int interval;
  };
  const Case cases[] = {
      {PadEffect::kStatic, 0, 0},
      {PadEffect::kOff, 4, 0},
      {PadEffect::kSweep, 0, 8},
      {PadEffect::kSpectrum, 1, 6},
      {PadEffect::kBreath, 2, 4},
      {PadEffect::kBlink, 3, 2},
      {PadEffect::kReactive, 4, 1},
      {PadEffect::kRipple, 9, 1},
      {5, 0, 1},
      {9, 0, 1},
      {200, 3, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreviewInterval(c.effect, c.speed), c.interval)
        << "effect " << int{c.effect} << " speed " << int{c.speed};
  }
}

// In the multi-colour sweep, forward from a fresh state, LED i shows wheel position (1 + 12i) mod
// 192; LED 14 shows position 169.
TEST(PreviewSweep, MultiColourSpreadsTheWheelAlongTheLedsAndTurnsWithTheDirection) {
  std::vector<LedColour> leds(15);
  LightAnimation state;
  SweepStep(Light(PadEffect::kSweep, true, 1), state, leds);
  for (std::size_t i = 0; i < leds.size(); ++i) {
    EXPECT_EQ(leds[i], Lit(ColourWheel[(1 + 12 * i) % 192], 255)) << "LED " << i;
  }
  // Backwards from the start the sweep wraps to the wheel's end (through the one position past
  // it) instead of jumping into the middle of the wheel.
  LightAnimation back;
  for (uint8_t expected : {191, 191, 190}) {
    SweepStep(Light(PadEffect::kSweep, true, 0), back, leds);
    EXPECT_EQ(leds[0], Lit(ColourWheel[expected], 255));
  }
}

// In the single-colour sweep, the colour stays fixed and LED i's brightness is the level's 195
// times BreathCurve[25 + (1 + 7i) mod 96] / 256; LED 0 uses curve index 26.
TEST(PreviewSweep, SingleColourMovesABrightnessCurveOverTheColour) {
  std::vector<LedColour> leds(13);
  LightAnimation state;
  const LightInfoRecord light = Light(PadEffect::kSweep, false, 1, 3);  // brightness 195
  SweepStep(light, state, leds);
  for (std::size_t i = 0; i < leds.size(); ++i) {
    const uint8_t curve = BreathCurve[25 + (1 + 7 * i) % 96];
    EXPECT_EQ(leds[i], (LedColour{10, 20, 30, static_cast<uint8_t>(195 * curve / 256)}))
        << "LED " << i;
  }
  LightAnimation back;
  SweepStep(Light(PadEffect::kSweep, false, 0, 4), back, leds);
  // Backwards, the first step wraps to curve position 95 instead of 0.
  EXPECT_EQ(leds[0].brightness, 255 * BreathCurve[25 + 95] / 256) << "the curve's last position";
}

// Brightness b is shown as 255 * b / 256, so a full flash of 255 shows as 254.
TEST(PreviewReactive, FlashesFadesBy15AndFlashesAgainInTheNextColour) {
  std::vector<LedColour> leds(15);
  LightPreviewState state;
  const LightInfoRecord light = Light(PadEffect::kReactive, true);
  ReactiveStep(light, state, leds);
  EXPECT_EQ(leds[0], Lit(ColourWheel[0], 254)) << "a flash starts at full strength";
  // Each step lowers the level by 15, from 240 down to 0, before the colour moves 16 places on the
  // wheel.
  for (int level = 240; level >= 0; level -= 15) {
    ReactiveStep(light, state, leds);
    for (const LedColour& led : leds) {
      EXPECT_EQ(led, Lit(ColourWheel[0], static_cast<uint8_t>(255 * level / 256)));
    }
  }
  ReactiveStep(light, state, leds);
  EXPECT_EQ(leds[14], Lit(ColourWheel[16], 254)) << "faded out: the next flash";

  // A flash started from outside (a key press, say) restarts at once.
  TriggerReactive(state, leds.size(), 100);
  ReactiveStep(Light(PadEffect::kReactive, false), state, leds);
  EXPECT_EQ(leds[3], (LedColour{10, 20, 30, 254}));
}

// The head is at full strength, and each LED behind it is one more GlowDecay(…, 7) step fainter.
TEST(PreviewRipple, ALightRunsAlongTheLedsWithAFadingTail) {
  constexpr std::size_t kLeds = 15;
  std::vector<LedColour> leds(kLeds);
  LightPreviewState state;
  const LightInfoRecord forward = Light(PadEffect::kRipple, false, 1);
  for (int step = 1; step <= 3; ++step) RippleStep(forward, state, leds);
  EXPECT_EQ(leds[3].brightness, 254) << "the head, three LEDs on";
  EXPECT_EQ(leds[2].brightness, 255 * GlowDecay(255, 7) / 256) << "one step behind";
  EXPECT_EQ(leds[1].brightness, 255 * GlowDecay(GlowDecay(255, 7), 7) / 256);
  EXPECT_EQ(leds[4].brightness, 0) << "nothing ahead of the head";
  EXPECT_EQ(leds[3].red, 10);

  // Running backwards from a fresh state, the head wraps to the last LED.
  LightPreviewState back;
  RippleStep(Light(PadEffect::kRipple, true, 0), back, leds);
  EXPECT_EQ(leds[kLeds - 1].brightness, 254) << "backwards from the first LED: the last one";
  EXPECT_EQ(leds[0].brightness, 0);
}

// RunPreviewStep returns true and paints the LEDs for modes with a step of their own. For effects
// 5, 9 and 255 it returns false and leaves the LEDs untouched, for the effect file player to
// paint.
TEST(PreviewSteps, EachModeRunsItsStepAndOtherModesAreLeftToTheEffectFile) {
  std::vector<LedColour> leds(4, LedColour{1, 1, 1, 1});
  LightPreviewState state;
  const auto now = Clock::now();
  EXPECT_TRUE(RunPreviewStep(Light(PadEffect::kStatic, false, 1, 2), state, now, leds));
  // Static at level 2 is shown at brightness 135.
  EXPECT_EQ(leds, std::vector<LedColour>(4, LedColour{10, 20, 30, 135}));
  EXPECT_TRUE(RunPreviewStep(Light(PadEffect::kOff, false), state, now, leds));
  EXPECT_EQ(leds, std::vector<LedColour>(4, kLedOff));
  EXPECT_TRUE(RunPreviewStep(Light(PadEffect::kSpectrum, false), state, now, leds));
  EXPECT_EQ(leds[3], Lit(ColourWheel[1], 255));
  for (uint8_t other : {5, 9, 255}) {
    leds.assign(4, LedColour{1, 1, 1, 1});
    EXPECT_FALSE(RunPreviewStep(Light(other, false), state, now, leds));
    EXPECT_EQ(leds, std::vector<LedColour>(4, LedColour{1, 1, 1, 1}));
  }
}

// A file step at brightness 4 with the red, time and cycle count given.
LedEffectStep FileStep(uint8_t mode, uint8_t red, int32_t timeMs, int32_t cycles) {
  LedEffectStep step;
  step.LEDREGMode = mode;
  step.LEDBrightness = 4;
  step.red = red;
  step.Time = timeMs;
  step.Cyle = cycles;
  return step;
}

// StepTicks turns time times cycles into ticks: 1000 ms gives 64 ticks. Zero, negative or very
// short steps still last one tick, and the largest values give 2^40 ticks instead of the full
// product.
TEST(EffectFile, StepsLastTheirTimeTimesTheirCyclesAndLoop) {
  struct Case {
    int32_t time, cycles;
    int64_t ticks;
  };
  const Case cases[] = {
      {1000, 1, 64},
      {100, 2, 14},
      {16, 1, 2},
      {0, 1, 1},
      {-5, -5, 1},
      {15, 0, 1},
      {2147483647, 2147483647, int64_t{1} << 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EffectFilePlayer::StepTicks(FileStep(3, 0, c.time, c.cycles)), c.ticks)
        << c.time << " ms x " << c.cycles;
  }

  // With no steps set, Tick paints every LED off.
  PreviewFilePlayer player;
  std::vector<LedColour> leds(3);
  const auto now = Clock::now();
  player.Tick(now, leds);
  EXPECT_EQ(leds, std::vector<LedColour>(3, kLedOff)) << "no steps: dark";

  // Two ticks of one red, one of a mode without a step of its own (dark), one of another red,
  // then the first again.
  player.SetSteps({FileStep(PadEffect::kStatic, 200, 16, 1), FileStep(5, 100, 0, 1),
                   FileStep(PadEffect::kStatic, 50, 0, 1)});
  std::vector<uint8_t> reds;
  for (int tick = 0; tick < 6; ++tick) {
    player.Tick(now, leds);
    // A dark LED is recorded as 0, whatever red it holds.
    reds.push_back(leds[2].brightness == 0 ? 0 : leds[2].red);
  }
  EXPECT_EQ(reds, (std::vector<uint8_t>{200, 200, 0, 50, 200, 200}));
}

}  // namespace
}  // namespace skarvel

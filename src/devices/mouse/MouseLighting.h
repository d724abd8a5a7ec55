// The mouse's lighting preview: its ten effects, their step intervals, the seven LED groups of
// the mouse picture, the wave curve, the reactive glow of each LED and the player of light effect
// files. Pure: the device object (MouseLightingSteps.cpp) keeps the state and runs these on its
// lighting thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/LedColour.h"
#include "devices/SoftwareLighting.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

// The effects by SelectItem; anything above kOff plays the selected light effect file.
namespace MouseEffect {
constexpr uint8_t kWave = 0;
constexpr uint8_t kSpectrum = 1;
constexpr uint8_t kSpectrumBreath = 2;
constexpr uint8_t kStatic = 3;
constexpr uint8_t kBlink = 4;
constexpr uint8_t kRipple = 5;
constexpr uint8_t kReactive = 6;
constexpr uint8_t kCycleBreath = 7;
constexpr uint8_t kCycleBlink = 8;
constexpr uint8_t kOff = 9;
}  // namespace MouseEffect

// Lighting ticks between two steps, by Speed: the ripple runs at half the pace of the others.
inline constexpr std::array<uint8_t, 5> kMouseEffectTicks = {8, 6, 4, 2, 1};
inline constexpr std::array<uint8_t, 5> kMouseRippleTicks = {16, 12, 8, 4, 2};

// Ticks between two steps of effect `effect` at `speed` (above 4 read as 4). Effects that do not
// change (static, off) give 0: they are stepped once per change. Light effect files play on
// every tick.
int MouseEffectInterval(uint8_t effect, uint8_t speed);

// The mouse picture's 15 LEDs in 7 groups, front to back; the last group has three LEDs.
inline constexpr std::size_t kMouseLedGroupCount = 7;
inline constexpr std::array<std::array<int8_t, 3>, kMouseLedGroupCount> kMouseLedGroups = {{
    {0, 13, -1},
    {1, 12, -1},
    {2, 11, -1},
    {3, 10, -1},
    {4, 9, -1},
    {5, 8, -1},
    {6, 14, 7},
}};

// The brightness curve of the single-colour wave: the breathing curve from its value 22 up to
// 255 and back down to 22, 96 values.
inline constexpr std::size_t kMouseWaveCurveSize = 96;
constexpr std::array<uint8_t, kMouseWaveCurveSize> MakeMouseWaveCurve() {
  constexpr std::size_t first = 16;  // kBreathRise[16] == 22
  std::array<uint8_t, kMouseWaveCurveSize> curve{};
  for (std::size_t i = 0; i < kMouseWaveCurveSize; ++i) curve[i] = BreathCurve[first + i];
  return curve;
}
inline constexpr std::array<uint8_t, kMouseWaveCurveSize> MouseWaveCurve = MakeMouseWaveCurve();
static_assert(MouseWaveCurve.front() == 22 && MouseWaveCurve.back() == 22);
static_assert(MouseWaveCurve[47] == 255 && MouseWaveCurve[48] == 255);

// The colour of each of the seven groups for one wave step; advances `state.step`.
std::array<LedColour, kMouseLedGroupCount> MouseWaveGroupColours(const LightInfoRecord& light,
                                                                 LightAnimation& state);

// Spreads one colour per group over the LEDs (an LED beyond `ledCount` is skipped).
std::vector<LedColour> MouseGroupsToLeds(std::span<const LedColour, kMouseLedGroupCount> groups,
                                         std::size_t ledCount);

// The reactive glow of one LED.
struct MouseReactiveLed {
  enum State : uint8_t { kIdle = 0, kRising = 1, kFalling = 2 };
  uint8_t state = kIdle;
  uint8_t level = 0;
  uint8_t colourIndex = 0;

  friend bool operator==(const MouseReactiveLed&, const MouseReactiveLed&) = default;
};
inline constexpr uint8_t kMouseReactiveDelta = 15;

// One reactive step of one LED: rising adds 15 (up to 255, where it turns to falling), falling
// takes 15 (down to 0, where it rests). Returns the LED's colour.
LedColour MouseReactiveStep(const LightInfoRecord& light, MouseReactiveLed& led);

// Plays the steps of a light effect file one after another, round and round. A step runs its
// effect (one of the mouse's effects 0 to 9, with the step's own brightness, speed, direction,
// colour option and colour; any other mode is dark) for Time milliseconds (at least one tick),
// Cyle times over (at least once); within the step the effect moves at its own interval.
class MouseEffectFilePlayer {
 public:
  // Starts again at the first step.
  void Reset();
  // One lighting tick. True when the effect of `light` is to be stepped now; `light` is then the
  // record of the current step, and `startsStep` tells that the step has just begun (its effect
  // starts from the beginning).
  bool Tick(std::span<const LedEffectStep> steps, LightInfoRecord& light, bool& startsStep);
  std::size_t CurrentStep() const { return index_; }

  // How many lighting ticks one step lasts.
  static int64_t StepTicks(const LedEffectStep& step);

 private:
  std::size_t index_ = 0;
  int64_t elapsed_ = 0;  // ticks into the current step
  bool started_ = false;
};

// The record a light effect file step stands for.
LightInfoRecord MouseRecordOfStep(const LedEffectStep& step);

}  // namespace skarvel

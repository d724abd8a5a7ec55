// The software lighting every device page reproduces on its picture: the constant tables (preset
// colours, the 192-colour wheel, the breathing curve, brightness levels, speed ticks), the
// animation state, and the steps that turn a light record into LED colours.
//
// Everything here is pure: a step reads the light record, advances the animation state it is
// given and returns the colour every LED gets. CTarvelUSBDevice runs these steps on its lighting
// thread; the lighting synchronisation uses the same tables. The device classes add their own
// steps (waves, ripples, per-key effects) on top of the same state.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/LedColour.h"
#include "lighting/LightColour.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

// ---- constant tables ----

inline constexpr std::array<Rgb, 4> PresetColours = {{
    {0x00, 0xFF, 0xB4},
    {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0xFF},
    {0xFF, 0x00, 0x00},
}};

// The changing component of a rising run of the colour wheel, one value per entry.
inline constexpr std::array<uint8_t, 32> kWheelRise = {
    1,  3,  5,  7,   10,  14,  18,  22,  26,  32,  38,  44,  50,  57,  65,  73,
    81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};

// A falling run walks the same curve backwards, half a step behind the rising values, so that it
// leaves the full component at 248 and reaches 0 exactly on the run's last entry (the next hue).
constexpr std::array<uint8_t, 32> MakeWheelFall() {
  std::array<uint8_t, 32> fall{};
  for (std::size_t i = 0; i + 1 < fall.size(); ++i) {
    fall[i] = static_cast<uint8_t>((kWheelRise[31 - i] + kWheelRise[30 - i]) / 2);
  }
  fall[31] = 0;
  return fall;
}
inline constexpr std::array<uint8_t, 32> kWheelFall = MakeWheelFall();

// Six runs of 32: red to yellow (green rises), to green (red falls), to cyan (blue rises), to blue
// (green falls), to magenta (red rises), back to red (blue falls). Entry 0 is (255, 1, 0), entry
// 191 pure red.
constexpr std::array<Rgb, 192> MakeColourWheel() {
  std::array<Rgb, 192> wheel{};
  for (std::size_t i = 0; i < 32; ++i) {
    const uint8_t up = kWheelRise[i];
    const uint8_t down = kWheelFall[i];
    wheel[i] = Rgb{0xFF, up, 0x00};
    wheel[32 + i] = Rgb{down, 0xFF, 0x00};
    wheel[64 + i] = Rgb{0x00, 0xFF, up};
    wheel[96 + i] = Rgb{0x00, down, 0xFF};
    wheel[128 + i] = Rgb{up, 0x00, 0xFF};
    wheel[160 + i] = Rgb{0xFF, 0x00, down};
  }
  return wheel;
}
inline constexpr std::array<Rgb, 192> ColourWheel = MakeColourWheel();

inline constexpr std::array<uint8_t, 64> kBreathRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// The 64 rising values, then the same values in reverse.
constexpr std::array<uint8_t, 128> MakeBreathCurve() {
  std::array<uint8_t, 128> curve{};
  for (std::size_t i = 0; i < 64; ++i) {
    curve[i] = kBreathRise[i];
    curve[127 - i] = kBreathRise[i];
  }
  return curve;
}
inline constexpr std::array<uint8_t, 128> BreathCurve = MakeBreathCurve();

// The brightness curve of the single-colour waves of the mouse and the keyboard: the breathing
// curve from its value 22 up to 255 and back down to 22 (its entries 16 to 111), 96 values.
inline constexpr std::size_t kWaveCurveSize = 96;
constexpr std::array<uint8_t, kWaveCurveSize> MakeWaveCurve() {
  constexpr std::size_t first = 16;  // kBreathRise[16] == 22
  std::array<uint8_t, kWaveCurveSize> curve{};
  for (std::size_t i = 0; i < kWaveCurveSize; ++i) curve[i] = BreathCurve[first + i];
  return curve;
}
inline constexpr std::array<uint8_t, kWaveCurveSize> WaveCurve = MakeWaveCurve();
static_assert(WaveCurve.front() == 22 && WaveCurve.back() == 22);
static_assert(WaveCurve[47] == 255 && WaveCurve[48] == 255);

// By the record's `Light` (0 to 4).
inline constexpr std::array<uint8_t, 5> BrightnessLevels = {0, 80, 135, 195, 255};
// Lighting ticks between two steps, by the record's `Speed` (0 to 4).
inline constexpr std::array<uint8_t, 5> SpeedTicks = {8, 6, 4, 2, 1};

// One lighting tick. The speeds were tuned on a millisecond counter that moved in 1/64 s steps.
inline constexpr std::chrono::microseconds kLightingTick{15625};

// The blink effects toggle after SpeedTicks[Speed] times this.
inline constexpr std::chrono::milliseconds kBlinkUnit{200};

// Per-key glow values and the ring that feeds them (keyboard and mouse reactive effects).
inline constexpr std::size_t kGlowCount = 170;
inline constexpr std::size_t kRingSize = 23;
inline constexpr std::size_t kRingGlowKeys = 9;  // GlowFromRing lights this many keys

// ---- table access that never leaves a table ----

// Records come from files and devices: a `Light` or `Speed` above 4 reads as 4.
constexpr uint8_t BrightnessOf(uint8_t light) {
  return BrightnessLevels[light < BrightnessLevels.size() ? light : BrightnessLevels.size() - 1];
}
constexpr uint8_t SpeedTicksOf(uint8_t speed) {
  return SpeedTicks[speed < SpeedTicks.size() ? speed : SpeedTicks.size() - 1];
}
// Profile blocks store the speed as 4 - Speed; the same rule turns a block byte back into a
// speed. A value above 4 (a damaged record or block) counts as 4 instead of wrapping around.
constexpr uint8_t InvertBlockSpeed(uint8_t value) {
  constexpr uint8_t kFastest = SpeedTicks.size() - 1;
  return static_cast<uint8_t>(kFastest - (value < kFastest ? value : kFastest));
}
// A position at or beyond the end reads the last entry: StepAdvance going backwards passes
// through 255 for one step on its way from 0 to limit - 1.
constexpr Rgb WheelAt(std::size_t index) {
  return ColourWheel[index < ColourWheel.size() ? index : ColourWheel.size() - 1];
}
constexpr uint8_t BreathAt(std::size_t index) {
  return BreathCurve[index < BreathCurve.size() ? index : BreathCurve.size() - 1];
}
constexpr uint8_t WaveAt(std::size_t index) {
  return WaveCurve[index < WaveCurve.size() ? index : WaveCurve.size() - 1];
}
constexpr Rgb PresetAt(std::size_t index) {
  return PresetColours[index < PresetColours.size() ? index : 0];
}

// ---- pure operations ----

// One step of an animation position, in 8 bits. Forwards (direction non-zero): value + delta,
// or 0 once that reaches `limit`. Backwards: value - delta while that is below `limit`, else
// limit - delta. Going backwards from 0 wraps to 256 - delta (255 for a delta of 1) and the call
// after that gives limit - delta, so a table lookup must guard the one out-of-range position.
uint8_t StepAdvance(int direction, int limit, uint8_t value, uint8_t delta);

// The decay of one glow value g by the reactive effects (the value GlowStep stores back).
// Variant 0 is the plain fade, 29 the music fade, anything else the ripple fade. The music
// fade's masks (0x90, 0x70, 0x60, 0x50) apply when all of their bits are set; a decay never
// brightens a key (a subtraction that would go below 0 gives 0).
uint8_t GlowDecay(uint8_t g, int variant);

// Rotates the ring by one place: direction non-zero moves every entry one place up (the last
// comes to the front), 0 one place down (the first goes to the end).
void RotateRingEntries(std::span<uint8_t> ring, int direction);

// Sets glow[i] to 255 for each of the first nine ring places i that hold a non-zero value.
void GlowFromRingEntries(std::span<uint8_t> glow, std::span<const uint8_t> ring);

// The animation state of one device's preview.
struct LightAnimation {
  uint8_t step = 0;
  uint8_t colourIndex = 0;
  bool blinkOn = false;
  std::chrono::steady_clock::time_point lastToggle{};
};

// The reactive glow of one LED (the mouse's, the mouse pad's and the headset's reactive effect):
// a flash rises to full, then fades, then rests until the next one.
struct ReactiveLed {
  enum State : uint8_t { kIdle = 0, kRising = 1, kFalling = 2 };
  uint8_t state = kIdle;
  uint8_t level = 0;
  uint8_t colourIndex = 0;  // wheel position of the flash, for multi-colour

  friend bool operator==(const ReactiveLed&, const ReactiveLed&) = default;
};
inline constexpr uint8_t kReactiveDelta = 15;

// One reactive step of one LED: rising adds 15 (up to 255, where it turns to falling), falling
// takes 15 (down to 0, where it rests). Returns the LED's colour: the flash's wheel colour with
// MultiColor, else the record's, at the record's brightness scaled by the level.
LedColour ReactiveLedStep(const LightInfoRecord& light, ReactiveLed& led);

// The steps shared by every device; each returns the colour every LED gets.
LedColour SpectrumBreathColour(const LightInfoRecord& light, LightAnimation& state);
LedColour CycleBreathColour(const LightInfoRecord& light, LightAnimation& state);
LedColour StaticColour(const LightInfoRecord& light);
LedColour SpectrumColour(const LightInfoRecord& light, LightAnimation& state);
LedColour BlinkColour(const LightInfoRecord& light, LightAnimation& state,
                      std::chrono::steady_clock::time_point now);
LedColour CycleBlinkColour(const LightInfoRecord& light, LightAnimation& state,
                           std::chrono::steady_clock::time_point now);
inline constexpr LedColour kLedOff{0, 0, 0, 0};

}  // namespace skarvel

/*
 * Implements the pure lighting steps: each takes a light record and the animation state it is
 * given, advances that state, and returns one colour for every LED, reading the tables only
 * through the clamping accessors. Breathing effects move along the 128-entry curve and change
 * colour each time the position returns to 0. Blink effects toggle on a timer and move their
 * colour on every toggle. The spectrum step walks the 192-entry wheel one entry per call.
 */
#include "devices/SoftwareLighting.h"

#include <algorithm>

namespace skarvel {

namespace {

uint8_t Down(uint8_t g, int amount) {
  // Clamps at 0, so a decay never wraps round to a bright value.
  return static_cast<uint8_t>(std::max(0, int{g} - amount));
}

bool AllBits(uint8_t g, uint8_t mask) {
  return (g & mask) == mask;
}

LedColour Lit(const Rgb& colour, int brightness) {
  return LedColour{colour.red, colour.green, colour.blue, static_cast<uint8_t>(brightness)};
}

Rgb RecordColour(const LightInfoRecord& light) {
  return Rgb{light.Red, light.Green, light.Blue};
}

// The breathing effects change colour once per breath, when the position passes 0.
void AdvanceBreath(const LightInfoRecord& light, LightAnimation& state, int colourStep,
                   int colourCount) {
  // Forwards, the step goes from 127 to 0 and triggers the colour change; backwards, the change
  // comes when 1 steps down to 0.
  state.step = StepAdvance(light.Fx, static_cast<int>(BreathCurve.size()), state.step, 1);
  if (state.step != 0) return;
  int next = int{state.colourIndex} + colourStep;
  // Spectrum breathing moves 16 wheel entries: 0, 16, and so on up to 176, then back to 0, for
  // twelve colours.
  if (next >= colourCount) next = 0;
  state.colourIndex = static_cast<uint8_t>(next);
}

bool BlinkToggleDue(const LightInfoRecord& light, const LightAnimation& state,
                    std::chrono::steady_clock::time_point now) {
  // The interval is SpeedTicks times 200 ms: Speed 0 gives 1600 ms and Speed 4 gives 200 ms.
  return now - state.lastToggle >= SpeedTicksOf(light.Speed) * kBlinkUnit;
}

}  // namespace

uint8_t StepAdvance(int direction, int limit, uint8_t value, uint8_t delta) {
  if (direction != 0) {
    const int next = int{value} + delta;
    // Example forwards with limit 192: 190 gives 191, and 191 gives 0.
    return static_cast<uint8_t>(next < limit ? next : 0);
  }
  // Example backwards with limit 192 and delta 1: 5 gives 4, and 0 gives -1, stored as 255. Then
  // 255 is not below 192 after the subtraction, so it gives 191.
  const int base = int{value} - delta < limit ? int{value} : limit;
  return static_cast<uint8_t>(base - delta);
}

uint8_t GlowDecay(uint8_t g, int variant) {
  if (g == 0) return 0;
  if (variant == 0) {
    // Example: 200 fades through 160, 120, 90, 60, 45, 30, 22 and 14, then loses 1 per step.
    if (g >= 128) return Down(g, 40);
    if (g & 0x40) return Down(g, 30);
    if (g & 0x20) return Down(g, 15);
    if (g > 16) return Down(g, 8);
    return Down(g, 1);
  }
  if (variant == 29) {
    // 0x90 is tested before the 128 check, so 144 loses 45, but 128 (only bit 0x80 set) loses 40.
    if (AllBits(g, 0x90)) return Down(g, 45);
    if (g >= 128) return Down(g, 40);
    if (AllBits(g, 0x70)) return Down(g, 35);
    if (AllBits(g, 0x60)) return Down(g, 30);
    if (AllBits(g, 0x50)) return Down(g, 25);
    if (g & 0x40) return Down(g, 20);
    if (g & 0x20) return Down(g, 10);
    if (g > 16) return Down(g, 5);
    return Down(g, 1);
  }
  if (g >= 128) return Down(g, 40);
  if (g & 0x40) return Down(g, 30);
  if (g & 0x20) return Down(g, 10);
  // Ripple fade: 17 loses 8, and 16 and below lose 1.
  if (g >= 17) return Down(g, 8);
  return Down(g, 1);
}

void RotateRingEntries(std::span<uint8_t> ring, int direction) {
  if (ring.empty()) return;
  if (direction != 0) {
    // Example with {a, b, c}: a non-zero direction gives {c, a, b}, and zero gives {b, c, a}.
    std::rotate(ring.begin(), ring.end() - 1, ring.end());
  } else {
    std::rotate(ring.begin(), ring.begin() + 1, ring.end());
  }
}

void GlowFromRingEntries(std::span<uint8_t> glow, std::span<const uint8_t> ring) {
  // Limited to the shortest of the three, so neither span is overrun; places holding 0 leave their
  // glow untouched.
  const std::size_t count = std::min({kRingGlowKeys, glow.size(), ring.size()});
  for (std::size_t i = 0; i < count; ++i) {
    if (ring[i] != 0) glow[i] = 255;
  }
}

LedColour ReactiveLedStep(const LightInfoRecord& light, ReactiveLed& led) {
  if (led.state == ReactiveLed::kRising) {
    // From 0, seventeen rising steps reach exactly 255 (17 x 15); an idle LED keeps its level
    // unchanged.
    led.level = static_cast<uint8_t>(std::min(255, led.level + kReactiveDelta));
    if (led.level == 255) led.state = ReactiveLed::kFalling;
  } else if (led.state == ReactiveLed::kFalling) {
    led.level = static_cast<uint8_t>(std::max(0, led.level - kReactiveDelta));
    if (led.level == 0) led.state = ReactiveLed::kIdle;
  }
  const Rgb colour = light.MultiColor ? WheelAt(led.colourIndex) : RecordColour(light);
  // At Light 4 and level 255, the brightness is 255 * 255 / 256 = 254.
  return Lit(colour, BrightnessOf(light.Light) * led.level / 256);
}

LedColour SpectrumBreathColour(const LightInfoRecord& light, LightAnimation& state) {
  AdvanceBreath(light, state, 16, static_cast<int>(ColourWheel.size()));
  const Rgb colour = light.MultiColor ? WheelAt(state.colourIndex) : RecordColour(light);
  return Lit(colour, BreathAt(state.step) * BrightnessOf(light.Light) / 256);
}

LedColour CycleBreathColour(const LightInfoRecord& light, LightAnimation& state) {
  AdvanceBreath(light, state, 1, static_cast<int>(PresetColours.size()));
  // Cycle breathing moves one preset per breath through the four presets.
  return Lit(PresetAt(state.colourIndex), BreathAt(state.step) * BrightnessOf(light.Light) / 256);
}

LedColour StaticColour(const LightInfoRecord& light) {
  return Lit(RecordColour(light), BrightnessOf(light.Light));
}

LedColour SpectrumColour(const LightInfoRecord& light, LightAnimation& state) {
  state.step = StepAdvance(light.Fx, static_cast<int>(ColourWheel.size()), state.step, 1);
  // Backwards from 0 the step reads 255 once, which WheelAt turns into entry 191.
  return Lit(WheelAt(state.step), BrightnessOf(light.Light));
}

LedColour BlinkColour(const LightInfoRecord& light, LightAnimation& state,
                      std::chrono::steady_clock::time_point now) {
  if (BlinkToggleDue(light, state, now)) {
    state.blinkOn = !state.blinkOn;
    state.lastToggle = now;
    const int next = int{state.step} + 16;
    // The colour moves on every toggle, on or off, so each lit phase of a multi-colour blink shows
    // the next of twelve wheel colours.
    state.step = static_cast<uint8_t>(next >= static_cast<int>(ColourWheel.size()) ? 0 : next);
  }
  if (!state.blinkOn) return kLedOff;
  const Rgb colour = light.MultiColor ? WheelAt(state.step) : RecordColour(light);
  return Lit(colour, BrightnessOf(light.Light));
}

LedColour CycleBlinkColour(const LightInfoRecord& light, LightAnimation& state,
                           std::chrono::steady_clock::time_point now) {
  if (BlinkToggleDue(light, state, now)) {
    state.blinkOn = !state.blinkOn;
    state.lastToggle = now;
    const int next = int{state.step} + 1;
    // One preset per toggle, wrapping after the fourth.
    state.step = static_cast<uint8_t>(next >= static_cast<int>(PresetColours.size()) ? 0 : next);
  }
  if (!state.blinkOn) return kLedOff;
  return Lit(PresetAt(state.step), BrightnessOf(light.Light));
}

}  // namespace skarvel

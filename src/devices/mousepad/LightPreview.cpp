/*
 * Computes the mouse pad and headset light preview, one frame of LED colours per call.
 * RunPreviewStep picks a mode's step from the record's SelectItem: sweep and ripple advance a
 * wheel or curve position, reactive restarts a flash whenever every LED is idle, and the other
 * modes fill every LED with one colour. The caller keeps the animation state between calls.
 * PreviewFilePlayer plays a light effect file by taking each step's record from EffectFilePlayer
 * and running it through RunPreviewStep on its own fresh state. It keeps its last frame between
 * steps.
 */
#include "devices/mousepad/LightPreview.h"

#include <algorithm>

namespace skarvel {

namespace {

uint8_t Scale(uint8_t brightness, uint8_t factor) {
  // Multiplies the brightness by factor/256, so 200 at factor 128 gives 100, and even factor 255
  // gives 199.
  return static_cast<uint8_t>(unsigned{brightness} * factor / 256u);
}

LedColour Lit(const Rgb& colour, uint8_t brightness) {
  return LedColour{colour.red, colour.green, colour.blue, brightness};
}

Rgb SingleColour(const LightInfoRecord& light) {
  return Rgb{light.Red, light.Green, light.Blue};
}

// Going backwards a position passes through 255 for one step; it stands for the last entry.
std::size_t WheelPosition(uint8_t step) {
  // Clamps any step past the wheel's end to its last position.
  return std::min<std::size_t>(step, ColourWheel.size() - 1);
}

void Fill(std::span<LedColour> leds, const LedColour& colour) {
  std::fill(leds.begin(), leds.end(), colour);
}

void SizeTo(std::vector<ReactiveLed>& list, std::size_t count) {
  // Resized only when the count changes, which resets every entry.
  if (list.size() != count) list.assign(count, ReactiveLed{});
}
void SizeTo(std::vector<uint8_t>& list, std::size_t count) {
  if (list.size() != count) list.assign(count, 0);
}

}  // namespace

// Mode 5 and any code above 8 return false, so they are played from the effect file.
bool IsPreviewMode(uint8_t effect) {
  switch (effect) {
    case PadEffect::kSweep:
    case PadEffect::kSpectrum:
    case PadEffect::kBreath:
    case PadEffect::kStatic:
    case PadEffect::kBlink:
    case PadEffect::kReactive:
    case PadEffect::kRipple:
    case PadEffect::kOff:
      return true;
    default:
      return false;
  }
}

int PreviewInterval(uint8_t effect, uint8_t speed) {
  // Still modes need no further steps after drawing once.
  if (effect == PadEffect::kStatic || effect == PadEffect::kOff) return 0;
  if (!IsPreviewMode(effect)) return 1;
  return SpeedTicksOf(speed);
}

void SweepStep(const LightInfoRecord& light, LightAnimation& state, std::span<LedColour> leds) {
  const uint8_t b = BrightnessOf(light.Light);
  if (light.MultiColor != 0) {
    state.step = StepAdvance(light.Fx, static_cast<int>(ColourWheel.size()), state.step, 1);
    const std::size_t head = WheelPosition(state.step);
    for (std::size_t i = 0; i < leds.size(); ++i) {
      // With head 10, LED 3 takes wheel position 10 + 36, taken modulo the wheel size.
      leds[i] = Lit(WheelAt((head + i * kSweepWheelSpacing) % ColourWheel.size()), b);
    }
    return;
  }
  state.step = StepAdvance(light.Fx, static_cast<int>(kSweepCurveLength), state.step, 1);
  // Past the end for one step when going backwards: the curve's last position.
  const std::size_t head = std::min<std::size_t>(state.step, kSweepCurveLength - 1);
  for (std::size_t i = 0; i < leds.size(); ++i) {
    // With head 0, LED 2 takes curve position 14, which reads breathing curve entry 39; the range
    // used is entries 25 to 120.
    const std::size_t at = (head + i * kSweepCurveSpacing) % kSweepCurveLength;
    leds[i] = Lit(SingleColour(light), Scale(b, BreathAt(kSweepCurveStart + at)));
  }
}

void TriggerReactive(LightPreviewState& state, std::size_t ledCount, uint8_t colourIndex) {
  SizeTo(state.reactive, ledCount);
  // Every LED restarts at full level, whatever state it was in.
  for (ReactiveLed& led : state.reactive) {
    led.state = ReactiveLed::kRising;
    led.level = 255;
    led.colourIndex = colourIndex;
  }
}

void ReactiveStep(const LightInfoRecord& light, LightPreviewState& state,
                  std::span<LedColour> leds) {
  SizeTo(state.reactive, leds.size());
  // An empty list counts as all idle.
  const bool allIdle =
      std::all_of(state.reactive.begin(), state.reactive.end(),
                  [](const ReactiveLed& led) { return led.state == ReactiveLed::kIdle; });
  if (allIdle) {
    TriggerReactive(state, leds.size(), state.nextFlashColour);
    // Each new flash takes the wheel colour 16 positions after the last one, wrapping at the wheel
    // size.
    state.nextFlashColour =
        static_cast<uint8_t>((state.nextFlashColour + kReactiveColourStep) % ColourWheel.size());
  }
  for (std::size_t i = 0; i < leds.size(); ++i) leds[i] = ReactiveLedStep(light, state.reactive[i]);
}

void RippleStep(const LightInfoRecord& light, LightPreviewState& state, std::span<LedColour> leds) {
  // Returning early avoids a modulo by zero below.
  if (leds.empty()) return;
  SizeTo(state.glow, leds.size());
  LightAnimation& a = state.animation;
  a.step = StepAdvance(light.Fx, static_cast<int>(ColourWheel.size()), a.step, 1);
  const std::size_t count = leds.size();
  // Taken modulo the count, so the head stays valid after the LED count shrinks.
  const std::size_t head = state.rippleHead % count;
  state.rippleHead =
      static_cast<uint8_t>(light.Fx != 0 ? (head + 1) % count : (head + count - 1) % count);
  // Every glow fades first, then the new head is set to full, so the head is always the brightest
  // LED.
  for (uint8_t& g : state.glow) g = GlowDecay(g, PadEffect::kRipple);
  state.glow[state.rippleHead] = 255;

  const uint8_t b = BrightnessOf(light.Light);
  for (std::size_t i = 0; i < count; ++i) {
    const Rgb colour =
        light.MultiColor != 0
            ? WheelAt((WheelPosition(a.step) + i * kSweepWheelSpacing) % ColourWheel.size())
            : SingleColour(light);
    leds[i] = Lit(colour, Scale(b, state.glow[i]));
  }
}

bool RunPreviewStep(const LightInfoRecord& light, LightPreviewState& state,
                    std::chrono::steady_clock::time_point now, std::span<LedColour> leds) {
  switch (light.SelectItem) {
    case PadEffect::kSweep:
      SweepStep(light, state.animation, leds);
      return true;
    case PadEffect::kSpectrum:
      Fill(leds, SpectrumColour(light, state.animation));
      return true;
    case PadEffect::kBreath:
      Fill(leds, SpectrumBreathColour(light, state.animation));
      return true;
    case PadEffect::kStatic:
      Fill(leds, StaticColour(light));
      return true;
    case PadEffect::kBlink:
      Fill(leds, BlinkColour(light, state.animation, now));
      return true;
    case PadEffect::kReactive:
      ReactiveStep(light, state, leds);
      return true;
    case PadEffect::kRipple:
      RippleStep(light, state, leds);
      return true;
    case PadEffect::kOff:
      Fill(leds, kLedOff);
      return true;
    // Any other mode returns false and leaves the LEDs untouched.
    default:
      return false;
  }
}

// ---- light effect files ----

int PreviewFilePlayer::StepInterval(LightInfoRecord& light) {
  // Gives the effect file player each step's pace, with the same interval rules as the live
  // preview.
  return PreviewInterval(light.SelectItem, light.Speed);
}

void PreviewFilePlayer::Tick(std::chrono::steady_clock::time_point now, std::span<LedColour> leds) {
  // The kept frame follows the LED count, and a change clears it to off.
  if (frame_.size() != leds.size()) frame_.assign(leds.size(), kLedOff);
  if (player_.empty()) {
    Fill(leds, kLedOff);
    return;
  }
  LightInfoRecord light;
  bool startsStep = false;
  // Between steps the player returns false and the kept frame is copied out again unchanged.
  if (player_.Tick(light, startsStep)) {
    // A new step starts from a fresh animation.
    if (startsStep) state_ = LightPreviewState{};
    // A step whose mode has no step of its own shows the LEDs off.
    if (!RunPreviewStep(light, state_, now, frame_)) Fill(frame_, kLedOff);
  }
  std::copy(frame_.begin(), frame_.end(), leds.begin());
}

}  // namespace skarvel

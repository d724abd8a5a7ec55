// The mouse's lighting thread: which step runs for the device light copy's effect and how often,
// the mouse's own steps (wave, ripple, reactive), the light effect file player, and the picture.
#include <algorithm>

#include "devices/mouse/MouseControls.h"
#include "devices/mouse/TarvelMouseDevice.h"

namespace skarvel {

// Reads player_ under the same EffectLock that LightingStep uses. A file mode with nothing loaded
// gives 0, a loaded file gives 1 (every tick), and built-in effects use the speed tables.
int CTarvelMouseDevice::LightingInterval() {
  const MouseLightCopy light = DeviceLight();
  if (light.SelectItem > MouseEffect::kOff) {
    std::lock_guard<std::mutex> lock(Lighting().EffectLock());
    return player_.empty() ? 0 : 1;
  }
  return MouseEffectInterval(light.SelectItem, light.Speed);
}

// Holds the animation lock for the whole step. A change of SelectItem since the last step resets
// the animation through StartEffect, and in a file mode it also restarts the player from its first
// step.
void CTarvelMouseDevice::LightingStep() {
  std::lock_guard<std::recursive_mutex> animation(Lighting().AnimationLock());
  const LightInfoRecord light = DeviceLight().Record();
  if (light.SelectItem != lastEffect_) {
    lastEffect_ = light.SelectItem;
    StartEffect(light.SelectItem);
    if (light.SelectItem > MouseEffect::kOff) {
      std::lock_guard<std::mutex> lock(Lighting().EffectLock());
      player_.Restart();
    }
  }
  // Built-in effects, kOff included, run straight from the device light copy.
  if (light.SelectItem <= MouseEffect::kOff) {
    RunEffect(light);
    return;
  }
  std::lock_guard<std::mutex> lock(Lighting().EffectLock());
  // A file mode with no steps loaded shows the LEDs off.
  if (player_.empty()) {
    Lighting().StepOff();
    return;
  }
  LightInfoRecord step;
  bool startsStep = false;
  // When Tick returns false, this tick sets no colours.
  if (!player_.Tick(step, startsStep)) return;
  // A file step that begins a new effect starts it from its first position, just as a change of
  // effect does.
  if (startsStep) StartEffect(step.SelectItem);
  RunEffect(step);
}

// An effect begins from its first position: a ripple from one lit place on the ring, the
// reactive glow dark until the mouse reports a click.
void CTarvelMouseDevice::StartEffect(uint8_t effect) {
  // The mutex is recursive because LightingStep already holds it when it calls here.
  std::lock_guard<std::recursive_mutex> animation(Lighting().AnimationLock());
  Lighting().Animation() = LightAnimation{};
  Lighting().ClearGlow();
  // Lighting ring slot 0 seeds the ripple's single lit place.
  if (effect == MouseEffect::kRipple) Lighting().Ring()[0] = 1;
  // Resets one ReactiveLed per LED, so a reactive glow left from earlier does not carry over.
  reactive_.assign(static_cast<std::size_t>(LedCount()), ReactiveLed{});
}

// Any SelectItem outside the nine effects listed, kOff included, shows the LEDs off.
void CTarvelMouseDevice::RunEffect(const LightInfoRecord& light) {
  switch (light.SelectItem) {
    case MouseEffect::kWave:
      StepWave(light);
      break;
    case MouseEffect::kSpectrum:
      Lighting().StepSpectrum(light);
      break;
    case MouseEffect::kSpectrumBreath:
      Lighting().StepSpectrumBreath(light);
      break;
    case MouseEffect::kStatic:
      Lighting().StepStatic(light);
      break;
    case MouseEffect::kBlink:
      Lighting().StepBlink(light);
      break;
    case MouseEffect::kRipple:
      StepRipple(light);
      break;
    case MouseEffect::kReactive:
      StepReactive(light);
      break;
    case MouseEffect::kCycleBreath:
      Lighting().StepCycleBreath(light);
      break;
    case MouseEffect::kCycleBlink:
      Lighting().StepCycleBlink(light);
      break;
    default:
      Lighting().StepOff();
      break;
  }
}

void CTarvelMouseDevice::StepWave(const LightInfoRecord& light) {
  std::lock_guard<std::recursive_mutex> animation(Lighting().AnimationLock());
  // The wave advances the shared Animation state, so a restart through StartEffect begins it from
  // step 0 again.
  const auto groups = MouseWaveGroupColours(light, Lighting().Animation());
  Lighting().SetLedColours(MouseGroupsToLeds(groups, static_cast<std::size_t>(LedCount())));
}

void CTarvelMouseDevice::StepRipple(const LightInfoRecord& light) {
  std::lock_guard<std::recursive_mutex> animation(Lighting().AnimationLock());
  LightAnimation& state = Lighting().Animation();
  // The colour position moves one wheel position per step. The glow is taken from the ring before
  // the ring rotates.
  state.step = StepAdvance(light.Fx, static_cast<int>(ColourWheel.size()), state.step, 1);
  Lighting().GlowFromRing();
  Lighting().RotateRing(light.Fx);
  const uint8_t brightness = BrightnessOf(light.Light);
  std::array<LedColour, kMouseLedGroupCount> groups{};
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const uint8_t glow = Lighting().GlowStep(static_cast<int>(g), light.SelectItem);
    constexpr std::size_t kGroupColourSpacing = 12;
    // In multi-colour mode group g sits 12 wheel positions after group g - 1, wrapping at the
    // wheel's size; group 3 is at step + 36.
    const Rgb colour = light.MultiColor
                           ? WheelAt((state.step + kGroupColourSpacing * g) % ColourWheel.size())
                           : Rgb{light.Red, light.Green, light.Blue};
    // Brightness is scaled by the group's glow out of 256.
    groups[g] = LedColour{colour.red, colour.green, colour.blue,
                          static_cast<uint8_t>(brightness * glow / 256)};
  }
  Lighting().SetLedColours(MouseGroupsToLeds(groups, static_cast<std::size_t>(LedCount())));
}

void CTarvelMouseDevice::StepReactive(const LightInfoRecord& light) {
  std::lock_guard<std::recursive_mutex> animation(Lighting().AnimationLock());
  const std::size_t count = static_cast<std::size_t>(LedCount());
  // Resizes reactive_ in case LedCount changed since StartEffect sized it, so the loop stays in
  // range.
  if (reactive_.size() != count) reactive_.resize(count);
  std::vector<LedColour> leds(count);
  for (std::size_t i = 0; i < count; ++i) leds[i] = ReactiveLedStep(light, reactive_[i]);
  Lighting().SetLedColours(leds);
}

void CTarvelMouseDevice::TriggerReactive() {
  // A click counts only while the device light copy shows the reactive effect.
  if (DeviceLight().SelectItem != MouseEffect::kReactive) return;
  {
    std::lock_guard<std::recursive_mutex> animation(Lighting().AnimationLock());
    const std::size_t count = static_cast<std::size_t>(LedCount());
    if (reactive_.size() != count) reactive_.resize(count);
    std::uniform_int_distribution<int> colour(0, static_cast<int>(ColourWheel.size()) - 1);
    // Every LED restarts rising at full level with a random wheel colour drawn from random_.
    for (ReactiveLed& led : reactive_) {
      led.state = ReactiveLed::kRising;
      led.level = 255;
      led.colourIndex = static_cast<uint8_t>(colour(random_));
    }
  }
  // Called after the animation lock is released.
  WakeLighting();
}

void CTarvelMouseDevice::ShowLights() {
  // Paints nothing while LightEnabled is 0.
  if (LightEnabled() == 0) return;
  const std::vector<LedColour> leds = LedColours();
  // Both LED controls get the same colours.
  View().PaintLeds(PageControl::kLeds, leds);
  View().PaintLeds(PageControl::kSecondLeds, leds);
  // A negative logo index, or one past the LED list, leaves the logo unpainted.
  const int logo = logoLedIndex_.load();
  if (logo >= 0 && static_cast<std::size_t>(logo) < leds.size()) {
    View().PaintControl({PageControl::kLogo}, leds[static_cast<std::size_t>(logo)]);
  }
}

}  // namespace skarvel

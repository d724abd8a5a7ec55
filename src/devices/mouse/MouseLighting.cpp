#include "devices/mouse/MouseLighting.h"

#include <algorithm>

namespace skarvel {

namespace {

uint8_t TableAt(const std::array<uint8_t, 5>& table, uint8_t speed) {
  return table[speed < table.size() ? speed : table.size() - 1];
}

uint8_t MouseWaveAt(std::size_t index) {
  return MouseWaveCurve[index < MouseWaveCurve.size() ? index : MouseWaveCurve.size() - 1];
}

uint8_t Scaled(int brightness, int level) {
  return static_cast<uint8_t>(brightness * level / 256);
}

}  // namespace

int MouseEffectInterval(uint8_t effect, uint8_t speed) {
  switch (effect) {
    case MouseEffect::kStatic:
    case MouseEffect::kOff:
      return 0;
    case MouseEffect::kRipple:
      return TableAt(kMouseRippleTicks, speed);
    case MouseEffect::kWave:
    case MouseEffect::kSpectrum:
    case MouseEffect::kSpectrumBreath:
    case MouseEffect::kBlink:
    case MouseEffect::kReactive:
    case MouseEffect::kCycleBreath:
    case MouseEffect::kCycleBlink:
      return TableAt(kMouseEffectTicks, speed);
    default:
      return 1;
  }
}

std::array<LedColour, kMouseLedGroupCount> MouseWaveGroupColours(const LightInfoRecord& light,
                                                                 LightAnimation& state) {
  std::array<LedColour, kMouseLedGroupCount> groups{};
  const uint8_t brightness = BrightnessOf(light.Light);
  if (light.MultiColor) {
    state.step = StepAdvance(light.Fx, static_cast<int>(ColourWheel.size()), state.step, 1);
    // The wheel position walks in 8 bits, as the positions of the groups do.
    uint8_t b = static_cast<uint8_t>(state.step + 65) >= 64 ? static_cast<uint8_t>(state.step + 1)
                                                            : static_cast<uint8_t>(state.step + 65);
    for (LedColour& group : groups) {
      const Rgb c = WheelAt(b);
      group = LedColour{c.red, c.green, c.blue, brightness};
      b = (b < 185 || b > 248) ? static_cast<uint8_t>(b + 7) : static_cast<uint8_t>(b + 71);
    }
    return groups;
  }
  state.step = StepAdvance(light.Fx, static_cast<int>(MouseWaveCurve.size()), state.step, 1);
  const uint8_t next = static_cast<uint8_t>(state.step + 1);
  uint8_t c = next < MouseWaveCurve.size() ? next : static_cast<uint8_t>(state.step - 95);
  for (LedColour& group : groups) {
    group = LedColour{light.Red, light.Green, light.Blue, Scaled(brightness, MouseWaveAt(c))};
    c = (c < 89 || c > 248) ? static_cast<uint8_t>(c + 7) : static_cast<uint8_t>(c - 89);
  }
  return groups;
}

std::vector<LedColour> MouseGroupsToLeds(std::span<const LedColour, kMouseLedGroupCount> groups,
                                         std::size_t ledCount) {
  std::vector<LedColour> leds(ledCount);
  for (std::size_t g = 0; g < kMouseLedGroupCount; ++g) {
    for (int8_t led : kMouseLedGroups[g]) {
      if (led >= 0 && static_cast<std::size_t>(led) < ledCount) {
        leds[static_cast<std::size_t>(led)] = groups[g];
      }
    }
  }
  return leds;
}

LedColour MouseReactiveStep(const LightInfoRecord& light, MouseReactiveLed& led) {
  if (led.state == MouseReactiveLed::kRising) {
    led.level = static_cast<uint8_t>(std::min(255, led.level + kMouseReactiveDelta));
    if (led.level == 255) led.state = MouseReactiveLed::kFalling;
  } else if (led.state == MouseReactiveLed::kFalling) {
    led.level = static_cast<uint8_t>(std::max(0, led.level - kMouseReactiveDelta));
    if (led.level == 0) led.state = MouseReactiveLed::kIdle;
  }
  const Rgb colour =
      light.MultiColor ? WheelAt(led.colourIndex) : Rgb{light.Red, light.Green, light.Blue};
  return LedColour{colour.red, colour.green, colour.blue,
                   Scaled(BrightnessOf(light.Light), led.level)};
}

LightInfoRecord MouseRecordOfStep(const LedEffectStep& step) {
  LightInfoRecord light;
  light.SelectItem = step.LEDREGMode;
  light.Light = step.LEDBrightness;
  light.Speed = step.LEDSpeed;
  light.Fx = step.LEDDirection;
  light.MultiColor = step.LEDMultiColor != 0 ? 1 : 0;
  light.Red = step.red;
  light.Green = step.green;
  light.Blue = step.blue;
  return light;
}

int64_t MouseEffectFilePlayer::StepTicks(const LedEffectStep& step) {
  // Time is in milliseconds; a tick is 15.625 ms (64 to the second).
  const int64_t time = std::max<int32_t>(step.Time, 0);
  const int64_t ticks = std::max<int64_t>(1, (time * 64 + 999) / 1000);
  return ticks * std::max<int32_t>(step.Cyle, 1);
}

void MouseEffectFilePlayer::Reset() {
  index_ = 0;
  elapsed_ = 0;
  started_ = false;
}

bool MouseEffectFilePlayer::Tick(std::span<const LedEffectStep> steps, LightInfoRecord& light,
                                 bool& startsStep) {
  startsStep = false;
  if (steps.empty()) return false;
  if (index_ >= steps.size()) Reset();
  if (started_ && elapsed_ >= StepTicks(steps[index_])) {
    index_ = (index_ + 1) % steps.size();
    elapsed_ = 0;
    started_ = false;
  }
  const LedEffectStep& step = steps[index_];
  light = MouseRecordOfStep(step);
  if (light.SelectItem > MouseEffect::kOff) light.SelectItem = MouseEffect::kOff;
  if (!started_) {
    started_ = true;
    startsStep = true;
  }
  const int interval = MouseEffectInterval(light.SelectItem, light.Speed);
  const bool due = startsStep || (interval > 0 && elapsed_ % interval == 0);
  ++elapsed_;
  return due;
}

}  // namespace skarvel

/*
 * Computes the mouse's lighting preview without keeping any state of its own. It gives each
 * effect's step interval from the speed tables, the colours of the seven groups for one wave step,
 * and the spread of those group colours onto the picture's LEDs. MouseWaveGroupColours advances
 * the caller's LightAnimation step, and the device passes its result through MouseGroupsToLeds.
 * MouseFileStepInterval clamps a file step's effect to kOff before asking MouseEffectInterval.
 */
#include "devices/mouse/MouseLighting.h"

namespace skarvel {

namespace {

// A speed past the table's end reads its last entry: speed 7 gives index 4, which is 1 tick in
// kMouseEffectTicks.
uint8_t TableAt(const std::array<uint8_t, 5>& table, uint8_t speed) {
  return table[speed < table.size() ? speed : table.size() - 1];
}

// Scales brightness by a level out of 256: brightness 200 at level 128 gives 100.
uint8_t Scaled(int brightness, int level) {
  return static_cast<uint8_t>(brightness * level / 256);
}

}  // namespace

// Any index not listed, which means a light effect file mode, gives 1 so that it steps on every
// tick.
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
    // The first group starts at step + 1, unless step + 65 wraps below 64 in 8 bits; then it
    // starts at that wrapped value (step 200 gives 9).
    for (LedColour& group : groups) {
      const Rgb c = WheelAt(b);
      group = LedColour{c.red, c.green, c.blue, brightness};
      // Each next group sits 7 wheel positions further on, except from 185 to 248, where adding 71
      // wraps the 8-bit position (190 becomes 5).
      b = (b < 185 || b > 248) ? static_cast<uint8_t>(b + 7) : static_cast<uint8_t>(b + 71);
    }
    return groups;
  }
  state.step = StepAdvance(light.Fx, static_cast<int>(WaveCurve.size()), state.step, 1);
  const uint8_t next = static_cast<uint8_t>(state.step + 1);
  // The first group reads the curve at step + 1 while that lies inside it; otherwise it reads at
  // step - 95, in 8 bits.
  uint8_t c = next < WaveCurve.size() ? next : static_cast<uint8_t>(state.step - 95);
  for (LedColour& group : groups) {
    // In single-colour mode the colour stays fixed and only the brightness follows the curve.
    group = LedColour{light.Red, light.Green, light.Blue, Scaled(brightness, WaveAt(c))};
    // Each next group is 7 positions further on, except from 89 to 248, where it goes back 89 (100
    // becomes 11).
    c = (c < 89 || c > 248) ? static_cast<uint8_t>(c + 7) : static_cast<uint8_t>(c - 89);
  }
  return groups;
}

std::vector<LedColour> MouseGroupsToLeds(std::span<const LedColour, kMouseLedGroupCount> groups,
                                         std::size_t ledCount) {
  // An LED that belongs to no group keeps a default LedColour.
  std::vector<LedColour> leds(ledCount);
  for (std::size_t g = 0; g < kMouseLedGroupCount; ++g) {
    // The -1 entries only pad the two-LED groups, and the led >= 0 test skips them.
    for (int8_t led : kMouseLedGroups[g]) {
      if (led >= 0 && static_cast<std::size_t>(led) < ledCount) {
        leds[static_cast<std::size_t>(led)] = groups[g];
      }
    }
  }
  return leds;
}

int MouseFileStepInterval(LightInfoRecord& light) {
  // Changes the caller's record: a file step whose mode lies beyond the effects becomes kOff, so
  // it draws dark and gets interval 0.
  if (light.SelectItem > MouseEffect::kOff) light.SelectItem = MouseEffect::kOff;
  return MouseEffectInterval(light.SelectItem, light.Speed);
}

}  // namespace skarvel

#include "devices/keyboard/KeyboardLighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "devices/EffectFilePlayer.h"
#include "devices/keyboard/KeyboardProfileBlock.h"

namespace skarvel {

namespace {

using Leds = std::span<LedColour>;

constexpr int kWheelSize = static_cast<int>(ColourWheel.size());
// The single-colour waves run over WaveCurve.
constexpr int kCurveSize = static_cast<int>(WaveCurve.size());
constexpr int kTicksPerSecond = 64;  // one lighting tick is 1/64 s

LedColour Lit(const Rgb& colour, int brightness) {
  return LedColour{colour.red, colour.green, colour.blue,
                   static_cast<uint8_t>(std::clamp(brightness, 0, 255))};
}

Rgb RecordColour(const LightInfoRecord& light) {
  return Rgb{light.Red, light.Green, light.Blue};
}

int Brightness(const LightInfoRecord& light) {
  return BrightnessOf(light.Light);
}

uint32_t NextRandom(uint32_t& state) {
  // xorshift32: cheap, and a fixed seed keeps the preview reproducible in tests.
  uint32_t x = state != 0 ? state : 0x2545F491u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return x;
}

int RandomBelow(uint32_t& state, int bound) {
  return bound > 0 ? static_cast<int>(NextRandom(state) % static_cast<uint32_t>(bound)) : 0;
}

void FillAll(Leds leds, const LedColour& colour) {
  std::fill(leds.begin(), leds.end(), colour);
}

void PaintLed(Leds leds, uint8_t led, const LedColour& colour) {
  if (led < leds.size()) leds[led] = colour;
}

// The wheel position of the first group of a multi-colour wave, and of the first group of a
// single-colour wave on the wave curve, for an animation position (both 8-bit rules, so that the
// one position outside the range, 255, also lands on the first entry).
int FirstWheelIndex(uint8_t step) {
  const auto shifted = static_cast<uint8_t>(step + 65);
  return static_cast<uint8_t>(shifted >= 64 ? step + 1 : step + 65);
}
int FirstCurveIndex(uint8_t step) {
  const auto next = static_cast<uint8_t>(step + 1);
  return next < kCurveSize ? next : static_cast<uint8_t>(step - 95);
}

// One step of a wave across `groups` groups: with multi-colour successive wheel colours
// `wheelDelta` apart, else the record's colour on the wave curve, `curveDelta` apart.
template <typename Paint>
void WaveAcross(const LightInfoRecord& light, LightAnimation& anim, std::size_t groups,
                int wheelDelta, int curveDelta, Paint paint) {
  const int b = Brightness(light);
  if (light.MultiColor != 0) {
    anim.step = StepAdvance(light.Fx, kWheelSize, anim.step, 1);
    int w = FirstWheelIndex(anim.step) % kWheelSize;
    for (std::size_t g = 0; g < groups; ++g) {
      paint(g, Lit(WheelAt(static_cast<std::size_t>(w)), b));
      w = (w + wheelDelta) % kWheelSize;
    }
  } else {
    anim.step = StepAdvance(light.Fx, kCurveSize, anim.step, 1);
    int c = FirstCurveIndex(anim.step) % kCurveSize;
    for (std::size_t g = 0; g < groups; ++g) {
      paint(g, Lit(RecordColour(light), b * WaveCurve[static_cast<std::size_t>(c)] / 256));
      c = (c + curveDelta) % kCurveSize;
    }
  }
}

void PaintColumn(Leds leds, std::size_t column, const LedColour& colour) {
  for (uint8_t led : KeyboardColumns[column]) PaintLed(leds, led, colour);
}

void PaintRow(Leds leds, std::size_t row, const LedColour& colour) {
  for (uint8_t led : KeyboardRows[row]) PaintLed(leds, led, colour);
}

void DecayGlow(std::span<uint8_t> glow, int variant) {
  const std::size_t n = std::min(glow.size(), kKeyboardLedCount);
  for (std::size_t i = 0; i < n; ++i) glow[i] = GlowDecay(glow[i], variant);
}

void GlowColumn(std::span<uint8_t> glow, std::size_t column) {
  for (uint8_t led : KeyboardColumns[column]) {
    if (led < glow.size()) glow[led] = 255;
  }
}

// Every key by its glow: `colourOf` gives its colour, the glow its share of the brightness.
template <typename ColourOf>
void PaintByGlow(Leds leds, std::span<const uint8_t> glow, int brightness, ColourOf colourOf) {
  const std::size_t n = std::min({leds.size(), glow.size(), kKeyboardLedCount});
  for (std::size_t i = 0; i < n; ++i) leds[i] = Lit(colourOf(i), brightness * glow[i] / 256);
}

Rgb ColumnHue(const LightInfoRecord& light, std::size_t led, int offset) {
  if (light.MultiColor == 0) return RecordColour(light);
  const int column = KeyboardPlaces[led].column;
  return WheelAt(static_cast<std::size_t>((offset + column * 8) % kWheelSize));
}

// ---- the steps ----

// Reactive (7) and afterglow (25): a pressed key rises by 15 per step to full, a released one
// falls by 5. The reactive key stays lit while it is held; the afterglow key starts fading as soon
// as it is full.
void StepKeyReactions(int effect, const LightInfoRecord& light, KeyboardAnimation& state,
                      Leds leds) {
  const int b = Brightness(light);
  for (std::size_t i = 0; i < kKeyboardLedCount && i < leds.size(); ++i) {
    uint8_t& level = state.keyLevel[i];
    uint8_t& keyState = state.keyState[i];
    if (keyState == kKeyboardKeyPressed) {
      level = static_cast<uint8_t>(std::min(255, level + 15));
      if (level == 255 && effect == KeyboardEffect::kAfterglow) keyState = kKeyboardKeyReleased;
    } else if (keyState == kKeyboardKeyReleased) {
      level = static_cast<uint8_t>(std::max(0, level - 5));
      if (level == 0) keyState = 0;
    }
    const Rgb colour = light.MultiColor != 0 ? WheelAt(state.keyHue[i]) : RecordColour(light);
    leds[i] = Lit(colour, b * level / 256);
  }
}

// Ripple (8): marks on the ring (one per column) travel across the keyboard in the direction Fx
// and light their column; every key fades behind them. A mark lives for one round; with none
// left a new one starts at the last pressed key's column (or the left edge).
void StepRipple(const LightInfoRecord& light, KeyboardAnimation& state, LightAnimation& anim,
                std::span<uint8_t> glow, std::span<uint8_t> ring, Leds leds) {
  anim.step = StepAdvance(light.Fx, kWheelSize, anim.step, 1);
  if (std::all_of(ring.begin(), ring.end(), [](uint8_t v) { return v == 0; }) && !ring.empty()) {
    const std::size_t start =
        state.lastKey >= 0 ? KeyboardPlaces[static_cast<std::size_t>(state.lastKey)].column : 0;
    ring[start % ring.size()] = static_cast<uint8_t>(ring.size());
  }
  RotateRingEntries(ring, light.Fx);
  DecayGlow(glow, KeyboardEffect::kRipple);
  for (std::size_t c = 0; c < ring.size() && c < kKeyboardColumns; ++c) {
    if (ring[c] == 0) continue;
    GlowColumn(glow, c);
    --ring[c];
  }
  PaintByGlow(leds, glow, Brightness(light), [&](std::size_t led) {
    if (light.MultiColor == 0) return RecordColour(light);
    const int column = KeyboardPlaces[led].column;
    return WheelAt(static_cast<std::size_t>((anim.step + column * 12) % kWheelSize));
  });
}

// Raindrop (9): each ring place holds the row a drop has reached in its column (1 the top row);
// drops start in random columns and fall one row per step, and the keys they pass fade.
void StepRaindrop(const LightInfoRecord& light, KeyboardAnimation& state, LightAnimation& anim,
                  std::span<uint8_t> glow, std::span<uint8_t> ring, Leds leds) {
  anim.step = StepAdvance(1, kWheelSize, anim.step, 1);
  DecayGlow(glow, KeyboardEffect::kRaindrop);
  if (!ring.empty() && state.tick % 2 == 0) {
    const auto column = static_cast<std::size_t>(RandomBelow(state.random, kKeyboardColumns));
    if (column < ring.size() && ring[column] == 0) ring[column] = 1;
  }
  for (std::size_t c = 0; c < ring.size() && c < kKeyboardColumns; ++c) {
    if (ring[c] == 0) continue;
    if (ring[c] > kKeyboardRowCount) ring[c] = 1;  // left by another effect: a new drop
    const uint8_t led = KeyboardColumns[c][ring[c] - 1u];
    if (led < glow.size()) glow[led] = 255;
    ring[c] = ring[c] >= kKeyboardRowCount ? 0 : static_cast<uint8_t>(ring[c] + 1);
  }
  PaintByGlow(leds, glow, Brightness(light),
              [&](std::size_t led) { return ColumnHue(light, led, anim.step); });
}

// Starlight (10): six random keys light up fully each step in random wheel colours (or the
// record's colour), and every key fades.
void StepStarlight(const LightInfoRecord& light, KeyboardAnimation& state, std::span<uint8_t> glow,
                   Leds leds) {
  DecayGlow(glow, KeyboardEffect::kStarlight);
  for (int i = 0; i < 6; ++i) {
    const auto led = static_cast<std::size_t>(RandomBelow(state.random, kKeyboardLedCount));
    if (led < glow.size()) glow[led] = 255;
    state.keyHue[led] = static_cast<uint8_t>(RandomBelow(state.random, kWheelSize));
  }
  PaintByGlow(leds, glow, Brightness(light), [&](std::size_t led) {
    return light.MultiColor != 0 ? WheelAt(state.keyHue[led]) : RecordColour(light);
  });
}

// Aurora (11): slowly drifting hues across the keyboard, each column breathing a little.
void StepAurora(const LightInfoRecord& light, LightAnimation& anim, Leds leds) {
  anim.step = StepAdvance(1, kWheelSize, anim.step, 1);
  const int b = Brightness(light);
  for (std::size_t led = 0; led < kKeyboardLedCount && led < leds.size(); ++led) {
    const KeyboardLedPlace p = KeyboardPlaces[led];
    const int hue = (anim.step + p.column * 4 + p.row * 10) % kWheelSize;
    const int swell =
        128 + BreathAt(static_cast<std::size_t>((anim.step * 2 + p.column * 6) % 128)) / 2;
    leds[led] = Lit(WheelAt(static_cast<std::size_t>(hue)), b * swell / 256);
  }
}

// Waterfall (12): bands of colour running over the rows, up for Fx 1 and down for Fx 0.
void StepWaterfall(const LightInfoRecord& light, LightAnimation& anim, Leds leds) {
  anim.step = StepAdvance(light.Fx, kWheelSize, anim.step, 1);
  const int b = Brightness(light);
  for (std::size_t r = 0; r < kKeyboardRowCount; ++r) {
    const auto hue = static_cast<std::size_t>((anim.step + static_cast<int>(r) * 24) % kWheelSize);
    PaintRow(leds, r, Lit(WheelAt(hue), b));
  }
}

// Snake (13): a snake of ten keys runs along the rows, turning at each end.
void StepSnake(const LightInfoRecord& light, LightAnimation& anim, Leds leds) {
  constexpr int kLength = 10;
  constexpr int kPath = static_cast<int>(kKeyboardLedCount);
  anim.step = StepAdvance(1, kPath, anim.step, 1);
  FillAll(leds, kLedOff);
  const int b = Brightness(light);
  for (int k = 0; k < kLength; ++k) {
    const int at = (anim.step - k + kPath) % kPath;
    const Rgb colour =
        light.MultiColor != 0
            ? WheelAt(static_cast<std::size_t>((anim.colourIndex + k * 12) % kWheelSize))
            : RecordColour(light);
    PaintLed(leds, KeyboardSerpentine[static_cast<std::size_t>(at)],
             Lit(colour, b * (kLength - k) / kLength));
  }
  if (anim.step == 0) anim.colourIndex = static_cast<uint8_t>((anim.colourIndex + 16) % kWheelSize);
}

// Fireworks (14): bursts from random keys (or the pressed one) grow ring by ring and fade.
void StepFireworks(const LightInfoRecord& light, KeyboardAnimation& state, std::span<uint8_t> glow,
                   Leds leds) {
  constexpr uint8_t kLastRadius = 5;
  DecayGlow(glow, 0);
  const bool launch = state.pressPending || state.tick % 8 == 0;
  if (launch) {
    for (auto& burst : state.bursts) {
      if (burst.active) continue;
      const int led = state.pressPending && state.lastKey >= 0
                          ? state.lastKey
                          : RandomBelow(state.random, kKeyboardLedCount);
      const KeyboardLedPlace p = KeyboardPlaces[static_cast<std::size_t>(led)];
      burst = {true, p.column, p.row, 0,
               static_cast<uint8_t>(RandomBelow(state.random, kWheelSize))};
      break;
    }
    state.pressPending = false;
  }
  for (auto& burst : state.bursts) {
    if (!burst.active) continue;
    for (std::size_t led = 0; led < kKeyboardLedCount && led < glow.size(); ++led) {
      const KeyboardLedPlace p = KeyboardPlaces[led];
      const int distance = std::max(std::abs(p.column - burst.column), std::abs(p.row - burst.row));
      if (distance == burst.radius) {
        glow[led] = 255;
        state.keyHue[led] = burst.hue;
      }
    }
    if (++burst.radius > kLastRadius) burst.active = false;
  }
  PaintByGlow(leds, glow, Brightness(light), [&](std::size_t led) {
    return light.MultiColor != 0 ? WheelAt(state.keyHue[led]) : RecordColour(light);
  });
}

// Scan (15): a bar sweeps from the left edge to the right and back, leaving a fading trail.
void StepScan(const LightInfoRecord& light, LightAnimation& anim, std::span<uint8_t> glow,
              Leds leds) {
  constexpr int kTurn = static_cast<int>(kKeyboardColumns) - 1;
  anim.step = StepAdvance(1, 2 * kTurn, anim.step, 1);
  const int column = anim.step <= kTurn ? anim.step : 2 * kTurn - anim.step;
  DecayGlow(glow, 0);
  GlowColumn(glow, static_cast<std::size_t>(column));
  PaintByGlow(leds, glow, Brightness(light),
              [&](std::size_t led) { return ColumnHue(light, led, 0); });
}

// Heartbeat (16): two beats, a rest, and again; the wheel colour moves on with every heartbeat.
void StepHeartbeat(const LightInfoRecord& light, LightAnimation& anim, Leds leds) {
  constexpr std::array<uint8_t, 6> kBeat = {140, 255, 190, 120, 60, 15};
  constexpr int kCycle = 40;
  constexpr int kSecondBeat = 8;
  anim.step = StepAdvance(1, kCycle, anim.step, 1);
  if (anim.step == 0) anim.colourIndex = static_cast<uint8_t>((anim.colourIndex + 16) % kWheelSize);
  const int t = anim.step;
  int level = 0;
  if (t < static_cast<int>(kBeat.size())) level = kBeat[static_cast<std::size_t>(t)];
  if (t >= kSecondBeat && t < kSecondBeat + static_cast<int>(kBeat.size())) {
    level = kBeat[static_cast<std::size_t>(t - kSecondBeat)] * 3 / 4;
  }
  const Rgb colour = light.MultiColor != 0 ? WheelAt(anim.colourIndex) : RecordColour(light);
  FillAll(leds, Lit(colour, Brightness(light) * level / 256));
}

// Game (17): the keys of the chosen key set light red, the rest a dim white.
constexpr std::array<uint8_t, 4> kGameWasd = {44, 64, 65, 66};
constexpr std::array<uint8_t, 4> kGameArrows = {96, 113, 114, 115};
constexpr std::array<uint8_t, 15> kGameShooter = {22, 23, 24, 25, 43, 44,  45, 46,
                                                  64, 65, 66, 67, 84, 105, 108};
constexpr std::array<uint8_t, 8> kGameBoth = {44, 64, 65, 66, 96, 113, 114, 115};

std::span<const uint8_t> GameKeys(uint8_t set) {
  switch (set) {
    case 1:
      return kGameArrows;
    case 2:
      return kGameShooter;
    case 3:
      return kGameBoth;
    default:
      return kGameWasd;
  }
}
static_assert(kGameKeySets == 4);

void StepGame(const LightInfoRecord& light, Leds leds) {
  const int b = Brightness(light);
  FillAll(leds, Lit(PresetColours[2], b / 4));
  for (uint8_t led : GameKeys(light.ZZCCLedMode)) PaintLed(leds, led, Lit(PresetColours[3], b));
}

// Converge (18): bands of colour run from both edges to the middle (Fx 1) or outwards (Fx 0).
void StepConverge(const LightInfoRecord& light, LightAnimation& anim, Leds leds) {
  constexpr int kMiddle = static_cast<int>(kKeyboardColumns) / 2;
  anim.step = StepAdvance(light.Fx, kWheelSize, anim.step, 2);
  const int b = Brightness(light);
  for (std::size_t c = 0; c < kKeyboardColumns; ++c) {
    const int distance = std::abs(static_cast<int>(c) - kMiddle);
    const int hue = (anim.step + distance * 16) % kWheelSize;
    PaintColumn(leds, c, Lit(WheelAt(static_cast<std::size_t>(hue)), b));
  }
}

// Cross (22): a cross grows out of the last pressed key (or G) along its row and column.
void StepCross(const LightInfoRecord& light, KeyboardAnimation& state, LightAnimation& anim,
               std::span<uint8_t> glow, Leds leds) {
  constexpr int kReach = 12;
  constexpr int kDefaultCentre = 68;  // G
  if (state.pressPending) {
    anim.step = 0;
    state.pressPending = false;
  } else {
    anim.step = StepAdvance(1, kReach, anim.step, 1);
  }
  const KeyboardLedPlace centre =
      KeyboardPlaces[static_cast<std::size_t>(state.lastKey >= 0 ? state.lastKey : kDefaultCentre)];
  DecayGlow(glow, 0);
  for (std::size_t led = 0; led < kKeyboardLedCount && led < glow.size(); ++led) {
    const KeyboardLedPlace p = KeyboardPlaces[led];
    const bool onRow = p.row == centre.row && std::abs(p.column - centre.column) == anim.step;
    const bool onColumn = p.column == centre.column && std::abs(p.row - centre.row) == anim.step;
    if (onRow || onColumn) glow[led] = 255;
  }
  PaintByGlow(leds, glow, Brightness(light), [&](std::size_t) {
    return light.MultiColor != 0 ? WheelAt(static_cast<std::size_t>(anim.step * 16 % kWheelSize))
                                 : RecordColour(light);
  });
}

// Rotate (24): the colour wheel turns around the middle of the keyboard, clockwise for Fx 1. The
// angle of each key is worked out once.
const std::array<uint8_t, kKeyboardLedCount>& KeyAngles() {
  static const std::array<uint8_t, kKeyboardLedCount> angles = [] {
    std::array<uint8_t, kKeyboardLedCount> a{};
    const double cx = (kKeyboardColumns - 1) / 2.0;
    const double cy = (kKeyboardRowCount - 1) / 2.0;
    for (std::size_t led = 0; led < kKeyboardLedCount; ++led) {
      const KeyboardLedPlace p = KeyboardPlaces[led];
      // Rows are about three times as far apart as the spread of the columns makes them look.
      const double angle = std::atan2((p.row - cy) * 3.0, p.column - cx);
      const double turn = (angle + std::numbers::pi) / (2 * std::numbers::pi);
      a[led] = static_cast<uint8_t>(static_cast<int>(turn * kWheelSize) % kWheelSize);
    }
    return a;
  }();
  return angles;
}

void StepRotate(const LightInfoRecord& light, LightAnimation& anim, Leds leds) {
  anim.step = StepAdvance(light.Fx != 0 ? 0 : 1, kWheelSize, anim.step, 2);
  const int b = Brightness(light);
  const auto& angles = KeyAngles();
  for (std::size_t led = 0; led < kKeyboardLedCount && led < leds.size(); ++led) {
    const int position = (angles[led] + anim.step) % kWheelSize;
    if (light.MultiColor != 0) {
      leds[led] = Lit(WheelAt(static_cast<std::size_t>(position)), b);
    } else {
      // A beam of the record's colour: the wave curve spread once around the circle.
      const auto c = static_cast<std::size_t>(position * kCurveSize / kWheelSize);
      leds[led] = Lit(RecordColour(light), b * WaveCurve[c] / 256);
    }
  }
}

// Music (29). In the bar mode each column shows a bar of its music level from the bottom row up
// in the foreground colour over the background; the other modes light the whole keyboard by the
// mean level. Lit keys fade with the music fade.
void StepMusic(const KeyboardLightInput& input, LightAnimation& anim, std::span<uint8_t> glow,
               Leds leds) {
  const LightInfoRecord& light = input.light;
  const AudioLightInfoRecord& audio = input.audio;
  anim.step = StepAdvance(1, kWheelSize, anim.step, 1);
  DecayGlow(glow, KeyboardEffect::kMusic);
  if (audio.AudioMode == kAudioModeBars) {
    for (std::size_t c = 0; c < kKeyboardColumns; ++c) {
      const int32_t level = input.levels[c * kMusicLevelCount / kKeyboardColumns];
      const int rows = MusicBarRows(MusicBarHeight(level));
      for (int r = 0; r < rows; ++r) {
        const uint8_t led = KeyboardColumns[c][kKeyboardRowCount - 1 - static_cast<std::size_t>(r)];
        if (led < glow.size()) glow[led] = 255;
      }
    }
  } else {
    int64_t sum = 0;
    for (int32_t level : input.levels) sum += std::max(0, level);
    const int rows = MusicBarRows(
        MusicBarHeight(static_cast<int32_t>(sum / static_cast<int64_t>(kMusicLevelCount))));
    const auto lift = static_cast<uint8_t>(rows * 255 / static_cast<int>(kKeyboardRowCount));
    for (std::size_t led = 0; led < kKeyboardLedCount && led < glow.size(); ++led) {
      glow[led] = std::max(glow[led], lift);
    }
  }
  const int b = Brightness(light);
  const Rgb background{audio.BkColorR, audio.BkColorG, audio.BkColorB};
  const bool coloured = AudioModeTakesColours(audio.AudioMode);
  for (std::size_t led = 0; led < kKeyboardLedCount && led < leds.size(); ++led) {
    Rgb foreground{audio.FgColorR, audio.FgColorG, audio.FgColorB};
    if (!coloured || audio.SevenColorFlags != 0) {
      foreground = WheelAt(static_cast<std::size_t>(
          (KeyboardPlaces[led].column * 8 + (coloured ? 0 : anim.step)) % kWheelSize));
    }
    const uint8_t g = led < glow.size() ? glow[led] : 0;
    if (g != 0 || !coloured) {
      leds[led] = Lit(foreground, b * g / 256);
    } else {
      leds[led] = Lit(background, b);
    }
  }
}

// Colour data (30): every key in the colour the audio capture program last sent.
void StepColourData(const KeyboardLightInput& input, Leds leds) {
  const Rgb colour{static_cast<uint8_t>(input.colourData[0] & 0xFF),
                   static_cast<uint8_t>(input.colourData[1] & 0xFF),
                   static_cast<uint8_t>(input.colourData[2] & 0xFF)};
  FillAll(leds, Lit(colour, BrightnessOf(input.colourDataLight)));
}

// The blink effects toggle on the keyboard's own speed table.
bool KeyboardBlinkDue(const LightInfoRecord& light, const LightAnimation& anim,
                      std::chrono::steady_clock::time_point now) {
  return now - anim.lastToggle >= KeyboardSpeedTicksOf(light.Speed) * kBlinkUnit;
}

LedColour KeyboardBlinkColour(const LightInfoRecord& light, LightAnimation& anim,
                              std::chrono::steady_clock::time_point now, bool cycle) {
  if (KeyboardBlinkDue(light, anim, now)) {
    anim.blinkOn = !anim.blinkOn;
    anim.lastToggle = now;
    const int count = cycle ? static_cast<int>(PresetColours.size()) : kWheelSize;
    const int next = anim.step + (cycle ? 1 : 16);
    anim.step = static_cast<uint8_t>(next >= count ? 0 : next);
  }
  if (!anim.blinkOn) return kLedOff;
  if (cycle) return Lit(PresetAt(anim.step), Brightness(light));
  const Rgb colour = light.MultiColor != 0 ? WheelAt(anim.step) : RecordColour(light);
  return Lit(colour, Brightness(light));
}

void StepEffect(int effect, const KeyboardLightInput& input, KeyboardAnimation& state,
                LightAnimation& anim, std::span<uint8_t> glow, std::span<uint8_t> ring, Leds leds,
                bool fromFile);

// The light effect file: each of its steps runs its own effect for Time milliseconds, Cyle times
// over, then the next step; after the last the first again. A step whose mode is itself played
// from a file, or rendered by the computer, shows its colour still.
void StepEffectFile(const KeyboardLightInput& input, KeyboardAnimation& state,
                    std::span<uint8_t> glow, std::span<uint8_t> ring, Leds leds) {
  if (input.fileSteps.empty()) {
    FillAll(leds, kLedOff);
    return;
  }
  if (state.fileIndex >= input.fileSteps.size()) state.fileIndex = 0;
  const LedEffectStep& step = input.fileSteps[state.fileIndex];
  KeyboardLightInput sub = input;
  sub.light = RecordOfStep(step);
  sub.light.SelectItem = KeyboardEffectIndex(step.LEDREGMode, input.modeCodes);
  int effect = sub.light.SelectItem;
  if (KeyboardPlaysEffectFile(effect) || effect == KeyboardEffect::kMusic ||
      effect == KeyboardEffect::kColourData || effect == KeyboardEffect::kCustom) {
    effect = KeyboardEffect::kStatic;
  }
  StepEffect(effect, sub, state, state.fileAnimation, glow, ring, leds, true);

  const int64_t time = std::clamp<int64_t>(step.Time, 0, 3'600'000);
  const auto duration = static_cast<uint32_t>(std::max<int64_t>(1, time * kTicksPerSecond / 1000));
  const auto cycles = static_cast<uint32_t>(std::clamp<int32_t>(step.Cyle, 1, 1'000'000));
  if (++state.fileTicks < duration) return;
  state.fileTicks = 0;
  if (++state.fileCycles < cycles) return;
  state.fileCycles = 0;
  state.fileIndex = (state.fileIndex + 1) % input.fileSteps.size();
  state.fileAnimation = LightAnimation{};
}

void StepEffect(int effect, const KeyboardLightInput& input, KeyboardAnimation& state,
                LightAnimation& anim, std::span<uint8_t> glow, std::span<uint8_t> ring, Leds leds,
                bool fromFile) {
  const LightInfoRecord& light = input.light;
  using namespace KeyboardEffect;
  switch (effect) {
    case kWave:
      WaveAcross(light, anim, kKeyboardColumns, 7, 7,
                 [&](std::size_t c, const LedColour& colour) { PaintColumn(leds, c, colour); });
      break;
    case kFlow:
      WaveAcross(light, anim, kKeyboardColumns, 2, 7,
                 [&](std::size_t c, const LedColour& colour) { PaintColumn(leds, c, colour); });
      break;
    case kSwirl:
      WaveAcross(light, anim, kKeyboardLedCount, 5, 5, [&](std::size_t i, const LedColour& colour) {
        PaintLed(leds, KeyboardOrder[i], colour);
      });
      break;
    case kVerticalWave:
      WaveAcross(light, anim, kKeyboardRowCount, 32, 16,
                 [&](std::size_t r, const LedColour& colour) { PaintRow(leds, r, colour); });
      break;
    case kSpectrum:
      FillAll(leds, SpectrumColour(light, anim));
      break;
    case kBreath:
      FillAll(leds, SpectrumBreathColour(light, anim));
      break;
    case kCycleBreath:
      FillAll(leds, CycleBreathColour(light, anim));
      break;
    case kStatic:
      FillAll(leds, StaticColour(light));
      break;
    case kBlink:
      FillAll(leds, KeyboardBlinkColour(light, anim, input.now, false));
      break;
    case kCycleBlink:
      FillAll(leds, KeyboardBlinkColour(light, anim, input.now, true));
      break;
    case kOff:
      FillAll(leds, kLedOff);
      break;
    case kReactive:
    case kAfterglow:
      StepKeyReactions(effect, light, state, leds);
      break;
    case kRipple:
      StepRipple(light, state, anim, glow, ring, leds);
      break;
    case kRaindrop:
      StepRaindrop(light, state, anim, glow, ring, leds);
      break;
    case kStarlight:
      StepStarlight(light, state, glow, leds);
      break;
    case kAurora:
      StepAurora(light, anim, leds);
      break;
    case kWaterfall:
      StepWaterfall(light, anim, leds);
      break;
    case kSnake:
      StepSnake(light, anim, leds);
      break;
    case kFireworks:
      StepFireworks(light, state, glow, leds);
      break;
    case kScan:
      StepScan(light, anim, glow, leds);
      break;
    case kHeartbeat:
      StepHeartbeat(light, anim, leds);
      break;
    case kGame:
      StepGame(light, leds);
      break;
    case kConverge:
      StepConverge(light, anim, leds);
      break;
    case kCustom:
      break;  // the per-key colours of the custom group stay as they are
    case kCross:
      StepCross(light, state, anim, glow, leds);
      break;
    case kRotate:
      StepRotate(light, anim, leds);
      break;
    case kMusic:
      StepMusic(input, anim, glow, leds);
      break;
    case kColourData:
      StepColourData(input, leds);
      break;
    default:
      if (fromFile) {
        FillAll(leds, StaticColour(light));
      } else {
        StepEffectFile(input, state, glow, ring, leds);
      }
      break;
  }
}

}  // namespace

bool KeyboardPlaysEffectFile(int effect) {
  return effect <= 0 || effect == 19 || effect > KeyboardEffect::kColourData;
}

int KeyboardEffectInterval(int effect, uint8_t speed) {
  using namespace KeyboardEffect;
  switch (effect) {
    case kStatic:
    case kGame:
    case kCustom:
    case kOff:
      return 0;
    case kMusic:
      return 1;
    case kHeartbeat:
    case kConverge:
      return speed >= KeyboardSpeedTicks.size() - 1 ? 1 : kSlowEffectTicks;
    default:
      break;
  }
  if (KeyboardPlaysEffectFile(effect)) return 1;
  return KeyboardSpeedTicksOf(speed);
}

int MusicBarHeight(int32_t level) {
  if (level <= 0) return 0;
  const int64_t height = int64_t{level} * 600 / 2000;
  return height > 600 ? kBarFullHeight : static_cast<int>(height);
}

int MusicBarRows(int height) {
  if (height <= 0) return 0;
  const int rows =
      (height * static_cast<int>(kKeyboardRowCount) + kBarFullHeight - 1) / kBarFullHeight;
  return std::min(rows, static_cast<int>(kKeyboardRowCount));
}

void ResetKeyboardAnimation(KeyboardAnimation& state, LightAnimation& shared,
                            std::span<uint8_t> glow, std::span<uint8_t> ring) {
  const uint32_t random = state.random;
  state = KeyboardAnimation{};
  state.random = random;  // a new effect does not replay the same "random" pattern
  shared = LightAnimation{};
  std::fill(glow.begin(), glow.end(), uint8_t{0});
  std::fill(ring.begin(), ring.end(), uint8_t{0});
}

void KeyboardKeyReaction(int effect, KeyboardAnimation& state, std::span<uint8_t> ring, int key,
                         int action) {
  if (key < 0 || static_cast<std::size_t>(key) >= kKeyboardLedCount) return;
  const auto k = static_cast<std::size_t>(key);
  if (action == kKeyboardKeyPressed) {
    state.keyState[k] = kKeyboardKeyPressed;
    state.keyHue[k] = static_cast<uint8_t>(RandomBelow(state.random, kWheelSize));
    state.lastKey = key;
    state.pressPending = true;
    // The ring effects start a ripple, or a drop, in the pressed key's column.
    const std::size_t column = KeyboardPlaces[k].column;
    if (column < ring.size() && ring[column] == 0) {
      if (effect == KeyboardEffect::kRipple) ring[column] = static_cast<uint8_t>(ring.size());
      if (effect == KeyboardEffect::kRaindrop) ring[column] = 1;
    }
  } else if (action == kKeyboardKeyReleased) {
    if (state.keyState[k] != 0) state.keyState[k] = kKeyboardKeyReleased;
  }
}

void StepKeyboardEffect(int effect, const KeyboardLightInput& input, KeyboardAnimation& state,
                        LightAnimation& shared, std::span<uint8_t> glow, std::span<uint8_t> ring,
                        std::span<LedColour> leds) {
  StepEffect(effect, input, state, shared, glow, ring, leds, false);
  ++state.tick;
}

}  // namespace skarvel

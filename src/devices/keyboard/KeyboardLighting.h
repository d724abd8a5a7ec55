// The keyboard's light preview: which step each effect of the keyboard's mode list runs, how
// often, and the steps the keyboard has beyond the shared ones of SoftwareLighting.h (waves across
// the columns and rows of the key layout, per-key reactions to key presses, ripples and glows, the
// music bars and the colour data of the computer-rendered effects, and the steps of a light effect
// file).
//
// Everything here is pure: a step reads the light record and the inputs it is given, advances
// the animation state and fills one colour per LED (126, in the order of the logical keys). The
// keyboard device runs these steps on its lighting thread under its animation lock; the glow
// values (170) and the ring (23 places, one per layout column) are the device's shared reactive
// arrays.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/LedColour.h"
#include "devices/SoftwareLighting.h"
#include "devices/keyboard/KeyboardLayout.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

// The effects of the keyboard's mode list, by index.
namespace KeyboardEffect {
constexpr int kWave = 1;      // colour or brightness sweeping across the 23 columns
constexpr int kFlow = 2;      // the same, two wheel places per column
constexpr int kSwirl = 3;     // the same along the keys in spiral order
constexpr int kSpectrum = 4;  // shared steps (SoftwareLighting.h) ...
constexpr int kBreath = 5;
constexpr int kStatic = 6;
constexpr int kReactive = 7;       // pressed keys light up, released ones fade
constexpr int kRipple = 8;         // column bands travelling round the ring, fading behind
constexpr int kRaindrop = 9;       // drops falling down random columns
constexpr int kStarlight = 10;     // six random keys flash per step and fade
constexpr int kAurora = 11;        // drifting hues, each column swelling
constexpr int kWaterfall = 12;     // bands of colour running over the rows
constexpr int kSnake = 13;         // ten keys running along the rows
constexpr int kFireworks = 14;     // bursts growing from random (or pressed) keys
constexpr int kScan = 15;          // a bar sweeping left and right
constexpr int kHeartbeat = 16;     // two beats and a rest
constexpr int kGame = 17;          // the key set of ZZCCLedMode lit over dim white
constexpr int kConverge = 18;      // bands running to the middle or outwards
constexpr int kCustom = 20;        // the custom group's per-key colours, still
constexpr int kVerticalWave = 21;  // the wave over the six rows
constexpr int kCross = 22;         // a cross growing out of the last pressed key
constexpr int kBlink = 23;
constexpr int kRotate = 24;     // the wheel turning round the middle of the keyboard
constexpr int kAfterglow = 25;  // as reactive, but fading as soon as a key is full
constexpr int kCycleBreath = 26;
constexpr int kCycleBlink = 27;
constexpr int kOff = 28;
constexpr int kMusic = 29;       // music bars (computer-rendered, streamed)
constexpr int kColourData = 30;  // the audio capture program's colour (computer-rendered)
}  // namespace KeyboardEffect

// Lighting ticks between two steps, by the device's Speed (0 to 5; higher reads as 5). The
// keyboard's blink effects also toggle after this many times 200 ms.
inline constexpr std::array<uint8_t, 6> KeyboardSpeedTicks = {10, 8, 6, 4, 2, 1};
// Heartbeat and converge step every 3 ticks below the top speed, and every tick at it.
inline constexpr uint8_t kSlowEffectTicks = 3;
constexpr uint8_t KeyboardSpeedTicksOf(uint8_t speed) {
  return KeyboardSpeedTicks[speed < KeyboardSpeedTicks.size() ? speed
                                                              : KeyboardSpeedTicks.size() - 1];
}

// True for the effect numbers that have no step of their own: they play the steps of the light
// effect file of the profile's preset (0, 19, and everything above 30).
bool KeyboardPlaysEffectFile(int effect);

// Ticks between two steps of `effect` at device speed `speed`; 0 for an effect that does not
// change by itself (static, custom colours, the game keys, off): it is stepped once per change.
int KeyboardEffectInterval(int effect, uint8_t speed);

// The music levels the audio capture hands over, and the colour data of the colour-data effect.
inline constexpr std::size_t kMusicLevelCount = 25;
inline constexpr std::size_t kMusicLevelInputLimit = 500;
inline constexpr std::size_t kColourDataCount = 6;
// The audio mode whose levels become bars.
inline constexpr uint8_t kAudioModeBars = 2;
// Bars are drawn on a scale of this height; a level of 2000 fills 600.
inline constexpr int kBarFullHeight = 500;

// The bar height of one music level: level x 600 / 2000, and 500 when that exceeds 600. Negative
// levels give 0.
int MusicBarHeight(int32_t level);
// How many of the six rows a bar of that height lights, from the bottom.
int MusicBarRows(int height);

// The keys lit by the game effect for each of its key sets (ZZCCLedMode); a set the list does not
// have lights the first.
inline constexpr std::size_t kGameKeySets = 4;

// Press and release as the key notifications report them.
inline constexpr int kKeyboardKeyPressed = 1;
inline constexpr int kKeyboardKeyReleased = 2;

// What a step reads besides its own state.
struct KeyboardLightInput {
  // The device's light copy: the effect the keyboard runs and its parameters. The game effect
  // takes its key set (ZZCCLedMode) from here too.
  LightInfoRecord light;
  // Brightness level of the colour-data effect (the Light of the profile's light record).
  uint8_t colourDataLight = 0;
  AudioLightInfoRecord audio;
  std::array<int32_t, kMusicLevelCount> levels{};
  std::array<int32_t, kColourDataCount> colourData{};
  std::chrono::steady_clock::time_point now{};
  // The light effect file of the profile's preset, and the mode codes to read its modes with.
  std::span<const LedEffectStep> fileSteps;
  std::span<const int32_t> modeCodes;
};

// The keyboard's own animation state (the shared part is LightAnimation).
struct KeyboardAnimation {
  // Reactive and afterglow: per key 0 idle, 1 rising, 2 falling, its level and its colour.
  std::array<uint8_t, kKeyboardLedCount> keyState{};
  std::array<uint8_t, kKeyboardLedCount> keyLevel{};
  std::array<uint8_t, kKeyboardLedCount> keyHue{};
  // The last key pressed (-1 none): ripples, fireworks and the cross start there.
  int lastKey = -1;
  bool pressPending = false;
  uint32_t tick = 0;
  uint32_t random = 0x2545F491u;
  struct Burst {
    bool active = false;
    uint8_t column = 0;
    uint8_t row = 0;
    uint8_t radius = 0;
    uint8_t hue = 0;
  };
  std::array<Burst, 4> bursts{};
  // The light effect file player.
  std::size_t fileIndex = 0;
  uint32_t fileTicks = 0;
  uint32_t fileCycles = 0;
  LightAnimation fileAnimation;
};

// Back to the start state of an effect (its ring, glow and per-key state cleared).
void ResetKeyboardAnimation(KeyboardAnimation& state, LightAnimation& shared,
                            std::span<uint8_t> glow, std::span<uint8_t> ring);

// A key press (kKeyboardKeyPressed) or release (kKeyboardKeyReleased) of LED `key` (0 to 125) while
// `effect` runs: the reactive keys rise or fall, and the effects that start at a key start there.
void KeyboardKeyReaction(int effect, KeyboardAnimation& state, std::span<uint8_t> ring, int key,
                         int action);

// One step of `effect` into `leds` (126 entries). Effect 20 (custom colours) leaves the colours
// as they are.
void StepKeyboardEffect(int effect, const KeyboardLightInput& input, KeyboardAnimation& state,
                        LightAnimation& shared, std::span<uint8_t> glow, std::span<uint8_t> ring,
                        std::span<LedColour> leds);

}  // namespace skarvel

// The mouse's lighting preview: its ten effects, their step intervals, the seven LED groups of
// the mouse picture, its wave, and how it plays the steps of light effect files. Pure: the device
// object (MouseLightingSteps.cpp) keeps the state (the reactive glow of each LED is a ReactiveLed,
// the light effect file an EffectFilePlayer) and runs these on its lighting thread.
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

// The colour of each of the seven groups for one wave step (one colour on WaveCurve, or the
// colour wheel); advances `state.step`.
std::array<LedColour, kMouseLedGroupCount> MouseWaveGroupColours(const LightInfoRecord& light,
                                                                 LightAnimation& state);

// Spreads one colour per group over the LEDs (an LED beyond `ledCount` is skipped).
std::vector<LedColour> MouseGroupsToLeds(std::span<const LedColour, kMouseLedGroupCount> groups,
                                         std::size_t ledCount);

// How the mouse reads a step of a light effect file (the EffectFilePlayer's StepReader): a mode
// beyond its effects is shown dark (off); the ticks between two steps of the step's effect.
int MouseFileStepInterval(LightInfoRecord& light);

}  // namespace skarvel

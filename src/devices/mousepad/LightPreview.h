// The light preview of the mouse pad and the headset: which step each of their modes runs, how
// often, and the steps of their own (sweep, reactive, ripple) and of a light effect file (played
// by the shared EffectFilePlayer).
//
// The two share one mode list (index 0 sweep, 1 spectrum, 2 breathing, 3 static, 4 blinking,
// 6 reactive, 7 ripple, 8 off; anything else plays the light effect file of the selected preset).
// Everything here is pure over the state it is given; the device's lighting thread owns the
// state and holds its animation lock while it steps.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "devices/EffectFilePlayer.h"
#include "devices/LedColour.h"
#include "devices/SoftwareLighting.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

namespace PadEffect {
constexpr uint8_t kSweep = 0;
constexpr uint8_t kSpectrum = 1;
constexpr uint8_t kBreath = 2;
constexpr uint8_t kStatic = 3;
constexpr uint8_t kBlink = 4;
constexpr uint8_t kReactive = 6;
constexpr uint8_t kRipple = 7;
constexpr uint8_t kOff = 8;
}  // namespace PadEffect

// Wheel positions between neighbouring LEDs of the multi-colour sweep and ripple, and curve
// positions between neighbours of the single-colour sweep.
inline constexpr std::size_t kSweepWheelSpacing = 12;
inline constexpr std::size_t kSweepCurveSpacing = 7;
// The single-colour sweep runs over the middle of the breathing curve, 96 values from its 26th
// (not the mouse's and keyboard's WaveCurve, which starts nine entries earlier).
inline constexpr std::size_t kSweepCurveStart = 25;
inline constexpr std::size_t kSweepCurveLength = 96;
// The colour step between two flashes of the reactive preview (each LED is a ReactiveLed).
inline constexpr uint8_t kReactiveColourStep = 16;

// The animation of one preview: the shared state of the common steps plus what the pad's and
// headset's own steps keep per LED.
struct LightPreviewState {
  LightAnimation animation;
  std::vector<ReactiveLed> reactive;
  std::vector<uint8_t> glow;
  uint8_t rippleHead = 0;
  uint8_t nextFlashColour = 0;
};

// True for the modes that have a step of their own (all but the effect-file modes).
bool IsPreviewMode(uint8_t effect);

// Lighting ticks between two steps of `effect` at `speed`: 0 for the still modes (static, off),
// SpeedTicks[speed] for the moving ones, 1 for the effect file (which keeps its own pace).
int PreviewInterval(uint8_t effect, uint8_t speed);

// A colour wheel sweep along the LEDs: with MultiColor every LED a wheel colour 12 positions on
// from its neighbour, else the single colour under a travelling brightness curve.
void SweepStep(const LightInfoRecord& light, LightAnimation& state, std::span<LedColour> leds);

// Every LED flashes up and fades by 15 per step. When all have faded a new flash starts (the
// preview has no key presses to react to), with the next wheel colour when MultiColor is set.
void ReactiveStep(const LightInfoRecord& light, LightPreviewState& state,
                  std::span<LedColour> leds);
// Starts a flash on `ledCount` LEDs in wheel colour `colourIndex`.
void TriggerReactive(LightPreviewState& state, std::size_t ledCount, uint8_t colourIndex);

// A light that runs along the LEDs (forwards with Fx set, else backwards) and leaves a fading
// tail behind it.
void RippleStep(const LightInfoRecord& light, LightPreviewState& state, std::span<LedColour> leds);

// One step of the mode `light.SelectItem` over every LED. False, and the LEDs untouched, for a
// mode without a step of its own.
bool RunPreviewStep(const LightInfoRecord& light, LightPreviewState& state,
                    std::chrono::steady_clock::time_point now, std::span<LedColour> leds);

// A light effect file on the preview, one call per lighting tick: the steps in the order and at
// the pace of EffectFilePlayer, each step's mode run by RunPreviewStep at PreviewInterval on an
// animation of its own (a mode without a step of its own shows the LEDs off). Between two steps
// of a mode the LEDs keep its last frame.
class PreviewFilePlayer {
 public:
  // Replaces the steps and starts again from the first.
  void SetSteps(std::vector<LedEffectStep> steps) { player_.SetSteps(std::move(steps)); }
  bool empty() const { return player_.empty(); }
  // Fills every LED for this tick; without steps every LED is off.
  void Tick(std::chrono::steady_clock::time_point now, std::span<LedColour> leds);

 private:
  static int StepInterval(LightInfoRecord& light);

  EffectFilePlayer player_{StepInterval};
  LightPreviewState state_;
  std::vector<LedColour> frame_;
};

}  // namespace skarvel

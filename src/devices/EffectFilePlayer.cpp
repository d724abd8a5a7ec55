/*
 * Turns a light effect file's steps into per-tick decisions. Tick walks the steps in a loop and
 * times each one with StepTicks. It builds each step's record with RecordOfStep, then lets the
 * reader adjust that record and give the step's interval. SetSteps and Restart reset the position,
 * so a new list starts from its first step and its effect begins afresh.
 */
#include "devices/EffectFilePlayer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "devices/SoftwareLighting.h"

namespace skarvel {

LightInfoRecord RecordOfStep(const LedEffectStep& step) {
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

int64_t EffectFilePlayer::StepTicks(const LedEffectStep& step) {
  constexpr int64_t kTicksPerSecond = std::chrono::seconds(1) / kLightingTick;  // 64
  constexpr int64_t kLongest = int64_t{1} << 40;  // far beyond any effect, far below overflow
  const int64_t time = std::max<int64_t>(step.Time, 0);
  // Time is rounded up to whole ticks: a 100 ms step at 64 ticks per second gives (6400 + 999) /
  // 1000 = 7 ticks, and a Time of 0 still lasts one tick.
  const int64_t ticks = std::max<int64_t>((time * kTicksPerSecond + 999) / 1000, 1);
  const int64_t cycles = std::max<int64_t>(step.Cyle, 1);
  return std::min(ticks * cycles, kLongest);
}

void EffectFilePlayer::SetSteps(std::vector<LedEffectStep> steps) {
  steps_ = std::move(steps);
  Restart();
}

void EffectFilePlayer::Restart() {
  index_ = 0;
  elapsed_ = 0;
  started_ = false;
}

bool EffectFilePlayer::Tick(LightInfoRecord& light, bool& startsStep) {
  startsStep = false;
  if (steps_.empty()) return false;
  if (index_ >= steps_.size()) Restart();
  // A step moves on only after its whole count of ticks has played; started_ false means the step
  // has not yet shown its first tick.
  if (started_ && elapsed_ >= StepTicks(steps_[index_])) {
    index_ = (index_ + 1) % steps_.size();
    elapsed_ = 0;
    started_ = false;
  }
  light = RecordOfStep(steps_[index_]);
  const int interval = reader_ != nullptr ? reader_(light) : 0;
  if (!started_) {
    started_ = true;
    startsStep = true;
  }
  // elapsed_ is tested before it counts up, so a step's first tick is elapsed 0; with interval 3
  // the effect is due at 0, 3 and 6, and with interval 0 only at the start.
  const bool due = startsStep || (interval > 0 && elapsed_ % interval == 0);
  ++elapsed_;
  return due;
}

}  // namespace skarvel

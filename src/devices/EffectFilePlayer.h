// The player of light effect files for the device previews (mouse, mouse pad, headset). A light
// effect file is a list of steps; each runs its effect (LEDREGMode, with the step's own
// brightness, speed, direction, colour option and colour) for Time milliseconds, Cyle times over
// (at least one tick, at least once), then the next step; after the last the first again.
//
// The player only keeps the order and the pace: one Tick per lighting tick says which step plays,
// whether it has just begun (its effect starts from the beginning) and whether its effect is due
// for a step now (at the step's start, then every interval ticks; a still effect only at the
// start). The device runs the effect itself on its own LEDs and animation state. Not
// thread-safe: the device guards it with its effect lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "profiles/ProfileRecords.h"

namespace skarvel {

// The record a light effect file step stands for (the multi-colour option read as 0 or 1).
LightInfoRecord RecordOfStep(const LedEffectStep& step);

class EffectFilePlayer {
 public:
  // How a device reads a step's record: it may change the record to what the device shows (an
  // effect it does not have, say) and returns the lighting ticks between two steps of the effect
  // (0 for an effect that does not change).
  using StepReader = int (*)(LightInfoRecord& light);

  explicit EffectFilePlayer(StepReader reader) : reader_(reader) {}

  // Replaces the steps and starts again from the first.
  void SetSteps(std::vector<LedEffectStep> steps);
  // Starts again from the first step.
  void Restart();
  bool empty() const { return steps_.empty(); }
  std::size_t CurrentStep() const { return index_; }

  // One lighting tick. True when the current step's effect is to be stepped now: `light` is then
  // the step's record as the reader left it, and `startsStep` tells that the step has just
  // begun. False without steps.
  bool Tick(LightInfoRecord& light, bool& startsStep);

  // How many lighting ticks a step lasts: Time rounded up to whole ticks (at least one), times
  // Cyle (at least once); capped far beyond any real effect so that the count cannot overflow.
  static int64_t StepTicks(const LedEffectStep& step);

 private:
  StepReader reader_;
  std::vector<LedEffectStep> steps_;
  std::size_t index_ = 0;
  int64_t elapsed_ = 0;  // ticks into the current step
  bool started_ = false;
};

}  // namespace skarvel

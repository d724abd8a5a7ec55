// LightingEngine: the software lighting of one device. It keeps the LED colours the device's
// picture shows, the light records in use, the animation state of the effects (with the reactive
// glow and the ring the keyboard's effects use), and runs the lighting thread that steps the
// current effect and paints the result.
//
// What the effect is belongs to the device: the engine asks its Effect for the interval and the
// step, and whether the device is idle (not open, or its lighting held by the synchronisation).
// Call Wake() whenever what the interval or the step read has changed: a still effect (interval
// 0) is stepped only then.
//
// Threads. The LED colours, the records and the custom records are guarded here: any thread may
// use their operations. The animation state (Animation, Glow, Ring) belongs to the lighting
// thread, which holds AnimationLock() while it steps; other threads take that lock to change it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "devices/LedColour.h"
#include "devices/LightingClock.h"
#include "devices/SoftwareLighting.h"
#include "platform/Threads.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

// The per-LED record of a custom light group (14 bytes each, their meaning is the light effect
// model's).
using CustomLedRecord = std::array<uint8_t, 14>;

class LightingEngine {
 public:
  // What the engine asks of its device, on the lighting thread.
  class Effect {
   public:
    // Lighting ticks (kLightingTick) between two steps; 0 for an effect that does not change.
    virtual int LightingInterval() = 0;
    // One step: fills the LED colours. Called with AnimationLock() held.
    virtual void LightingStep() = 0;
    // Paints the LED colours onto the picture, after each step.
    virtual void ShowLights() = 0;
    // True while nothing is to be stepped (the device is not open, or its lighting is held).
    virtual bool LightingIdle() = 0;
    // True while the steps would only paint a picture nobody sees: the thread then sleeps until
    // woken (Wake), instead of stepping or looking again on a timer.
    virtual bool LightingUnwatched() { return false; }

   protected:
    ~Effect() = default;
  };

  explicit LightingEngine(Effect& effect);
  // The owner stops the thread first (Stop), while its Effect still exists.
  ~LightingEngine();
  LightingEngine(const LightingEngine&) = delete;
  LightingEngine& operator=(const LightingEngine&) = delete;

  // ---- the LEDs ----

  // Resizes the LED colours and the custom records and zeroes every entry.
  void SetLedCount(int32_t count);
  int32_t LedCount() const;
  std::vector<LedColour> LedColours() const;
  // One LED's entry; an index outside 0 .. count - 1 changes nothing and reads as 0.
  void SetLedColour(int index, const LedColour& value);
  LedColour GetLedColour(int index) const;
  void FillLeds(const LedColour& colour);
  // The first colours (as many as there are LEDs).
  void SetLedColours(std::span<const LedColour> colours);
  // The per-LED custom records of the custom light groups; guarded by CustomEffectLock().
  std::vector<CustomLedRecord>& CustomColours() { return customColours_; }
  std::mutex& CustomEffectLock() { return customEffectLock_; }

  // ---- the records ----

  LightInfoRecord CurrentLight() const;
  // Also wakes the thread.
  void StoreCurrentLight(const LightInfoRecord& light);
  AudioLightInfoRecord AudioLight() const;
  void StoreAudioLight(const AudioLightInfoRecord& record);

  // ---- the animation state and the shared steps ----

  std::recursive_mutex& AnimationLock() { return animationMutex_; }
  LightAnimation& Animation() { return animation_; }
  std::array<uint8_t, kGlowCount>& Glow() { return glow_; }
  std::array<uint8_t, kRingSize>& Ring() { return ring_; }
  // The lock of the light effect file steps the device plays.
  std::mutex& EffectLock() { return effectLock_; }
  // The clock's time (for blink toggles and the like).
  LightingClock::time_point Now() const { return clock_->Now(); }

  // Each fills every LED from `light` and the animation state (the thread holds AnimationLock).
  void StepSpectrumBreath(const LightInfoRecord& light);
  void StepCycleBreath(const LightInfoRecord& light);
  void StepStatic(const LightInfoRecord& light);
  void StepSpectrum(const LightInfoRecord& light);
  void StepBlink(const LightInfoRecord& light);
  void StepCycleBlink(const LightInfoRecord& light);
  void StepOff();
  // The reactive glow of one key (0 to 169) decayed by GlowDecay and returned (0 for a key out of
  // range); the ring lights the first nine keys; the ring turns; everything cleared.
  uint8_t GlowStep(int key, int variant);
  void GlowFromRing();
  void RotateRing(int direction);
  void ClearGlow();

  // ---- the thread ----

  // Starts the thread unless it runs.
  void Start();
  // Stops it, waiting up to 1000 ms; false when it did not end in time.
  bool Stop();
  bool Running() const { return thread_.Running(); }
  void Wake();
  // The time source; only while the thread does not run.
  void SetClock(std::shared_ptr<LightingClock> clock);
  // The diagnostic line the thread writes when it ends.
  void SetEndLine(const char* line) { endLine_.store(line); }

 private:
  void Loop(const StopEvent& stop);
  void RunPass();

  Effect& effect_;

  mutable std::mutex ledMutex_;  // ledColours_ and its size
  std::vector<LedColour> ledColours_;
  std::mutex customEffectLock_;
  std::vector<CustomLedRecord> customColours_;

  mutable std::mutex lightMutex_;  // currentLight_, audioLight_
  LightInfoRecord currentLight_;
  AudioLightInfoRecord audioLight_;

  std::recursive_mutex animationMutex_;
  LightAnimation animation_;
  std::array<uint8_t, kGlowCount> glow_{};
  std::array<uint8_t, kRingSize> ring_{};
  std::mutex effectLock_;

  std::shared_ptr<LightingClock> clock_;
  std::atomic<const char*> endLine_{""};
  std::mutex wakeMutex_;
  std::condition_variable wakeChanged_;
  bool wakePending_ = false;
  bool stopping_ = false;
  WorkerThread thread_;
};

}  // namespace skarvel

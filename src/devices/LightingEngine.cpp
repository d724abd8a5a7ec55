/*
 * Runs one device's software lighting. It keeps locked stores for the LED colours, the custom
 * records and the light records, which any thread may use, and the glow and ring helpers that
 * effect steps call under the animation lock. A worker thread asks the Effect when and how to
 * step. Wake and StoreCurrentLight set wakePending_ under wakeMutex_ and notify wakeChanged_;
 * Loop, which holds that mutex while it waits, turns the flag into an immediate step and then
 * schedules later steps from the effect's interval. Start clears stopping_ and sets wakePending_
 * before launching the thread, and Stop sets stopping_ and notifies so the wait ends.
 */
#include "devices/LightingEngine.h"

#include <algorithm>

#include "platform/Diagnostics.h"

namespace skarvel {

namespace {
// How long an idle thread sleeps before it looks again at a flag nobody wakes it for (the
// channel's `opened`, the light-hold flag set by the lighting synchronisation).
constexpr std::chrono::milliseconds kIdlePoll{100};
// How often a thread whose steps nobody sees looks again without being woken, in case a wake was
// missed.
constexpr std::chrono::milliseconds kUnwatchedPoll{2000};
}  // namespace

// The real clock is the default; SetClock replaces it before Start.
LightingEngine::LightingEngine(Effect& effect)
    : effect_(effect), clock_(std::make_shared<SteadyLightingClock>()) {}

LightingEngine::~LightingEngine() {
  // Stops the thread before the mutexes and condition variable it waits on are destroyed.
  Stop();
}

// ---- the LEDs ----

void LightingEngine::SetLedCount(int32_t count) {
  // A negative count gives empty vectors instead of a huge size_t.
  const std::size_t n = count < 0 ? 0 : static_cast<std::size_t>(count);
  {
    std::lock_guard<std::mutex> lock(ledMutex_);
    // assign both resizes and zeroes: SetLedCount(3) leaves three all-zero entries.
    ledColours_.assign(n, LedColour{});
  }
  // The custom records are resized under their own lock, taken only after the LED lock is
  // released, so the two locks are never held together here.
  std::lock_guard<std::mutex> lock(customEffectLock_);
  customColours_.assign(n, CustomLedRecord{});
}

int32_t LightingEngine::LedCount() const {
  std::lock_guard<std::mutex> lock(ledMutex_);
  return static_cast<int32_t>(ledColours_.size());
}

std::vector<LedColour> LightingEngine::LedColours() const {
  std::lock_guard<std::mutex> lock(ledMutex_);
  return ledColours_;
}

void LightingEngine::SetLedColour(int index, const LedColour& value) {
  std::lock_guard<std::mutex> lock(ledMutex_);
  // The sign check comes before the cast, so a negative index cannot become a large size_t.
  if (index < 0 || static_cast<std::size_t>(index) >= ledColours_.size()) return;
  ledColours_[static_cast<std::size_t>(index)] = value;
}

LedColour LightingEngine::GetLedColour(int index) const {
  std::lock_guard<std::mutex> lock(ledMutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= ledColours_.size()) return LedColour{};
  return ledColours_[static_cast<std::size_t>(index)];
}

void LightingEngine::FillLeds(const LedColour& colour) {
  std::lock_guard<std::mutex> lock(ledMutex_);
  std::fill(ledColours_.begin(), ledColours_.end(), colour);
}

void LightingEngine::SetLedColours(std::span<const LedColour> colours) {
  std::lock_guard<std::mutex> lock(ledMutex_);
  // Copies as many entries as the smaller side has: 5 colours into 3 LEDs copies 3, and 2 colours
  // into 3 LEDs leaves the third LED as it was.
  const std::size_t n = std::min(colours.size(), ledColours_.size());
  std::copy(colours.begin(), colours.begin() + n, ledColours_.begin());
}

// ---- the records ----

LightInfoRecord LightingEngine::CurrentLight() const {
  std::lock_guard<std::mutex> lock(lightMutex_);
  return currentLight_;
}

void LightingEngine::StoreCurrentLight(const LightInfoRecord& light) {
  {
    std::lock_guard<std::mutex> lock(lightMutex_);
    currentLight_ = light;
  }
  // The wake comes after lightMutex_ is released. A still effect steps only on such a wake.
  Wake();
}

AudioLightInfoRecord LightingEngine::AudioLight() const {
  std::lock_guard<std::mutex> lock(lightMutex_);
  return audioLight_;
}

void LightingEngine::StoreAudioLight(const AudioLightInfoRecord& record) {
  std::lock_guard<std::mutex> lock(lightMutex_);
  // Unlike StoreCurrentLight, this does not wake the thread.
  audioLight_ = record;
}

// ---- the shared steps ----

void LightingEngine::StepSpectrumBreath(const LightInfoRecord& light) {
  // animation_ is passed to the colour function unlocked; callers hold AnimationLock, as RunPass
  // does around LightingStep.
  FillLeds(SpectrumBreathColour(light, animation_));
}

void LightingEngine::StepCycleBreath(const LightInfoRecord& light) {
  FillLeds(CycleBreathColour(light, animation_));
}

void LightingEngine::StepStatic(const LightInfoRecord& light) {
  FillLeds(StaticColour(light));
}

void LightingEngine::StepSpectrum(const LightInfoRecord& light) {
  FillLeds(SpectrumColour(light, animation_));
}

void LightingEngine::StepBlink(const LightInfoRecord& light) {
  // Blink timing reads the engine's clock, so a test clock drives it too.
  FillLeds(BlinkColour(light, animation_, Now()));
}

void LightingEngine::StepCycleBlink(const LightInfoRecord& light) {
  FillLeds(CycleBlinkColour(light, animation_, Now()));
}

void LightingEngine::StepOff() {
  FillLeds(kLedOff);
}

uint8_t LightingEngine::GlowStep(int key, int variant) {
  // The lock is recursive because these helpers are called from inside LightingStep, which RunPass
  // already runs with this lock held.
  std::lock_guard<std::recursive_mutex> lock(animationMutex_);
  if (key < 0 || static_cast<std::size_t>(key) >= glow_.size()) return 0;
  uint8_t& g = glow_[static_cast<std::size_t>(key)];
  // The decayed value is stored back, so each call decays from where the last one left it.
  g = GlowDecay(g, variant);
  return g;
}

void LightingEngine::GlowFromRing() {
  std::lock_guard<std::recursive_mutex> lock(animationMutex_);
  GlowFromRingEntries(glow_, ring_);
}

void LightingEngine::RotateRing(int direction) {
  std::lock_guard<std::recursive_mutex> lock(animationMutex_);
  RotateRingEntries(ring_, direction);
}

void LightingEngine::ClearGlow() {
  std::lock_guard<std::recursive_mutex> lock(animationMutex_);
  glow_.fill(0);
  ring_.fill(0);
}

// ---- the thread ----

void LightingEngine::SetClock(std::shared_ptr<LightingClock> clock) {
  // A null clock is ignored and the current one is kept.
  if (clock) clock_ = std::move(clock);
}

void LightingEngine::Start() {
  if (thread_.Running()) return;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    stopping_ = false;
    wakePending_ = true;  // the first pass steps at once
  }
  thread_.Start([this](const StopEvent& stop) { Loop(stop); });
}

bool LightingEngine::Stop() {
  // A thread that is not running counts as stopped.
  if (!thread_.Running()) return true;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    // stopping_ is set under wakeMutex_ and notified afterwards, so a waiting thread's predicate
    // cannot miss it.
    stopping_ = true;
  }
  wakeChanged_.notify_all();
  // Only a timeout counts as failure.
  return thread_.Stop() != StopResult::TimedOut;
}

void LightingEngine::Wake() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakePending_ = true;
  }
  wakeChanged_.notify_all();
}

void LightingEngine::RunPass() {
  {
    std::lock_guard<std::recursive_mutex> lock(animationMutex_);
    effect_.LightingStep();
  }
  // ShowLights runs after the animation lock is released, so painting does not block threads that
  // change the animation state.
  effect_.ShowLights();
}

// One tick is kLightingTick; an effect with an interval of n ticks steps every n ticks, and an
// effect that does not change steps once per change. The thread sleeps in between.
void LightingEngine::Loop(const StopEvent& stop) {
  // The clock is read once per run, so SetClock must not be called while the thread runs.
  LightingClock& clock = *clock_;
  // Called with wakeMutex_ held, which guards stopping_.
  const auto stopping = [&] { return stopping_ || stop.IsSet(); };
  std::unique_lock<std::mutex> lock(wakeMutex_);
  LightingClock::time_point next{};
  bool restart = true;  // step at once, then count from there
  while (!stopping()) {
    const bool idle = effect_.LightingIdle();
    // Idle or unwatched: nothing is stepped. The thread sleeps 100 ms (idle) or 2000 ms
    // (unwatched) and sets restart, so the next real pass steps at once.
    if (idle || effect_.LightingUnwatched()) {
      restart = true;
      // A pending wake is consumed because there is nothing to step; only a wake during this sleep
      // ends it early.
      wakePending_ = false;
      clock.WaitUntil(lock, wakeChanged_, clock.Now() + (idle ? kIdlePoll : kUnwatchedPoll),
                      [&] { return wakePending_ || stopping_; });
      continue;
    }
    if (wakePending_) {
      wakePending_ = false;
      restart = true;
    }
    // The mutex is released during the pass, so Wake callers are not blocked while the effect
    // steps.
    lock.unlock();
    // A negative interval counts as 0, a still effect.
    const int interval = std::max(0, effect_.LightingInterval());
    const auto period =
        interval * std::chrono::duration_cast<LightingClock::time_point::duration>(kLightingTick);
    const auto now = clock.Now();
    // An animated effect steps when its deadline has passed; a still effect steps only on a
    // restart.
    if (restart || (interval > 0 && now >= next)) {
      // next moves one period past the old deadline, or past now when that is already behind: with
      // period 50, next 150 and now 160, next becomes 200; with now 210, 150 + 50 ≤ 210, so next
      // becomes 260.
      RunPass();
      // A late pass does not make up for the steps it missed.
      next = restart || next + period <= now ? now + period : next + period;
      restart = false;
    }
    lock.lock();
    // A wake or stop that arrived during the pass skips the wait and is handled on the next turn.
    if (stopping() || wakePending_) continue;
    // A still effect waits with no deadline, only for a wake or a stop.
    const auto deadline = interval > 0 ? next : LightingClock::time_point::max();
    clock.WaitUntil(lock, wakeChanged_, deadline, [&] { return wakePending_ || stopping_; });
  }
  lock.unlock();
  // endLine_ is read only at exit, so SetEndLine may change it while the thread runs.
  DiagLine(endLine_.load());
}

}  // namespace skarvel

// Same-mode lighting synchronisation: every connected device shows one effect in step.
//
// The user picks an effect on the shown device and presses the same-mode button; SyncSameMode
// translates that effect into each kind's own mode numbering, writes it to every opened device and
// sets each one's light-hold flag (which pauses the device's own lighting thread). From then on the
// synchronisation thread computes one colour per animation step and puts it on every LED of every
// held device (BroadcastColour). A device leaves when its flag is cleared: ReleaseAll, which the
// window calls when fewer than two devices are visible.
//
// Use (the main window): construct it, Start it when the window initialises, hand it every device
// object as it is built (AddDevice), route the same-mode button to SyncSameMode and the
// visible-device count to OnVisibleDevicesChanged, and Stop it (or destroy it) before the device
// objects go.
//
// Threads. AddDevice, SyncSameMode, ReleaseAll and OnVisibleDevicesChanged run on the UI thread;
// the synchronisation thread only reads the device list (under its lock), the effect (copied
// under its lock) and the devices' atomic flags, and writes LED colours, which the devices guard.
// The animation state belongs to the thread. Nothing here includes Qt.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "devices/LedColour.h"
#include "devices/catalogue/Catalogue.h"
#include "platform/Threads.h"

namespace skarvel {

class CTarvelUSBDevice;

// The synchronised effects, in their own numbering.
namespace SyncEffectType {
constexpr uint8_t kBreathing = 0;
constexpr uint8_t kStatic = 1;
constexpr uint8_t kBlinking = 2;
constexpr uint8_t kSpectrum = 3;
constexpr uint8_t kOff = 4;
constexpr uint8_t kCount = 5;
}  // namespace SyncEffectType

// The one effect all synchronised devices show.
struct SyncEffect {
  uint8_t effectType = SyncEffectType::kBreathing;
  uint8_t brightnessLevel = 0;  // index into BrightnessLevels
  uint8_t speedLevel = 0;       // index into the step thresholds
  uint8_t direction = 0;        // breathing direction, for StepAdvance
  uint8_t multiColour = 0;      // 1: colours from the wheel; 0: the fixed colour
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  friend bool operator==(const SyncEffect&, const SyncEffect&) = default;
};

// Counted ticks between two steps, one row per effect type (all rows alike), by speed level.
inline constexpr std::size_t kSyncSpeedLevels = 15;
inline constexpr std::array<uint8_t, kSyncSpeedLevels> kSyncStepRow = {28, 23, 18, 13, 7, 0, 0, 0,
                                                                       0,  0,  0,  0,  0, 0, 0};
inline constexpr std::array<std::array<uint8_t, kSyncSpeedLevels>, SyncEffectType::kCount>
    kSyncStepThresholds = {kSyncStepRow, kSyncStepRow, kSyncStepRow, kSyncStepRow, kSyncStepRow};

// The threshold of an effect at a speed level; a level beyond the table reads as the fastest
// (0), an effect type beyond it as 0 as well (it never runs a step anyway).
uint8_t SyncStepThreshold(uint8_t effectType, uint8_t speedLevel);

// A device kind's mode (its light record's SelectItem) for a synchronised effect; none for an
// effect type above 4.
std::optional<uint8_t> SyncModeOf(DeviceKind kind, uint8_t effectType);

// The synchronised effect of a mode of a device whose Kind() is `typeCode` (keyboard 1, mouse 2,
// mouse pad 3, headset 7). Another type code keeps `previous` (the effect type stays as it was);
// none when the kind's mode has no synchronised equivalent.
std::optional<uint8_t> SyncEffectOfMode(int32_t typeCode, uint8_t selectItem, uint8_t previous);

// The thread's step counter: it counts ticks and says how many steps came due. A step with a
// threshold of n runs every n counted ticks; a threshold of 0 steps on every counted tick.
class SyncStepCounter {
 public:
  // Counts `ticks` more ticks; returns the number of steps that came due.
  int Count(int64_t ticks, uint8_t threshold);
  // Ticks until the next step is due (at least 1).
  int64_t TicksToNextStep(uint8_t threshold) const;
  int Counted() const { return n_; }
  void Reset() { n_ = 0; }

 private:
  int n_ = 0;
};

// The animation state of the synchronisation (the thread's own).
struct SyncAnimation {
  uint8_t spectrumPosition = 0;  // 0 to 191
  uint8_t breathingStep = 0;     // 0 to 127
  uint8_t breathingColour = 0;   // 0 to 191
  bool blinkOn = false;
  uint8_t blinkPosition = 0;  // 0 to 191
  std::chrono::steady_clock::time_point lastToggle{};
};

// The blinking effect toggles after this many milliseconds times the first row's threshold.
inline constexpr std::chrono::milliseconds kSyncBlinkUnit{200};

// One step of `effect`: advances the animation and returns the colour every LED gets; none for an
// effect type above 4 (nothing runs).
std::optional<LedColour> SyncStep(const SyncEffect& effect, SyncAnimation& animation,
                                  std::chrono::steady_clock::time_point now);

class LightingSync {
 public:
  LightingSync();
  ~LightingSync();  // Stop
  LightingSync(const LightingSync&) = delete;
  LightingSync& operator=(const LightingSync&) = delete;

  // A device object of `kind`, as the window builds it. The object must outlive the thread (Stop).
  void AddDevice(DeviceKind kind, CTarvelUSBDevice* device);

  // The same-mode handler with `shown` the device whose page is shown. Returns false, with
  // nothing changed, when its mode has no synchronised equivalent.
  bool SyncSameMode(CTarvelUSBDevice& shown, int screenWidth, int screenHeight);

  // Every device leaves synchronisation (its own lighting resumes).
  void ReleaseAll();
  // ReleaseAll when fewer than two devices are visible.
  void OnVisibleDevicesChanged(int visibleCount);

  // Puts one colour on every LED of every held device (mouse, mouse pad, headset, keyboard).
  void BroadcastColour(const LedColour& colour);

  // The synchronisation thread: started once, stopped within 1000 ms.
  void Start();
  void Stop();
  bool Running() const { return thread_.Running(); }

  SyncEffect Effect() const;
  // True when an opened device holds its light for the synchronisation.
  bool AnySynchronised() const;

 private:
  struct Entry {
    DeviceKind kind;
    CTarvelUSBDevice* device;
  };
  std::vector<Entry> Devices() const;
  void Wake();
  void Run(const StopEvent& stop);

  mutable std::mutex devicesMutex_;
  std::vector<Entry> devices_;

  mutable std::mutex effectMutex_;
  SyncEffect effect_;

  // The thread sleeps on this until its next step, a change, or its stop event. Shared with the
  // stop event's wake function, which may run once more after the thread has let go of it.
  struct WakeState {
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = false;
  };
  std::shared_ptr<WakeState> wake_;

  WorkerThread thread_;
};

}  // namespace skarvel

/*
 * Keeps several devices showing one lighting effect in step. The free functions translate between
 * each kind's mode numbers and the shared effect types, turn elapsed ticks into due steps, and
 * compute one colour per step. SyncSameMode copies the shown device's light record into effect_,
 * writes the matching mode to each opened device with its light-hold flag set, and wakes the
 * thread. Run then polls AnySynchronised, counts ticks since it started, advances SyncAnimation
 * once per due step, and BroadcastColour puts the last colour on every held device. ReleaseAll
 * clears the flags and wakes each released device's own lighting.
 */
#include "devices/LightingSync.h"

#include <algorithm>
#include <limits>

#include "devices/SoftwareLighting.h"
#include "devices/TarvelUSBDevice.h"
#include "platform/Diagnostics.h"

namespace skarvel {
namespace {

using Clock = std::chrono::steady_clock;

// Each kind's mode for effect types 0 to 4, as its light lists number them.
struct KindModes {
  DeviceKind kind;
  // SyncEffectOfMode matches this against the shown device's Kind(); SyncModeOf matches kind.
  int32_t typeCode;
  // Indexed by SyncEffectType: SyncModeOf(Keyboard, kStatic) returns the keyboard row's modes[1],
  // 6.
  std::array<uint8_t, SyncEffectType::kCount> modes;
};
// Both lookups stop at the first matching row.
constexpr std::array<KindModes, 4> kKindModes = {{
    {DeviceKind::Keyboard, DeviceTypeCode::KeyboardWired, {5, 6, 23, 4, 28}},
    {DeviceKind::Mouse, DeviceTypeCode::MouseWired, {2, 3, 4, 1, 9}},
    {DeviceKind::MousePad, DeviceTypeCode::MousePad, {2, 3, 4, 1, 8}},
    {DeviceKind::Headset, DeviceTypeCode::Headset, {2, 3, 4, 1, 8}},
}};

// The order SyncSameMode writes the kinds in, the order the thread looks for a held device in,
// and the order BroadcastColour paints them in.
constexpr std::array<DeviceKind, 4> kWriteOrder = {DeviceKind::Keyboard, DeviceKind::Mouse,
                                                   DeviceKind::MousePad, DeviceKind::Headset};
constexpr std::array<DeviceKind, 4> kSearchOrder = {DeviceKind::Mouse, DeviceKind::Keyboard,
                                                    DeviceKind::MousePad, DeviceKind::Headset};
// Within each broadcast the keyboard is painted last.
constexpr std::array<DeviceKind, 4> kBroadcastOrder = {DeviceKind::Mouse, DeviceKind::MousePad,
                                                       DeviceKind::Headset, DeviceKind::Keyboard};

// With nothing synchronised (or nothing that changes) the thread looks again this often.
constexpr std::chrono::milliseconds kIdleWait{1000};

// Effects whose colour does not change between steps: painted when told and once per idle wait.
bool IsStill(uint8_t effectType) {
  return effectType == SyncEffectType::kStatic || effectType == SyncEffectType::kOff;
}

LedColour Fixed(const SyncEffect& effect, uint8_t brightness) {
  // The fixed colour with the given brightness as its fourth byte; breathing passes its scaled
  // level here.
  return LedColour{effect.red, effect.green, effect.blue, brightness};
}

LedColour Wheel(std::size_t index, uint8_t brightness) {
  const Rgb c = WheelAt(index);
  return LedColour{c.red, c.green, c.blue, brightness};
}

}  // namespace

uint8_t SyncStepThreshold(uint8_t effectType, uint8_t speedLevel) {
  // Out-of-table indices give 0 instead of reading past the table: speed 20 reads as 0, and speed
  // 2 as 18.
  if (effectType >= kSyncStepThresholds.size() || speedLevel >= kSyncSpeedLevels) return 0;
  return kSyncStepThresholds[effectType][speedLevel];
}

std::optional<uint8_t> SyncModeOf(DeviceKind kind, uint8_t effectType) {
  if (effectType >= SyncEffectType::kCount) return std::nullopt;
  for (const KindModes& row : kKindModes) {
    // effectType was checked above, so the index stays inside modes.
    if (row.kind == kind) return row.modes[effectType];
  }
  return std::nullopt;
}

std::optional<uint8_t> SyncEffectOfMode(int32_t typeCode, uint8_t selectItem, uint8_t previous) {
  for (const KindModes& row : kKindModes) {
    if (row.typeCode != typeCode) continue;
    // Reverse lookup: for the mouse row, mode 4 sits at position 2, which is kBlinking.
    const auto* found = std::find(row.modes.begin(), row.modes.end(), selectItem);
    // The device type is known but its mode has no synchronised equivalent, so SyncSameMode
    // refuses it.
    if (found == row.modes.end()) return std::nullopt;
    return static_cast<uint8_t>(found - row.modes.begin());
  }
  return previous;
}

int SyncStepCounter::Count(int64_t ticks, uint8_t threshold) {
  // Zero or negative tick counts leave the counter unchanged.
  if (ticks <= 0) return 0;
  int64_t steps = 0;
  // A count left above a lower threshold (the speed went up) steps on the next tick.
  if (n_ >= threshold) {
    // With n_ at 20 and the threshold lowered to 13, Count(1, 13) steps once and restarts the
    // count at 0.
    ++steps;
    n_ = 0;
    --ticks;
  }
  if (threshold == 0) {
    // Threshold 0 gives one step per tick and carries nothing.
    steps += ticks;
  } else {
    const int64_t total = n_ + ticks;
    // With n_ 10, threshold 13 and 20 ticks, total is 30: two steps, and 4 ticks are carried.
    steps += total / threshold;
    n_ = static_cast<int>(total % threshold);
  }
  // Clamped so a huge tick gap cannot overflow the int result.
  return static_cast<int>(std::min<int64_t>(steps, std::numeric_limits<int>::max()));
}

int64_t SyncStepCounter::TicksToNextStep(uint8_t threshold) const {
  // With n_ 4 and threshold 13, the next step is 9 ticks away. A threshold of 0, or n_ at or past
  // the threshold, gives 1.
  return std::max<int64_t>(1, int64_t{threshold} - n_);
}

std::optional<LedColour> SyncStep(const SyncEffect& effect, SyncAnimation& animation,
                                  Clock::time_point now) {
  constexpr int kWheelSize = static_cast<int>(ColourWheel.size());
  constexpr int kBreathSize = static_cast<int>(BreathCurve.size());
  const uint8_t b = BrightnessOf(effect.brightnessLevel);
  switch (effect.effectType) {
    case SyncEffectType::kSpectrum:
      // Spectrum always moves one wheel entry per step; speed only changes how often steps come.
      animation.spectrumPosition = StepAdvance(1, kWheelSize, animation.spectrumPosition, 1);
      return Wheel(animation.spectrumPosition, b);
    case SyncEffectType::kBreathing: {
      animation.breathingStep =
          StepAdvance(effect.direction, kBreathSize, animation.breathingStep, 1);
      // Brightness is scaled by the curve value over 256: b 200 and a curve value of 128 give 100.
      const auto level = static_cast<uint8_t>(b * BreathAt(animation.breathingStep) / 256);
      if (effect.multiColour == 0) return Fixed(effect, level);
      // Multicolour breathing changes colour only at curve steps below 2, calling StepAdvance with
      // 16 as its last argument.
      if (animation.breathingStep < 2) {
        animation.breathingColour = StepAdvance(1, kWheelSize, animation.breathingColour, 16);
      }
      return Wheel(animation.breathingColour, level);
    }
    case SyncEffectType::kBlinking: {
      // Row 0's threshold times 200 ms: speed 0 gives 28 × 200 ms = 5.6 s between toggles; at
      // speeds 5 and above it is 0, so every step toggles.
      const auto interval = int{SyncStepThreshold(0, effect.speedLevel)} * kSyncBlinkUnit;
      if (now - animation.lastToggle >= interval) {
        animation.blinkOn = !animation.blinkOn;
        animation.lastToggle = now;
        // Each toggle moves the colour 14 wheel entries on, wrapping to 0.
        const int next = animation.blinkPosition + 14;
        animation.blinkPosition = static_cast<uint8_t>(next >= kWheelSize ? 0 : next);
      }
      if (!animation.blinkOn) return kLedOff;
      return effect.multiColour != 0 ? Wheel(animation.blinkPosition, b) : Fixed(effect, b);
    }
    case SyncEffectType::kStatic:
      return Fixed(effect, b);
    case SyncEffectType::kOff:
      return kLedOff;
    default:
      // An unknown type yields nothing, so Run broadcasts nothing.
      return std::nullopt;
  }
}

// ---- LightingSync ----

LightingSync::LightingSync() : wake_(std::make_shared<WakeState>()) {}

LightingSync::~LightingSync() {
  Stop();
}

void LightingSync::AddDevice(DeviceKind kind, CTarvelUSBDevice* device) {
  // A null pointer is ignored, and adding the same object twice keeps one entry.
  if (device == nullptr) return;
  std::lock_guard lock(devicesMutex_);
  for (const Entry& e : devices_) {
    if (e.device == device) return;
  }
  devices_.push_back(Entry{kind, device});
}

std::vector<LightingSync::Entry> LightingSync::Devices() const {
  std::lock_guard lock(devicesMutex_);
  // Returns a copy, so SyncSameMode can call into devices without holding the list's lock.
  return devices_;
}

SyncEffect LightingSync::Effect() const {
  std::lock_guard lock(effectMutex_);
  return effect_;
}

bool LightingSync::SyncSameMode(CTarvelUSBDevice& shown, int screenWidth, int screenHeight) {
  const LightInfoRecord record = shown.CurrentLight();
  SyncEffect effect = Effect();
  const std::optional<uint8_t> type =
      SyncEffectOfMode(shown.Kind(), record.SelectItem, effect.effectType);
  // An unknown device type keeps the current effect type. A mode with no equivalent returns false
  // before effect_ or any device is touched.
  if (!type) return false;
  effect.effectType = *type;
  effect.brightnessLevel = record.Light;
  effect.speedLevel = record.Speed;
  effect.direction = record.Fx;
  effect.multiColour = record.MultiColor;
  effect.red = record.Red;
  effect.green = record.Green;
  effect.blue = record.Blue;
  {
    std::lock_guard lock(effectMutex_);
    // effect_ is stored before the devices are written, so the thread's next read sees the new
    // effect.
    effect_ = effect;
  }

  const std::vector<Entry> devices = Devices();
  const ProfileBlockArgs block{0, 0, 1, screenWidth, screenHeight};
  for (DeviceKind kind : kWriteOrder) {
    const std::optional<uint8_t> mode = SyncModeOf(kind, effect.effectType);
    if (!mode) continue;
    for (const Entry& e : devices) {
      // Closed devices are skipped and keep their own lighting. Each opened device is held before
      // its new record is written.
      if (e.kind != kind || !e.device->commandChannel().opened()) continue;
      CTarvelUSBDevice& device = *e.device;
      device.commandChannel().setLightHold(true);
      // Each device gets the shown record with only SelectItem replaced by its own kind's mode.
      LightInfoRecord own = record;
      own.SelectItem = *mode;
      device.View().ShowLightRecord(own);
      device.SetLightInfo(own);
      device.SaveProfile();
      device.ApplyProfileToModel();
      device.WriteProfileBlock(block);
    }
  }
  // The wake makes the thread treat the effect as changed and paint it at once.
  Wake();
  return true;
}

void LightingSync::ReleaseAll() {
  std::vector<CTarvelUSBDevice*> released;
  {
    // Under the list's lock, so that no broadcast paints a device after it has been let go.
    std::lock_guard lock(devicesMutex_);
    for (const Entry& e : devices_) {
      if (e.device->commandChannel().lightHold()) {
        e.device->commandChannel().setLightHold(false);
        released.push_back(e.device);
      }
    }
  }
  // The released devices are woken only after the list's lock is released.
  for (CTarvelUSBDevice* device : released) device->WakeLighting();
  // The sync thread is woken too, so it finds nothing held and falls back to its idle wait.
  Wake();
}

void LightingSync::OnVisibleDevicesChanged(int visibleCount) {
  // Zero or one visible device leaves nothing to keep in step.
  if (visibleCount < 2) ReleaseAll();
}

void LightingSync::BroadcastColour(const LedColour& colour) {
  std::lock_guard lock(devicesMutex_);
  for (DeviceKind kind : kBroadcastOrder) {
    for (const Entry& e : devices_) {
      // Only the hold flag is checked here; a held device is painted whether or not it is opened.
      if (e.kind != kind || !e.device->commandChannel().lightHold()) continue;
      const int32_t count = e.device->LedCount();
      // Every LED of the device gets the same colour, each through the engine's index-checked
      // SetLedColour.
      for (int32_t i = 0; i < count; ++i) e.device->Lighting().SetLedColour(i, colour);
    }
  }
}

bool LightingSync::AnySynchronised() const {
  std::lock_guard lock(devicesMutex_);
  for (DeviceKind kind : kSearchOrder) {
    for (const Entry& e : devices_) {
      // A device must be both opened and held; a held device that has closed does not keep the
      // thread stepping.
      if (e.kind == kind && e.device->commandChannel().opened() &&
          e.device->commandChannel().lightHold()) {
        return true;
      }
    }
  }
  return false;
}

void LightingSync::Wake() {
  {
    std::lock_guard lock(wake_->mutex);
    wake_->pending = true;
  }
  wake_->changed.notify_all();
}

void LightingSync::Start() {
  if (thread_.Running()) return;
  thread_.Start([this](const StopEvent& stop) { Run(stop); });
}

void LightingSync::Stop() {
  thread_.Stop();
}

void LightingSync::Run(const StopEvent& stop) {
  // A local copy keeps the wake state alive for the stop callback, even if that callback runs
  // after the thread has left.
  const std::shared_ptr<WakeState> wake = wake_;
  // The callback notifies under the wake mutex, so a stop cannot fall between the predicate check
  // and the wait.
  const StopEvent::Watch watch = stop.OnSet([wake] {
    std::lock_guard lock(wake->mutex);
    wake->changed.notify_all();
  });
  SyncAnimation animation;
  SyncStepCounter counter;
  // Ticks are counted from here: tick k falls at origin + k ticks.
  const Clock::time_point origin = Clock::now();
  int64_t lastTick = 0;
  bool changed = true;

  while (!stop.IsSet()) {
    // The default sleep is the 1000 ms idle wait; an animated effect shortens it to its next step.
    Clock::time_point deadline = Clock::now() + kIdleWait;
    if (AnySynchronised()) {
      const SyncEffect effect = Effect();
      const Clock::time_point now = Clock::now();
      // Ticks are counted from origin, not from the last pass, so late wake-ups do not add drift.
      const int64_t tick = (now - origin) / kLightingTick;
      const uint8_t threshold = SyncStepThreshold(effect.effectType, effect.speedLevel);
      // Only the ticks since the last pass are counted: 40 ticks at threshold 13, with nothing
      // carried, give 3 steps and carry 1.
      int due = counter.Count(tick - lastTick, threshold);
      lastTick = tick;
      if (effect.effectType < SyncEffectType::kCount) {
        if (IsStill(effect.effectType)) {
          // Still effects repaint on each pass, after every wake or idle wait, whatever the
          // counter says.
          due = 1;
        } else {
          // A new effect shows at once; after a long stall the animation catches up without
          // painting every step it missed.
          if (changed && due == 0) due = 1;
          // Capped at two wheel lengths of steps.
          due = std::min(due, static_cast<int>(2 * ColourWheel.size()));
          // The sleep ends at the tick when the next step falls due, measured from origin.
          deadline = origin + (lastTick + counter.TicksToNextStep(threshold)) * kLightingTick;
        }
        std::optional<LedColour> colour;
        // Only the last step's colour is painted; earlier steps just advance the animation.
        for (int i = 0; i < due; ++i) colour = SyncStep(effect, animation, now);
        if (colour) BroadcastColour(*colour);
      }
    } else {
      // Counting starts again from the moment something is synchronised.
      counter.Reset();
      // lastTick moves to now, so the ticks spent unsynchronised do not count as due steps later.
      lastTick = (Clock::now() - origin) / kLightingTick;
    }
    changed = false;

    std::unique_lock lock(wake->mutex);
    // Any wake, including one from ReleaseAll, marks the next pass as changed.
    wake->changed.wait_until(lock, deadline, [&] { return wake->pending || stop.IsSet(); });
    if (wake->pending) {
      wake->pending = false;
      changed = true;
    }
  }
  // Written once the stop event has ended the loop.
  DiagLine("同步灯光线程设定退出");
}

}  // namespace skarvel

/*
 * Lets lighting clients drive the connected devices' LEDs, one Entry per connected device. Client
 * calls only record their wishes (colours, direct mode, a mode record) under mutex_ and arm a
 * per-entry settle timer. When that timer fires, Settle begins or ends direct mode, applies the
 * mode and writes the single colour of non-streaming devices at most once per
 * kDirectColourInterval. Frames for streaming devices go to the output thread, which outputDue_
 * and outputWake_ wake. The lock order is deviceMutex before mutex_: no code takes a deviceMutex
 * while holding mutex_.
 */
#include "sdk/SdkDevices.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "platform/Diagnostics.h"

namespace skarvel::sdk {

namespace {

using Clock = std::chrono::steady_clock;

// Loop timers of an entry (its address is the owner) and of this object.
constexpr int kSettleTimer = 1;
// The owner of this timer is the SdkDevices object itself, not an entry; it carries the notice
// that a client took or gave up control.
constexpr int kControlTimer = 2;
// How soon a frame that could not go out is tried again.
constexpr std::chrono::milliseconds kFrameRetry{50};

}  // namespace

// Shared through EntryPtr: timers hold only a weak reference, and the output thread keeps a strong
// one for the frames it is writing.
struct SdkDevices::Entry {
  CTarvelUSBDevice* device = nullptr;
  DeviceKind kind = DeviceKind::Mouse;
  const DeviceLayout* layout = nullptr;
  std::string location;

  // Under SdkDevices::mutex_: what the clients asked for.
  std::vector<Colour> colours;          // one per LED of the layout
  // What the clients want; begun records what the device is actually in, and Settle moves begun
  // toward this value.
  bool wantDirect = false;
  bool frameDue = false;                // colours not yet shown
  std::optional<LightInfoRecord> mode;  // a mode to apply
  // Refresh clears this, and Settle then leaves the device alone, because Refresh has already
  // ended its direct mode.
  bool listed = true;                   // false once the device left the list

  // Held while the device is changed: by the UI thread's Settle and by the output thread.
  std::mutex deviceMutex;
  // Atomic because Arm and the output thread read it under mutex_ alone, without deviceMutex.
  std::atomic<bool> begun{false};      // BeginDirect done and not yet ended
  Clock::time_point lastColourWrite{};  // under mutex_: the last ShowDirectColour
};

SdkDevices::SdkDevices(DeviceManager& manager, EventLoop& loop, Options options)
    : manager_(manager), loop_(loop), options_(std::move(options)) {
  output_.Start([this](const StopEvent& stop) { OutputLoop(stop); });
}

// Stops the output thread and kills the timers first, so that no frame write or Settle runs during
// teardown. Entries are taken out under mutex_, and each is then ended under its deviceMutex
// alone, keeping the lock order.
SdkDevices::~SdkDevices() {
  output_.Stop();
  loop_.KillTimers(this);
  std::vector<EntryPtr> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(entries_);
  }
  for (const EntryPtr& entry : entries) {
    loop_.KillTimers(entry.get());
    std::lock_guard device(entry->deviceMutex);
    if (entry->begun.exchange(false)) entry->device->EndDirect(options_.blockArgs);
  }
}

// Rebuilds the list in the manager's order, keeping an existing Entry (matched by device pointer)
// so its colours and direct state survive. Controller indices are positions in this list, so they
// can shift when a device joins or leaves.
void SdkDevices::Refresh() {
  std::vector<EntryPtr> gone;
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    std::vector<EntryPtr> next;
    for (int item = 0; item < manager_.ItemCount(); ++item) {
      if (!manager_.IsConnected(item)) continue;
      CTarvelUSBDevice* device = manager_.DeviceAt(item);
      const auto same = std::find_if(entries_.begin(), entries_.end(),
                                     [device](const EntryPtr& e) { return e->device == device; });
      if (same != entries_.end()) {
        next.push_back(*same);
        continue;
      }
      auto entry = std::make_shared<Entry>();
      entry->device = device;
      entry->kind = manager_.KindAt(item);
      entry->layout = &layouts_.Of(entry->kind);
      entry->location = "HID: " + device->InterfaceEntry().path;
      entry->colours.resize(entry->layout->ledNames.size());
      next.push_back(std::move(entry));
    }
    for (const EntryPtr& e : entries_) {
      if (std::find(next.begin(), next.end(), e) == next.end()) {
        e->listed = false;
        gone.push_back(e);
      }
    }
    // Compares pointers in order, so a reordering also counts as a change.
    changed = next != entries_;
    entries_ = std::move(next);
  }
  // A device that left keeps nothing of the direct mode: on its return it reads its own
  // lighting back.
  for (const EntryPtr& e : gone) {
    loop_.KillTimers(e.get());
    std::lock_guard device(e->deviceMutex);
    if (e->begun.exchange(false)) e->device->EndDirect(options_.blockArgs);
  }
  if (changed && options_.onListChanged) options_.onListChanged();
}

bool SdkDevices::ClientDrives() const {
  std::lock_guard lock(mutex_);
  return !drivers_.empty();
}

// Returns a shared_ptr copy, so the caller's Entry stays valid even if Refresh drops it meanwhile.
SdkDevices::EntryPtr SdkDevices::EntryAt(std::size_t controller) const {
  std::lock_guard lock(mutex_);
  return controller < entries_.size() ? entries_[controller] : nullptr;
}

// ---- SdkLighting ----

std::size_t SdkDevices::ControllerCount() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<Controller> SdkDevices::Describe(std::size_t controller) {
  const EntryPtr entry = EntryAt(controller);
  if (!entry) return std::nullopt;
  const DeviceLayout& layout = *entry->layout;
  Controller c;
  c.type = layout.type;
  c.name = layout.name;
  c.vendor = "Skarvel";
  c.description = layout.name + (entry->device->commandChannel().wireless()
                                     ? ", through its receiver"
                                     : ", by cable");
  c.location = entry->location;
  c.zones = layout.zones;
  c.ledNames = layout.ledNames;
  const LightInfoRecord current = entry->device->CurrentLight();
  for (const ModeSlot& slot : layout.modes) c.modes.push_back(DescribeMode(slot, current));
  bool direct = false;
  {
    std::lock_guard lock(mutex_);
    direct = entry->wantDirect;
    if (direct) c.colours = entry->colours;
  }
  if (direct) {
    c.activeMode = 0;
  } else {
    const auto active = std::find_if(layout.modes.begin(), layout.modes.end(),
                                     [&](const ModeSlot& s) {
                                       return s.deviceMode == current.SelectItem;
                                     });
    c.activeMode = active != layout.modes.end()
                       ? static_cast<int32_t>(active - layout.modes.begin())
                       : 0;
    // What the device's own lighting shows now.
    const std::vector<LedColour> leds = entry->device->LedColours();
    for (const std::vector<int>& group : layout.deviceLeds) {
      // The first device LED of each group stands for the whole zone LED; an empty or out-of-range
      // group reports a default LedColour.
      const int led = group.empty() ? -1 : group.front();
      const LedColour shown =
          led >= 0 && static_cast<std::size_t>(led) < leds.size() ? leds[led] : LedColour{};
      c.colours.push_back(Colour{shown.red, shown.green, shown.blue});
    }
  }
  return c;
}

void SdkDevices::SetLeds(uint64_t client, std::size_t controller, std::size_t first,
                         std::span<const Colour> colours) {
  const EntryPtr entry = EntryAt(controller);
  if (!entry) return;
  NoteDriver(client);
  {
    std::lock_guard lock(mutex_);
    // Example: with 10 LEDs, first 8 and 5 colours, n is 2, so colours 0 and 1 land on LEDs 8 and
    // 9; a first of 10 or more changes nothing.
    if (first >= entry->colours.size()) return;
    const std::size_t n = std::min(colours.size(), entry->colours.size() - first);
    std::copy_n(colours.begin(), n, entry->colours.begin() + static_cast<std::ptrdiff_t>(first));
    entry->frameDue = true;
    // Setting colours also switches the entry to direct mode and drops any pending mode record.
    WantDirect(*entry);
    outputDue_ = true;
  }
  outputWake_.notify_one();
  ScheduleSettle(entry);
}

void SdkDevices::SetDirect(uint64_t client, std::size_t controller) {
  const EntryPtr entry = EntryAt(controller);
  if (!entry) return;
  NoteDriver(client);
  {
    std::lock_guard lock(mutex_);
    WantDirect(*entry);
  }
  ScheduleSettle(entry);
}

void SdkDevices::SetMode(uint64_t client, std::size_t controller, int32_t index,
                         const Mode& mode) {
  const EntryPtr entry = EntryAt(controller);
  // An index outside the layout's modes is ignored without marking the client as a driver.
  if (!entry || index < 0 || static_cast<std::size_t>(index) >= entry->layout->modes.size()) return;
  const ModeSlot& slot = entry->layout->modes[static_cast<std::size_t>(index)];
  // The direct slot goes through SetDirect, which notes the driver itself.
  if (slot.deviceMode == kDirectMode) {
    SetDirect(client, controller);
    return;
  }
  NoteDriver(client);
  const LightInfoRecord record = RecordOfMode(slot, mode, entry->device->CurrentLight());
  {
    std::lock_guard lock(mutex_);
    entry->wantDirect = false;
    entry->frameDue = false;
    entry->mode = record;
  }
  ScheduleSettle(entry);
}

void SdkDevices::ClientGone(uint64_t client) {
  std::vector<EntryPtr> release;
  {
    std::lock_guard lock(mutex_);
    // Only the last known driver leaving releases the devices: an unknown client, or one that
    // leaves other drivers behind, changes nothing.
    if (drivers_.erase(client) == 0 || !drivers_.empty()) return;
    for (const EntryPtr& e : entries_) {
      if (!e->wantDirect) continue;
      e->wantDirect = false;
      e->frameDue = false;
      release.push_back(e);
    }
  }
  for (const EntryPtr& e : release) ScheduleSettle(e);
  ScheduleControlNotice();
}

// ---- requests to the UI thread ----

void SdkDevices::NoteDriver(uint64_t client) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = drivers_.empty();
    drivers_.insert(client);
  }
  // Only the move from no drivers to one schedules a notice; the notice callback compares against
  // controlNoticed_, so repeated scheduling is harmless.
  if (first) ScheduleControlNotice();
}

void SdkDevices::WantDirect(Entry& entry) {
  entry.wantDirect = true;
  entry.mode.reset();
}

void SdkDevices::ScheduleSettle(const EntryPtr& entry) {
  // A pending Settle reads the newest wishes when it runs, so a second timer is not needed.
  if (loop_.IsTimerActive(entry.get(), kSettleTimer)) return;
  Arm(entry);
}

void SdkDevices::Arm(const EntryPtr& entry) {
  // A device that shows one colour takes a write at most every kDirectColourInterval; a mode, and
  // the begin and end of the direct mode, are taken at once (a colour due follows them).
  Clock::duration wait{};
  {
    std::lock_guard lock(mutex_);
    const bool colourOnly =
        entry->frameDue && !entry->mode && entry->wantDirect == entry->begun.load();
    if (colourOnly) {
      wait = std::max(Clock::duration{},
                      entry->lastColourWrite + kDirectColourInterval - Clock::now());
    }
  }
  const std::weak_ptr<Entry> weak = entry;
  // Rounded up so the timer never fires before the interval ends; if it fired early, Settle would
  // find the interval not yet over and only re-arm.
  loop_.StartTimer(entry.get(), kSettleTimer, std::chrono::ceil<std::chrono::milliseconds>(wait),
                   [this, weak] {
                     if (const EntryPtr e = weak.lock()) Settle(e);
                   });
}

void SdkDevices::Settle(const EntryPtr& entry) {
  bool wantDirect = false;
  std::optional<LightInfoRecord> mode;
  {
    std::lock_guard lock(mutex_);
    if (!entry->listed) return;
    wantDirect = entry->wantDirect;
    // Taken out under the lock, so each mode record is applied once even if the client sends
    // another meanwhile.
    mode = std::exchange(entry->mode, std::nullopt);
  }
  CTarvelUSBDevice& device = *entry->device;
  const ProfileBlockArgs& args = options_.blockArgs;
  // Serialises device writes with the output thread's ShowDirectFrame and with Refresh's
  // EndDirect.
  std::lock_guard hold(entry->deviceMutex);
  if (mode) {
    if (entry->begun.exchange(false)) device.EndDirect(args);
    ApplyLightRecordTo(device, *mode, args);
  } else if (wantDirect && !entry->begun.load()) {
    // If BeginDirect fails, begun stays false, the mismatch below sets again, and the begin is
    // retried on the next settle.
    entry->begun.store(device.BeginDirect(args));
  } else if (!wantDirect && entry->begun.exchange(false)) {
    device.EndDirect(args);
  }
  // A device in direct mode that does not stream frames gets one colour at a time from here
  // instead of the output thread.
  const bool oneColour = entry->begun.load() && !device.StreamsDirectFrames();
  std::vector<LedColour> frame;
  bool colourDue = false;
  bool again = false;
  {
    std::lock_guard lock(mutex_);
    if (oneColour && entry->frameDue && Clock::now() >= entry->lastColourWrite + kDirectColourInterval) {
      entry->frameDue = false;
      entry->lastColourWrite = Clock::now();
      frame = DeviceFrame(*entry);
      colourDue = true;
    }
    // Frames of a streaming device go to the output thread; what came while this ran is due
    // again here.
    if (entry->frameDue && !oneColour) outputDue_ = true;
    // Re-arms while work remains, for example a mode a client sent while this ran, or a colour
    // held back by the rate limit.
    again = entry->mode.has_value() || entry->wantDirect != entry->begun.load() ||
            (oneColour && entry->frameDue);
  }
  outputWake_.notify_one();
  // The write happens outside mutex_, so clients are not blocked, but still under deviceMutex.
  if (colourDue) device.ShowDirectColour(frame, args);
  if (again) Arm(entry);
}

void SdkDevices::ScheduleControlNotice() {
  // A zero-delay timer moves the notice onto the UI loop, where controlNoticed_ is read and
  // written.
  loop_.StartTimer(this, kControlTimer, std::chrono::milliseconds(0), [this] {
    const bool drives = ClientDrives();
    if (drives == controlNoticed_) return;
    controlNoticed_ = drives;
    DiagLine(drives ? "lighting server: a client drives the lighting"
                    : "lighting server: the lighting is this program's again");
    if (options_.onControlChanged) options_.onControlChanged(drives);
  });
}

// ---- the output thread ----

std::vector<LedColour> SdkDevices::DeviceFrame(const Entry& entry) {
  // A negative LedCount gives an empty frame. LEDs no group names keep a default LedColour.
  std::vector<LedColour> leds(static_cast<std::size_t>(std::max(0, entry.device->LedCount())));
  const auto& map = entry.layout->deviceLeds;
  for (std::size_t i = 0; i < map.size() && i < entry.colours.size(); ++i) {
    const Colour& c = entry.colours[i];
    for (int led : map[i]) {
      if (led >= 0 && static_cast<std::size_t>(led) < leds.size()) {
        leds[static_cast<std::size_t>(led)] = LedColour{c.red, c.green, c.blue, 0xFF};
      }
    }
  }
  return leds;
}

void SdkDevices::OutputLoop(const StopEvent& stop) {
  pthread_setname_np(pthread_self(), "sdk-output");
  // Wakes the wait on stop so the loop can see the stop event and end.
  const StopEvent::Watch watch = stop.OnSet([this] {
    {
      std::lock_guard lock(mutex_);
      outputDue_ = true;
    }
    outputWake_.notify_one();
  });
  bool retry = false;
  while (!stop.IsSet()) {
    std::vector<std::pair<EntryPtr, std::vector<LedColour>>> frames;
    {
      std::unique_lock lock(mutex_);
      const auto due = [this] { return outputDue_; };
      if (retry) {
        // While retrying, the wait ends after 50 ms even if no new colours arrive.
        outputWake_.wait_for(lock, kFrameRetry, due);
      } else {
        outputWake_.wait(lock, due);
      }
      outputDue_ = false;
      for (const EntryPtr& e : entries_) {
        // Entries that are not begun or that do not stream keep frameDue set, so Settle can handle
        // them.
        if (!e->frameDue || !e->begun.load() || !e->device->StreamsDirectFrames()) continue;
        e->frameDue = false;
        frames.emplace_back(e, DeviceFrame(*e));
      }
    }
    retry = false;
    for (auto& [entry, leds] : frames) {
      // On stop, the frames not yet written are dropped.
      if (stop.IsSet()) break;
      std::lock_guard hold(entry->deviceMutex);
      // A nonzero result from ShowDirectFrame counts as sent; an entry whose direct mode ended
      // meanwhile is skipped without a retry.
      if (!entry->begun.load() || entry->device->ShowDirectFrame(leds) != 0) continue;
      // Nothing went out (the keyboard not read back yet, its layout unknown): the newest
      // colours are tried again shortly, unless newer ones come first.
      std::lock_guard lock(mutex_);
      // The retry rebuilds the frame from the entry's colours at that time, so any newer colours
      // replace this frame.
      entry->frameDue = true;
      retry = true;
    }
  }
}

}  // namespace skarvel::sdk

// SdkDevices: the connected devices as the lighting server shows them to RGB programs, and what
// those programs' requests do to the devices.
//
// One controller per connected device, in the device manager's order: its modes are the visible
// modes of the device's light mode list (with the speed, brightness, direction and colour fields
// the light page offers for that mode), preceded by "Direct"; its zones and LEDs are the device's
// own (SdkLayout.h). A mode change is the light page's light-apply (stored in the profile and
// written to the device). LED colours put the device in its direct mode (DirectLighting): the
// keyboard on its cable and the headset take them as frames, the others show their mean colour
// as their static effect.
//
// A client drives the lighting from its first lighting request until it leaves; while any does,
// the owner is told (Options::onControlChanged), so that the window can show that another program
// controls the lighting. When the last one leaves every device in direct mode gets its profile's
// lighting back.
//
// Threads and ownership. Construct, Refresh, and destroy on the thread of `loop` (the UI thread,
// which runs the device manager). The SdkLighting calls come from the server's thread and never
// wait for a device: mode changes, the direct mode's begin and end, and the colours of devices
// that show one colour are handed to the UI thread as loop timers (one per controller, the newest
// request wins); frames of devices that stream go out on this object's output thread, started by
// the constructor and stopped by the destructor. The server must be stopped before this object
// goes, and this object before the device manager.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devices/TarvelUSBDevice.h"
#include "devices/manager/DeviceManager.h"
#include "platform/EventLoop.h"
#include "platform/Threads.h"
#include "sdk/SdkLayout.h"
#include "sdk/SdkServer.h"

namespace skarvel::sdk {

class SdkDevices final : public SdkLighting {
 public:
  struct Options {
    ProfileBlockArgs blockArgs;  // what the device's block writes carry (the screen size)
    // UI thread: a client began to drive the lighting (true), or the last one left (false).
    std::function<void(bool clientDrives)> onControlChanged;
    // UI thread: the list of controllers changed (the owner tells the server).
    std::function<void()> onListChanged;
  };

  SdkDevices(DeviceManager& manager, EventLoop& loop, Options options);
  ~SdkDevices() override;
  SdkDevices(const SdkDevices&) = delete;
  SdkDevices& operator=(const SdkDevices&) = delete;

  // UI thread: the connected devices again (after an arrival, a loss, a switch between cable and
  // receiver); onListChanged when the list differs.
  void Refresh();
  // Whether a client drives the lighting now (any thread).
  bool ClientDrives() const;

  // ---- SdkLighting (the server's thread) ----
  std::size_t ControllerCount() override;
  std::optional<Controller> Describe(std::size_t controller) override;
  void SetLeds(uint64_t client, std::size_t controller, std::size_t first,
               std::span<const Colour> colours) override;
  void SetDirect(uint64_t client, std::size_t controller) override;
  void SetMode(uint64_t client, std::size_t controller, int32_t index, const Mode& mode) override;
  void ClientGone(uint64_t client) override;

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;

  EntryPtr EntryAt(std::size_t controller) const;
  // Marks `client` as driving; the owner hears of the first.
  void NoteDriver(uint64_t client);
  void WantDirect(Entry& entry);
  // Hands the entry's pending work to the UI thread, unless it is handed already (Arm: in any
  // case); a colour write waits for its interval.
  void ScheduleSettle(const EntryPtr& entry);
  void Arm(const EntryPtr& entry);
  // UI thread: the pending mode applied, or the direct mode begun or ended as wanted, then the
  // colour of a device that shows one colour written.
  void Settle(const EntryPtr& entry);
  void ScheduleControlNotice();
  void OutputLoop(const StopEvent& stop);
  // The device's LED colours for the entry's LED colours.
  static std::vector<LedColour> DeviceFrame(const Entry& entry);

  DeviceManager& manager_;
  EventLoop& loop_;
  Options options_;
  DeviceLayouts layouts_;  // UI thread

  mutable std::mutex mutex_;  // entries_, drivers_, each entry's request fields
  std::vector<EntryPtr> entries_;
  std::set<uint64_t> drivers_;
  bool controlNoticed_ = false;  // UI thread: what onControlChanged last said

  std::condition_variable outputWake_;  // with mutex_
  bool outputDue_ = false;
  WorkerThread output_;
};

}  // namespace skarvel::sdk

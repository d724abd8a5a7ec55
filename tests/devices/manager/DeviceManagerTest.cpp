// The device manager over the virtual devices, with the real discovery thread reporting to the
// event loop that plays the window: which interface each arrival opens, the selector items, the
// switches between cable and receiver, the item timers, losses and the orderly shutdown.
#include "devices/manager/DeviceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "sim/VirtualBus.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

using namespace std::chrono_literals;
using sim::Attachment;
using Event = DeviceManager::Event;

// Item indices follow build order: Start builds the mouse page and then the keyboard page, so a
// mouse pad or headset page built later on its first arrival takes index 2 or 3.
constexpr int kMouseItem = 0;     // built first, at start
constexpr int kKeyboardItem = 1;  // built second, at start
// Indices into SupportedInterfaceTable() and manager_.Slots(). A wired mouse reports slots 4 and
// 5, and the receiver's path sits at slot 6. Events carry these numbers, which lets CountEvents
// filter arrivals by slot.
constexpr int kMouseWiredSlot = 4;
constexpr int kMouseReceiverSlot = 6;

// A device class that records what the manager asks of it and proves the command channel it was
// given reaches the device.
class ProbeDevice : public CTarvelUSBDevice {
 public:
  // The manager's factory passes the kind's code from KindCode, so SetKind runs in the
  // constructor, before the manager binds any interface to the page.
  ProbeDevice(hid::HidBackend& backend, DeviceView* view, int32_t kind)
      : CTarvelUSBDevice(backend, view) {
    SetKind(kind);
  }
  // The threads are stopped here in the derived destructor, while the counters below still exist;
  // the lighting thread is started from ReadAllFromDevice on this object.
  ~ProbeDevice() override { StopThreads(); }

  // Runs when the attach timer finds the link up. It sends one real device-info command over
  // whatever channel the manager opened, so lastInfoResult shows whether commands reach the active
  // interface, cable or receiver. It always returns 1.
  int ReadAllFromDevice() override {
    ++readAll;
    std::array<uint8_t, kDeviceInfoSize> info{};
    lastInfoResult = commandChannel().ReadDeviceInfo(info.data());
    // Tests that watch the view's paint count clear startLighting before the first read-back, so
    // only the repaint timer paints.
    if (startLighting) StartLightingThread();
    return 1;
  }
  // Counts the re-reads caused by the device's resync notification; tests wait on this count with
  // RunUntil.
  int ReadConfigFromDevice() override {
    ++readConfig;
    return 1;
  }

  bool startLighting = true;
  // Atomics, because the test reads them with load() while device and discovery threads are
  // running.
  std::atomic<int> readAll{0};
  std::atomic<int> readConfig{0};
  std::atomic<int> lastInfoResult{0};
};

// Mouse and keyboard map to their wired codes only, so the probe's kind stays wired even when the
// receiver is what gets plugged. A value outside the four cases yields 0.
int32_t KindCode(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Mouse:
      return DeviceTypeCode::MouseWired;
    case DeviceKind::Keyboard:
      return DeviceTypeCode::KeyboardWired;
    case DeviceKind::MousePad:
      return DeviceTypeCode::MousePad;
    case DeviceKind::Headset:
      return DeviceTypeCode::Headset;
  }
  return 0;
}

class ScopedDataDir {
 public:
  // The final argument 1 overwrites any existing value. The variable is process-wide and is never
  // unset afterwards.
  ScopedDataDir() { setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1); }
};

class DiagLines {
 public:
  // Installs a diagnostic sink for this object's lifetime. The sink appends each line under the
  // mutex, since lines may come from the discovery thread as well as the loop.
  DiagLines()
      : sink_([this](std::string_view line) {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.emplace_back(line);
        }) {}
  // Counts exact whole-line matches, so a line logged twice counts 2, as the unplug test expects
  // for its removal line.
  int Count(const std::string& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  // Declared last so it is built after mutex_ and lines_ and destroyed before them, because the
  // sink's lambda uses both.
  ScopedDiagnosticSink sink_;
};

class DeviceManagerTest : public ::testing::Test {
 protected:
  // Three link queries 1 ms apart keep each receiver link check short in the tests.
  static DeviceManager::Options FastOptions() {
    DeviceManager::Options options;
    options.linkQueryTries = 3;
    options.linkQueryInterval = 1ms;
    return options;
  }

  // Every kind gets a ProbeDevice from this factory in place of the real one; Device() relies on
  // that when it static_casts.
  DeviceManagerTest()
      : manager_(
            bus_, loop_,
            [](DeviceKind kind, hid::HidBackend& backend, DeviceView* view) {
              return std::make_unique<ProbeDevice>(backend, view, KindCode(kind));
            },
            FastOptions()) {
    // Events are recorded in arrival order; CountEvents and events_.back() read this list.
    manager_.SetEventObserver([this](const Event& event) { events_.push_back(event); });
  }

  // Runs the loop until `done` holds; a bound turns a broken manager into a failure, not a hang.
  bool RunUntil(const std::function<bool()>& done) {
    // Returns false once the ten-second deadline passes, and each caller turns that into an
    // assertion failure.
    return loop_.RunUntil(done, EventLoop::Clock::now() + 10s);
  }
  // A slot of -1 matches any slot. For example, CountEvents(kInterfaceArrived) counts every
  // arrival, while CountEvents(kInterfaceArrived, 4) counts only slot 4.
  int CountEvents(Event::Type type, int slot = -1) const {
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
      return e.type == type && (slot < 0 || e.slot == slot);
    }));
  }
  // Plugs and waits until discovery has reported every interface of the attachment.
  void PlugAndWait(Attachment attachment, int interfaces) {
    // Counting from the current total lets an attachment be plugged again: a second wired-mouse
    // plug waits for before + 2, not for 2 in all.
    const int before = CountEvents(Event::Type::kInterfaceArrived);
    bus_.Plug(attachment);
    ASSERT_TRUE(RunUntil(
        [&] { return CountEvents(Event::Type::kInterfaceArrived) >= before + interfaces; }));
  }
  void UnplugAndWait(Attachment attachment, int interfaces) {
    const int before = CountEvents(Event::Type::kInterfaceLost);
    // Same baseline scheme as PlugAndWait, but it counts losses.
    bus_.Unplug(attachment);
    ASSERT_TRUE(
        RunUntil([&] { return CountEvents(Event::Type::kInterfaceLost) >= before + interfaces; }));
  }
  ProbeDevice& Device(DeviceKind kind) {
    // FirstDevice may have no page for a kind that has not arrived yet. Only the mouse and
    // keyboard, built at Start, are safe to ask for before an arrival.
    return static_cast<ProbeDevice&>(*manager_.FirstDevice(kind));
  }
  ProbeDevice& Mouse() { return Device(DeviceKind::Mouse); }

  // Members are built in declaration order, so the two environment settings are in place before
  // manager_ is constructed. manager_ is destroyed first, while bus_ and loop_ still exist.
  test::ScopedXdgHome home_;  // the profile lists of the pages are written there
  ScopedDataDir dataDir_;
  sim::VirtualBus bus_;
  EventLoop loop_;
  std::vector<Event> events_;
  DeviceManager manager_;
};

TEST_F(DeviceManagerTest, StartBuildsTheMouseAndKeyboardPagesHiddenWithTheirIdentities) {
  manager_.Start();
  ASSERT_EQ(manager_.ItemCount(), 2);
  EXPECT_EQ(manager_.KindAt(kMouseItem), DeviceKind::Mouse);
  EXPECT_EQ(manager_.KindAt(kKeyboardItem), DeviceKind::Keyboard);
  // Before anything is plugged, the mouse page is already bound to the wired command slot and the
  // keyboard page to table entry 0.
  const auto& table = SupportedInterfaceTable();
  EXPECT_TRUE(SameInterface(Mouse().InterfaceEntry(), table[kMouseWiredSlot]));
  EXPECT_TRUE(SameInterface(Device(DeviceKind::Keyboard).InterfaceEntry(), table[0]));
  EXPECT_EQ(Mouse().CatalogueRow(), 0);
  EXPECT_EQ(Mouse().LedCount(), 15);
  EXPECT_EQ(Mouse().HasPowerIndicator(), 1);
  EXPECT_EQ(Mouse().KindName(), "mouse");
  // Each page was given its kind's current profile, which the profile list created.
  EXPECT_FALSE(Mouse().ProfileFileName().empty());
  // The file name the page received is exactly the uuid that the mouse item's profile list reports
  // as current.
  EXPECT_EQ(Mouse().ProfileFileName(), manager_.ProfilesOf(kMouseItem)->GetCurrentUuid());
  EXPECT_FALSE(manager_.ItemVisible(kMouseItem));
  EXPECT_TRUE(manager_.NoDeviceShown());
  EXPECT_EQ(manager_.CurrentDevice(), nullptr);
  // Nothing plugged: the first scan still ends in the activation.
  ASSERT_TRUE(RunUntil([&] { return manager_.FirstScanDone(); }));
  EXPECT_EQ(manager_.ItemCount(), 2);
}

TEST_F(DeviceManagerTest, WiredMouseOpensItsCommandAndNotificationInterfacesFromSlotsFourAndFive) {
  manager_.Start();
  PlugAndWait(Attachment::MouseWired, 2);
  EXPECT_EQ(CountEvents(Event::Type::kInterfaceArrived, kMouseWiredSlot), 1);
  EXPECT_EQ(CountEvents(Event::Type::kInterfaceArrived, 5), 1);

  CommandChannel& channel = Mouse().commandChannel();
  EXPECT_TRUE(channel.opened());
  EXPECT_FALSE(channel.wireless());
  EXPECT_TRUE(channel.wiredInterface().IsOpen());
  // Only the cable side of the channel is open, and the receiver interface stays closed.
  EXPECT_FALSE(channel.receiverInterface().IsOpen());
  EXPECT_TRUE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseWired));
  EXPECT_FALSE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseReceiver));
  // The opened path is the one discovery recorded for slot 4.
  EXPECT_EQ(channel.wiredInterface().devicePath(), manager_.Slots()[kMouseWiredSlot].path);

  // The only connected device: shown, selected, and the current device.
  EXPECT_TRUE(manager_.ItemVisible(kMouseItem));
  EXPECT_TRUE(manager_.ItemSelected(kMouseItem));
  EXPECT_FALSE(manager_.NoDeviceShown());
  EXPECT_EQ(manager_.CurrentDevice(), &Mouse());
  EXPECT_TRUE(manager_.IsConnected(kMouseItem));

  // Timer 1001 reads the device back (over the opened interface) and starts the others.
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kAttach), 500);
  EXPECT_EQ(Mouse().readAll.load(), 0);
  // FireItemTimer runs the timer's handler at once instead of waiting out its 500 ms interval.
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  EXPECT_EQ(Mouse().readAll.load(), 1);
  EXPECT_EQ(Mouse().lastInfoResult.load(), CommandResult::Success);
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kRepaint), 5);  // one first paint
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kStatus), 50);
  // A wired link gets no link watch; only a receiver link arms one, at 2000 ms.
  EXPECT_FALSE(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kLinkWatch).has_value());

  // The status timer reads the status and re-arms at 5 s.
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kStatus));
  // The first poll comes 50 ms after the read-back, and each later one comes 5000 ms apart.
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kStatus), 5000);
  ASSERT_EQ(CountEvents(Event::Type::kStatus), 1);
  EXPECT_EQ(events_.back().status[3], 0);  // wired, whatever the device says

  // The device's own notification reaches the loop as timer 1002, which reads it again.
  ASSERT_TRUE(bus_.Notify(Attachment::MouseWired, kNotifyResync));
  // readConfig rises only after the notification has crossed from the notification interface to
  // the loop, which RunUntil keeps running.
  ASSERT_TRUE(RunUntil([&] { return Mouse().readConfig.load() == 1; }));
  EXPECT_EQ(CountEvents(Event::Type::kResyncRequested), 1);
}

TEST_F(DeviceManagerTest, UnpluggingTheOnlyDeviceHidesItsItemAndShowsNoDevice) {
  // Created before Start, so the sink is installed when the unplug emits its diagnostic lines.
  DiagLines diag;
  manager_.Start();
  PlugAndWait(Attachment::MouseWired, 2);
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  // The lighting thread is running at the unplug, so the loss path is taken with a device thread
  // active.
  ASSERT_TRUE(Mouse().LightingThreadRunning());

  UnplugAndWait(Attachment::MouseWired, 2);
  EXPECT_FALSE(manager_.ItemVisible(kMouseItem));
  EXPECT_FALSE(manager_.ItemSelected(kMouseItem));
  EXPECT_TRUE(manager_.NoDeviceShown());
  EXPECT_EQ(manager_.CurrentDevice(), nullptr);
  EXPECT_FALSE(Mouse().commandChannel().opened());
  EXPECT_FALSE(Mouse().commandChannel().wiredInterface().IsOpen());
  EXPECT_FALSE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseWired));
  EXPECT_EQ(CountEvents(Event::Type::kItemHidden), 1);
  // The removal line is logged twice, once per lost interface, and the loss line once per device.
  EXPECT_EQ(diag.Count("删除一个鼠标设备"), 2);
  EXPECT_EQ(diag.Count("鼠标设备丢失"), 1);
  // The object stays for the next arrival.
  EXPECT_EQ(manager_.ItemCount(), 2);

  // The replug reuses the same ProbeDevice, reopening its channel rather than building a new page.
  PlugAndWait(Attachment::MouseWired, 2);
  EXPECT_TRUE(manager_.ItemVisible(kMouseItem));
  EXPECT_TRUE(Mouse().commandChannel().opened());
  EXPECT_TRUE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseWired));
}

TEST_F(DeviceManagerTest, ReceiverWithItsDeviceOffKeepsTheItemHiddenUntilTheLinkComesUp) {
  // Set before the plug, so the receiver's interfaces arrive while the mouse behind it does not
  // answer.
  bus_.SetDeviceReachable(Attachment::MouseReceiver, false);
  manager_.Start();
  PlugAndWait(Attachment::MouseReceiver, 2);

  CommandChannel& channel = Mouse().commandChannel();
  EXPECT_TRUE(channel.opened());
  EXPECT_TRUE(channel.wireless());
  EXPECT_TRUE(channel.receiverInterface().IsOpen());
  EXPECT_TRUE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseReceiver));
  EXPECT_FALSE(manager_.ItemVisible(kMouseItem));
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kAttach), 500);

  // The link check fails: still hidden, nothing read, retried in 3 s.
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  EXPECT_FALSE(manager_.ItemVisible(kMouseItem));
  EXPECT_EQ(Mouse().readAll.load(), 0);
  // After a failed link check the attach timer re-arms at 3000 ms instead of 500, and it stays at
  // 3000 on each further failure.
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kAttach), 3000);
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  EXPECT_FALSE(manager_.ItemVisible(kMouseItem));
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kAttach), 3000);

  // Switched on: the next try shows the item, selected as the only one, and reads the mouse.
  bus_.SetDeviceReachable(Attachment::MouseReceiver, true);
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  EXPECT_TRUE(manager_.ItemVisible(kMouseItem));
  EXPECT_TRUE(manager_.ItemSelected(kMouseItem));
  EXPECT_EQ(Mouse().readAll.load(), 1);
  EXPECT_EQ(Mouse().lastInfoResult.load(), CommandResult::Success);
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kRepaint), 5);
  // Once the link is up, the attach timer is cancelled and a 2000 ms link watch takes its place.
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kLinkWatch), 2000);
  EXPECT_FALSE(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kAttach).has_value());

  // Switched off again: the link watch hides it and keeps watching.
  bus_.SetDeviceReachable(Attachment::MouseReceiver, false);
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kLinkWatch));
  EXPECT_FALSE(manager_.ItemVisible(kMouseItem));
  EXPECT_TRUE(manager_.NoDeviceShown());
  // While the link stays down, the watch re-arms at 3000 ms. The next successful check shows the
  // item again without a new plug.
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kLinkWatch), 3000);
  bus_.SetDeviceReachable(Attachment::MouseReceiver, true);
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kLinkWatch));
  EXPECT_TRUE(manager_.ItemVisible(kMouseItem));
}

TEST_F(DeviceManagerTest, CablePluggedWhileOnTheReceiverSwitchesToWiredAndBackWhenPulled) {
  manager_.Start();
  PlugAndWait(Attachment::MouseReceiver, 2);
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  ASSERT_TRUE(manager_.ItemVisible(kMouseItem));
  CommandChannel& channel = Mouse().commandChannel();
  ASSERT_TRUE(channel.wireless());

  PlugAndWait(Attachment::MouseWired, 2);
  EXPECT_TRUE(channel.opened());
  EXPECT_FALSE(channel.wireless());
  // The chunk size follows the active link: kWiredChunk on the cable, and kWirelessChunk again
  // after the switch back.
  EXPECT_EQ(channel.chunkSize(), CommandChannel::kWiredChunk);
  EXPECT_EQ(channel.wiredInterface().devicePath(), manager_.Slots()[kMouseWiredSlot].path);
  EXPECT_TRUE(manager_.ItemVisible(kMouseItem));
  // A switch re-arms the attach timer at 500 ms, so the page is read back again over the new link,
  // as the next FireItemTimer does.
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kAttach), 500);
  EXPECT_EQ(CountEvents(Event::Type::kLinkSwitched), 1);
  // Both notification interfaces are open: the cable's and the receiver's.
  EXPECT_TRUE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseWired));
  EXPECT_TRUE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseReceiver));
  // Commands now go over the cable.
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  EXPECT_EQ(Mouse().lastInfoResult.load(), CommandResult::Success);

  UnplugAndWait(Attachment::MouseWired, 2);
  EXPECT_TRUE(channel.opened());
  EXPECT_TRUE(channel.wireless());
  EXPECT_EQ(channel.chunkSize(), CommandChannel::kWirelessChunk);
  // Pulling the cable falls back to the receiver interface at slot 6, which stayed open
  // throughout, so no new arrival is needed.
  EXPECT_EQ(channel.receiverInterface().devicePath(), manager_.Slots()[kMouseReceiverSlot].path);
  EXPECT_TRUE(manager_.ItemVisible(kMouseItem));
  EXPECT_EQ(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kLinkWatch), 2000);
  EXPECT_EQ(CountEvents(Event::Type::kLinkSwitched), 2);
  EXPECT_FALSE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseWired));
  std::array<uint8_t, kDeviceInfoSize> info{};
  // A command sent straight through the channel shows the receiver route carries commands after
  // the switch back.
  EXPECT_EQ(channel.ReadDeviceInfo(info.data()), CommandResult::Success);
}

TEST_F(DeviceManagerTest, LosingTheReceiverWhileOnTheCableChangesNothing) {
  manager_.Start();
  PlugAndWait(Attachment::MouseWired, 2);
  // The cable stays the active link when a receiver arrives second; the channel is not switched to
  // wireless.
  PlugAndWait(Attachment::MouseReceiver, 2);
  CommandChannel& channel = Mouse().commandChannel();
  ASSERT_FALSE(channel.wireless());
  ASSERT_TRUE(manager_.ItemVisible(kMouseItem));

  // Losing the receiver only closes its notification interface; the command channel, the selection
  // and the item timers are untouched.
  UnplugAndWait(Attachment::MouseReceiver, 2);
  EXPECT_TRUE(channel.opened());
  EXPECT_FALSE(channel.wireless());
  EXPECT_TRUE(channel.wiredInterface().IsOpen());
  EXPECT_TRUE(manager_.ItemVisible(kMouseItem));
  EXPECT_TRUE(manager_.ItemSelected(kMouseItem));
  EXPECT_EQ(CountEvents(Event::Type::kLinkSwitched), 0);
  EXPECT_EQ(CountEvents(Event::Type::kItemHidden), 0);
  EXPECT_TRUE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseWired));
  EXPECT_FALSE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseReceiver));
}

TEST_F(DeviceManagerTest, MousePadAndHeadsetPagesAreBuiltOnFirstArrivalAndKeptAfterLoss) {
  manager_.Start();
  PlugAndWait(Attachment::MousePad, 2);
  // No pad page exists after Start; the pad's first arrival builds item 2 and selects it, as the
  // only connected device.
  ASSERT_EQ(manager_.ItemCount(), 3);
  CTarvelUSBDevice* pad = manager_.FirstDevice(DeviceKind::MousePad);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->CatalogueRow(), 2);
  EXPECT_TRUE(pad->commandChannel().opened());
  EXPECT_TRUE(pad->NotifyInterfaceOpen(DeviceTypeCode::MousePad));
  EXPECT_TRUE(manager_.ItemVisible(2));
  EXPECT_TRUE(manager_.ItemSelected(2));

  PlugAndWait(Attachment::Headset, 1);
  ASSERT_EQ(manager_.ItemCount(), 4);
  CTarvelUSBDevice* headset = manager_.FirstDevice(DeviceKind::Headset);
  ASSERT_NE(headset, nullptr);
  EXPECT_EQ(headset->CatalogueRow(), -1);
  EXPECT_TRUE(headset->commandChannel().opened());
  // A second connected device is shown but does not take the selection.
  EXPECT_TRUE(manager_.ItemVisible(3));
  EXPECT_FALSE(manager_.ItemSelected(3));
  EXPECT_EQ(manager_.CurrentDevice(), pad);

  UnplugAndWait(Attachment::MousePad, 2);
  // The loss keeps all four items. The next arrival reuses the same pad object, so the pointer
  // compares equal afterwards.
  EXPECT_EQ(manager_.ItemCount(), 4);
  EXPECT_FALSE(pad->commandChannel().opened());
  EXPECT_FALSE(pad->NotifyInterfaceOpen(DeviceTypeCode::MousePad));
  // The selection moves to the device that is left.
  EXPECT_EQ(manager_.CurrentDevice(), headset);

  PlugAndWait(Attachment::MousePad, 2);
  EXPECT_EQ(manager_.ItemCount(), 4);
  EXPECT_EQ(manager_.FirstDevice(DeviceKind::MousePad), pad);
  EXPECT_TRUE(pad->commandChannel().opened());
  // Coming back does not take the selection from the headset that held it meanwhile.
  EXPECT_EQ(manager_.CurrentDevice(), headset);
}

TEST_F(DeviceManagerTest, HidingAnItemThatIsNotSelectedKeepsTheSelection) {
  manager_.Start();
  PlugAndWait(Attachment::MouseWired, 2);
  PlugAndWait(Attachment::KeyboardWired, 2);
  PlugAndWait(Attachment::MousePad, 2);
  ASSERT_EQ(manager_.ItemCount(), 3);
  // The pad is selected explicitly, because the mouse, arriving first, took the selection.
  manager_.ShowDeviceOption(2, true, true);
  CTarvelUSBDevice* pad = manager_.FirstDevice(DeviceKind::MousePad);
  ASSERT_EQ(manager_.CurrentDevice(), pad);

  // The mouse goes: the user stays on the mouse pad.
  UnplugAndWait(Attachment::MouseWired, 2);
  EXPECT_EQ(manager_.CurrentDevice(), pad);
  // The shown device goes: the first one left is shown.
  UnplugAndWait(Attachment::MousePad, 2);
  // With the pad gone, the keyboard, the lowest-indexed visible item left, becomes current.
  EXPECT_EQ(manager_.CurrentDevice(), &Device(DeviceKind::Keyboard));
  EXPECT_TRUE(manager_.ItemSelected(kKeyboardItem));
  // The last one goes: nothing is left.
  UnplugAndWait(Attachment::KeyboardWired, 2);
  EXPECT_EQ(manager_.CurrentDevice(), nullptr);
  EXPECT_TRUE(manager_.NoDeviceShown());
}

TEST_F(DeviceManagerTest, ArrivalsAndLinkChangesOutsideTheTablesAreIgnored) {
  manager_.Start();
  // Waits for the first scan, so no discovery message can land in the middle of the checks below.
  ASSERT_TRUE(RunUntil([&] { return manager_.FirstScanDone(); }));
  // Each message names a slot outside the interface tables. The manager drops it without building
  // an item, recording an arrival or showing a device.
  manager_.HandleMessage(Msg::InterfaceArrived, 11, 0);
  manager_.HandleMessage(Msg::InterfaceArrived, -1, 0);
  manager_.HandleMessage(Msg::InterfaceLost, 11, 0);
  manager_.HandleMessage(Msg::LinkChanged, 7, 1);
  EXPECT_EQ(manager_.ItemCount(), 2);
  EXPECT_EQ(CountEvents(Event::Type::kInterfaceArrived), 0);
  EXPECT_TRUE(manager_.NoDeviceShown());
}

TEST_F(DeviceManagerTest, TheOwnersViewGetsThePageAndTheManagerKeepsTheItemTimers) {
  test::RecordingView mouseView;
  // Only the mouse gets the owner's view; returning nullptr for the other kinds leaves them
  // without one.
  manager_.SetViewProvider([&](DeviceKind kind) -> DeviceView* {
    return kind == DeviceKind::Mouse ? &mouseView : nullptr;
  });
  manager_.Start();
  // Cleared after Start and before the attach timer reads the device, so no lighting thread runs
  // and PaintCount changes only through the repaint timer.
  Mouse().startLighting = false;
  // The page was bound: every LED button painted white.
  ASSERT_EQ(mouseView.Painted("light_").size(), 15u);
  EXPECT_EQ(mouseView.Painted("light_")[0], kLedWhite);

  PlugAndWait(Attachment::MouseWired, 2);
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kStatus));
  // The status read from the device reaches the owner's view as its power status.
  EXPECT_TRUE(mouseView.PowerStatus().has_value());

  // The repaint timer paints once after the read-back and is not re-armed: from then on the
  // lighting thread paints after each step it takes.
  Mouse().Lighting().SetLedColour(3, LedColour{1, 2, 3, 4});
  const int paints = mouseView.PaintCount();
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kRepaint));
  EXPECT_EQ(mouseView.PaintCount(), paints + 1);
  EXPECT_EQ(mouseView.Painted("light_")[3], (LedColour{1, 2, 3, 4}));
  EXPECT_FALSE(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kRepaint).has_value());

  // The device's timer requests reach the manager, not the owner's view.
  ASSERT_TRUE(bus_.Notify(Attachment::MouseWired, kNotifyResync));
  ASSERT_TRUE(RunUntil([&] { return Mouse().readConfig.load() == 1; }));
  // No timer requests landed in the owner's view; the resync still ran, through the manager's item
  // timers.
  EXPECT_TRUE(mouseView.Timers().empty());
}

TEST_F(DeviceManagerTest, TheKeyboardReceiversNotificationsReachTheKeyboard) {
  manager_.Start();
  PlugAndWait(Attachment::KeyboardReceiver, 2);
  ProbeDevice& keyboard = Device(DeviceKind::Keyboard);
  EXPECT_TRUE(keyboard.commandChannel().wireless());
  // On the receiver, the keyboard's notification interface is the receiver one, and its resync
  // still reaches the keyboard page.
  EXPECT_TRUE(keyboard.NotifyInterfaceOpen(DeviceTypeCode::KeyboardReceiver));
  ASSERT_TRUE(bus_.Notify(Attachment::KeyboardReceiver, kNotifyResync));
  ASSERT_TRUE(RunUntil([&] { return keyboard.readConfig.load() == 1; }));
  UnplugAndWait(Attachment::KeyboardReceiver, 2);
  EXPECT_FALSE(keyboard.NotifyInterfaceOpen(DeviceTypeCode::KeyboardReceiver));
}

TEST_F(DeviceManagerTest, ShutdownStopsDiscoveryAndEveryDeviceThreadAndClosesTheInterfaces) {
  manager_.Start();
  PlugAndWait(Attachment::MouseWired, 2);
  PlugAndWait(Attachment::MousePad, 2);
  ASSERT_TRUE(manager_.FireItemTimer(kMouseItem, ItemTimer::kAttach));
  ASSERT_TRUE(Mouse().LightingThreadRunning());
  CTarvelUSBDevice* pad = manager_.FirstDevice(DeviceKind::MousePad);

  // Shutdown stops discovery and the lighting thread, closes the notification and command
  // interfaces of each page, and cancels the item timers.
  manager_.Shutdown();
  EXPECT_FALSE(Mouse().LightingThreadRunning());
  EXPECT_FALSE(Mouse().NotifyInterfaceOpen(DeviceTypeCode::MouseWired));
  EXPECT_FALSE(Mouse().commandChannel().opened());
  EXPECT_FALSE(Mouse().commandChannel().wiredInterface().IsOpen());
  EXPECT_FALSE(pad->NotifyInterfaceOpen(DeviceTypeCode::MousePad));
  EXPECT_FALSE(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kRepaint).has_value());
  EXPECT_FALSE(manager_.ItemTimerInterval(kMouseItem, ItemTimer::kStatus).has_value());
  // A second shutdown (the destructor's) has nothing left to do.
  manager_.Shutdown();
}

}  // namespace
}  // namespace skarvel

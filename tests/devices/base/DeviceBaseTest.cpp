// The base device object: function pages, LED entries, record words, the status read and the
// notification listeners against the virtual devices, thread stops, and the shared helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TestDevice.h"
#include "devices/EventBlock.h"
#include "platform/Diagnostics.h"
#include "platform/MessageSink.h"
#include "profiles/JsonFileStore.h"
#include "sim/SimTestSupport.h"
#include "sim/VirtualBus.h"
#include "support/FakeHid.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Product;
using sim::test::PathWith;
using test::RecordingView;
using test::TestDevice;

// Captures the diagnostic lines for the lifetime of the object.
class DiagCapture {
 public:
  // The sink is declared last, so it is built after the mutex and the vector its callback uses and
  // is destroyed before them. No line can land in a destroyed member.
  DiagCapture()
      : sink_([this](std::string_view line) {
          // Lines can arrive from the device's threads while the test reads them, so every access
          // takes the lock.
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.emplace_back(line);
        }) {}
  // Returns a copy made under the lock, so callers may iterate without holding it.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Counts exact matches only; a line that differs by one space is not counted.
  int Count(const std::string& line) const {
    int n = 0;
    for (const auto& l : Lines()) n += l == line ? 1 : 0;
    return n;
  }

 private:
  // Mutable so that the const Lines() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  ScopedDiagnosticSink sink_;
};

// ---- function pages ----

TEST(SwitchFunction, ShowsTheOuterAndInnerPageOfEachFunctionType) {
  // Each case uses a fresh view, so an inner tab that is left as it was reads back as the view's
  // untouched value, -1.
  constexpr int kSame = -1;  // the inner page is left as it was
  struct Case {
    int kind, type, outer, inner;
  };
  // Types 0 and 99 both show the 0/0 pages, and the type is still stored. Kind 1 behaves like kind
  // 2 for type 4, while kinds 3 and 7 show page 0/2 for it.
  const Case cases[] = {
      {2, 1, 0, 0},     {2, 2, 0, 1}, {2, 3, 1, kSame}, {2, 4, 3, kSame}, {2, 5, 2, kSame},
      {2, 6, 0, 1},     {2, 7, 0, 2}, {2, 8, 1, kSame}, {2, 0, 0, 0},     {2, 99, 0, 0},
      {1, 4, 3, kSame}, {3, 4, 0, 2}, {7, 4, 0, 2},     {7, 8, 1, kSame}, {7, 6, 0, 1},
  };
  for (const Case& c : cases) {
    // A fresh backend, view and device per case, so no tab state carries over.
    test::FakeHidBackend backend;
    RecordingView view;
    TestDevice device(backend, &view);
    device.SetKind(c.kind);
    device.SwitchFunction(c.type);
    EXPECT_EQ(device.CurrentFunction(), c.type);
    EXPECT_EQ(view.Tab("device_function_switch"), c.outer)
        << "kind " << c.kind << " type " << c.type;
    EXPECT_EQ(view.Tab("device_key_function_switch"), c.inner)
        << "kind " << c.kind << " type " << c.type;
  }
}

TEST(SwitchFunction, WithoutBothTabLayoutsOnlyTheTypeIsStored) {
  // Removing either of the two tab controls is enough to stop both tabs from being shown.
  for (const char* missing : {"device_function_switch", "device_key_function_switch"}) {
    test::FakeHidBackend backend;
    RecordingView view;
    view.RemoveControl(missing);
    TestDevice device(backend, &view);
    device.SetKind(2);
    device.SwitchFunction(2);
    // The type is stored even when nothing can be shown.
    EXPECT_EQ(device.CurrentFunction(), 2);
    EXPECT_EQ(view.Tab("device_function_switch"), -1) << missing;
    EXPECT_EQ(view.Tab("device_key_function_switch"), -1) << missing;
  }
}

// ---- LEDs and records ----

TEST(LedColours, OnlyIndicesInsideTheLedCountAreStoredOrRead) {
  test::FakeHidBackend backend;
  RecordingView view;
  TestDevice device(backend, &view);
  device.SetLedCount(3);
  const LedColour c{1, 2, 3, 4};
  // The indices -1, 3 and 100 all lie outside a count of 3, and none of them changes an entry.
  for (int index : {-1, 3, 100}) device.Lighting().SetLedColour(index, c);
  EXPECT_EQ(device.LedColours(), std::vector<LedColour>(3));
  device.Lighting().SetLedColour(2, c);
  EXPECT_EQ(device.Lighting().GetLedColour(2), c);
  // Reads outside the count return a default colour.
  EXPECT_EQ(device.Lighting().GetLedColour(-1), LedColour{});
  EXPECT_EQ(device.Lighting().GetLedColour(3), LedColour{});

  // Changing the count clears the stored colours, including index 2 set above.
  device.SetLedCount(5);
  EXPECT_EQ(device.LedColours(), std::vector<LedColour>(5)) << "a new count zeroes every entry";
}

TEST(LedColours, ShowLightsPaintsOnlyWhileLightingIsEnabledAndBindPaintsWhite) {
  test::FakeHidBackend backend;
  RecordingView view;
  TestDevice device(backend, &view);
  device.SetLedCount(2);
  // Binding the controls paints every LED white, whatever colours are stored.
  device.BindDeviceControls();
  EXPECT_EQ(view.Painted("light_"), std::vector<LedColour>(2, kLedWhite));

  device.Lighting().SetLedColour(1, LedColour{9, 8, 7, 6});
  // With lighting disabled, ShowLights leaves the painted colours as they were, still white.
  device.SetLightEnabled(0);
  device.ShowLights();
  EXPECT_EQ(view.Painted("light_"), std::vector<LedColour>(2, kLedWhite));
  device.SetLightEnabled(1);
  device.ShowLights();
  // Enabled, the stored colours are painted: index 0 was never set, so it shows as default.
  EXPECT_EQ(view.Painted("light_"), (std::vector<LedColour>{{}, {9, 8, 7, 6}}));
  // The colour is packed with the first value in the lowest byte: {0x11, 0x22, 0x33, 0} becomes
  // 0x332211, and the fourth value does not appear.
  EXPECT_EQ(PictureColour(LedColour{0x11, 0x22, 0x33, 0}), 0x332211u);
}

TEST(RecordWords, TheLightRecordTravelsAsFourWordsAndTheAudioRecordAsThree) {
  LightInfoRecord light;
  light.SelectItem = 7;
  light.Light = 4;
  light.Speed = 2;
  light.Fx = 1;
  light.MultiColor = 1;
  light.Red = 0x11;
  light.Green = 0x22;
  light.Blue = 0x33;
  // The spare values are set too, so the round trip covers every field of the record.
  light.spare = {5, 6, 7};
  light.ZZCCLedMode = 3;
  light.CustomGroup = 2;
  light.OldLedmode = 9;
  test::FakeHidBackend backend;
  RecordingView view;
  TestDevice device(backend, &view);
  device.SetLightInfo(light);
  EXPECT_EQ(device.CurrentLight(), light);

  AudioLightInfoRecord audio{2, 10, 20, 30, 40, 50, 60, 1, 1};
  device.SetAudioLight(audio);
  EXPECT_EQ(device.AudioLight(), audio);
  // Setting the audio light record also shows it on the view.
  EXPECT_EQ(view.ShownAudioLightRecord(), audio);

  AudioLightInfoRecord panel{3, 1, 2, 3, 4, 5, 6, 0, 1};
  view.SetPanelAudioLightRecord(panel);
  // GetAudioLight takes the panel's record and stores it as the device's own.
  EXPECT_EQ(device.GetAudioLight(0), panel);
  EXPECT_EQ(device.AudioLight(), panel);
}

TEST(Identity, PowerIndicatorFlagReachesTheViewAndPathsStayInsideTheDataFolders) {
  test::ScopedXdgHome home;
  // Points the data directory at the project folder, where the factory profiles are expected under
  // DefaultData.
  setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1);
  test::FakeHidBackend backend;
  RecordingView view;
  TestDevice device(backend, &view);
  device.SetHasPowerIndicator(1);
  EXPECT_EQ(view.PowerIndicatorFlag(), 1);

  device.SetKindName("mouse");
  device.SetLightFileBase("dulvo_light");
  device.SetProfileFileName("2024_01_02_03_04_05_006");
  const std::string folder = device.UserDataFolder();
  // The user folder is under the temporary home and ends in the kind name and a slash.
  EXPECT_EQ(folder, home.dir().str() + "/data/Skarvel QX400-RGB/mouse/");
  // Profile files take the name plus ".Json", and the light file takes its base plus ".config".
  EXPECT_EQ(device.ProfileFilePath(), folder + "2024_01_02_03_04_05_006.Json");
  EXPECT_EQ(device.LightConfigPath(), folder + "dulvo_light.config");
  EXPECT_EQ(device.FactoryProfilePath(),
            std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/mouse.Json");

  // A profile name from a damaged profile list never leads out of the folder.
  for (const char* name : {"../../evil", "a/b", ""}) {
    // A name holding "..", a slash, or nothing at all yields an empty path instead of one outside
    // the folder.
    device.SetProfileFileName(name);
    EXPECT_EQ(device.ProfileFilePath(), "") << name;
  }
}

// ---- the status read against the virtual mouse ----

struct SentMessage {
  // One call received by the message sink: the message code and its two parameters.
  uint32_t message;
  intptr_t wParam, lParam;
};

class StatusRead : public ::testing::Test {
 protected:
  // The sink records each message and returns 0. sent_ is declared before sink_, so it exists
  // before the sink can write to it.
  StatusRead()
      : sink_([this](uint32_t m, intptr_t w, intptr_t l) {
          sent_.push_back({m, w, l});
          return 0;
        }),
        device_(bus_, &view_) {
    device_.SetKind(DeviceTypeCode::MouseWired);
    device_.SetMessageSink(&sink_);
  }

  void AttachWired() {
    bus_.Plug(Attachment::MouseWired);
    // Opens the "&col04" interface of the plugged wired mouse for reading and writing; 1 means it
    // opened.
    ASSERT_EQ(
        device_.commandChannel().wiredInterface().Open(
            PathWith(bus_, Attachment::MouseWired, "&col04"), {.forRead = true, .forWrite = true}),
        1);
    // Mode 1 is the wired connection; the receiver helper uses 2 instead.
    device_.commandChannel().SetConnectionMode(1);
    device_.commandChannel().setOpened(true);
  }
  void AttachReceiver() {
    bus_.Plug(Attachment::MouseReceiver);
    ASSERT_EQ(device_.commandChannel().receiverInterface().Open(
                  PathWith(bus_, Attachment::MouseReceiver, "&col04"),
                  {.forRead = true, .forWrite = true}),
              1);
    device_.commandChannel().SetConnectionMode(2);
    device_.commandChannel().setOpened(true);
  }

  sim::VirtualBus bus_;
  RecordingView view_;
  std::vector<SentMessage> sent_;
  DirectMessageSink sink_;
  TestDevice device_;
};

TEST_F(StatusRead, WiredReportsTheLinkAsZeroWhateverTheDeviceSent) {
  AttachWired();
  // The fourth status byte is sent as 1 here.
  bus_.SetStatus(Product::Mouse, {57, 2, 0, 1, 9, 3});
  EXPECT_EQ(device_.ReadStatus(), 1);
  ASSERT_TRUE(view_.PowerStatus().has_value());
  // Over the wire, the fourth byte reaches the view as 0 whatever the device sent; the other bytes
  // pass unchanged.
  EXPECT_EQ(*view_.PowerStatus(), (std::array<uint8_t, 6>{57, 2, 0, 0, 9, 3}));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message, Msg::DeviceStatus);
  // The status message carries the fifth status byte, 9, as wParam and 0 as lParam.
  EXPECT_EQ(sent_[0].wParam, 9);
  EXPECT_EQ(sent_[0].lParam, 0);
}

TEST_F(StatusRead, ThroughTheReceiverTheLinkIsOneAndAnAbsentMouseIsNotRead) {
  AttachReceiver();
  bus_.SetStatus(Product::Mouse, {80, 0, 0, 0, 4, 0});
  EXPECT_EQ(device_.ReadStatus(), 1);
  ASSERT_TRUE(view_.PowerStatus().has_value());
  // Through the receiver, the link byte is shown as 1 even though the device sent 0.
  EXPECT_EQ((*view_.PowerStatus())[StatusByte::kLink], 1);
  EXPECT_TRUE(device_.IsLinkUp());

  // Clears what the view shows, so that showing nothing after the failed read below can be told
  // apart.
  view_.ShowPowerStatus({});
  bus_.SetDeviceReachable(Attachment::MouseReceiver, false);
  EXPECT_EQ(device_.ReadStatus(), 0);
  EXPECT_FALSE(device_.IsLinkUp());
  EXPECT_EQ(*view_.PowerStatus(), (std::array<uint8_t, 6>{})) << "nothing shown";
  // The failed read sends no second message.
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(StatusRead, NothingWhileNotOpenedOrSuspended) {
  AttachWired();
  // With reading suspended, nothing is read even though the channel is open.
  device_.SetStatusReadingEnabled(false);
  EXPECT_EQ(device_.ReadStatus(), 0);
  device_.SetStatusReadingEnabled(true);
  device_.commandChannel().setOpened(false);
  EXPECT_EQ(device_.ReadStatus(), 0);
  EXPECT_FALSE(view_.PowerStatus().has_value());
  EXPECT_TRUE(sent_.empty());
  // A wired device never reports its link as up.
  EXPECT_FALSE(device_.IsLinkUp()) << "a wired device has no radio link to be up";
}

// ---- notification listeners ----

TEST(NotificationListener, ResyncRequestStartsTimer1002OnTheSelectorItem) {
  // For each case: kind, attachment, interface tag, type code passed to the listener, expected
  // timer delay, and the source stamped on notifications.
  struct Case {
    int32_t kind;
    Attachment attachment;
    const char* tag;
    uint16_t typeCode;
    int delayMs;
    NotifySource source;
  };
  // The mouse through the receiver uses type code 6. The pad and headset wait 500 ms against 50
  // for the rest, and the headset listens on "&mi_03".
  const Case cases[] = {
      {2, Attachment::MouseWired, "&col03", 2, 50, NotifySource::kWired},
      {2, Attachment::MouseReceiver, "&col03", 6, 50, NotifySource::kReceiver},
      {1, Attachment::KeyboardWired, "&col03", 1, 50, NotifySource::kWired},
      {3, Attachment::MousePad, "&col03", 3, 500, NotifySource::kWired},
      {7, Attachment::Headset, "&mi_03", 7, 500, NotifySource::kWired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeCode);
    sim::VirtualBus bus;
    bus.Plug(c.attachment);
    RecordingView view;
    TestDevice device(bus, &view);
    device.SetKind(c.kind);
    ASSERT_EQ(device.OpenNotifyInterface(PathWith(bus, c.attachment, c.tag), c.typeCode), 1);
    EXPECT_TRUE(device.NotifyInterfaceOpen(c.typeCode));

    ASSERT_TRUE(bus.Notify(c.attachment, 0x1123));
    ASSERT_TRUE(bus.Notify(c.attachment, 0x0401));
    // Waits for the listener thread to start the timer, since notifications are handled on that
    // thread.
    ASSERT_TRUE(view.WaitForTimer(ItemTimer::kResync));
    // Exactly one timer start, 1002, with the case's delay, after both notifications.
    EXPECT_EQ(view.Timers(), (std::vector<RecordingView::TimerStart>{{1002, c.delayMs}}));
    const auto notes = device.Notifications();
    // Both notifications are recorded in order with their source.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], std::make_pair(uint16_t{0x1123}, c.source))
        << "other values go to the class";
    EXPECT_EQ(notes[1], std::make_pair(uint16_t{0x0401}, c.source));

    // Closing marks the interface closed for that type code.
    device.CloseNotifyInterface(c.typeCode);
    EXPECT_FALSE(device.NotifyInterfaceOpen(c.typeCode));
  }
}

TEST(NotificationListener, AReopenedInterfaceListensAgain) {
  sim::VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  RecordingView view;
  TestDevice device(bus, &view);
  device.SetKind(2);
  const std::string path = PathWith(bus, Attachment::MouseWired, "&col03");
  ASSERT_EQ(device.OpenNotifyInterface(path, 2), 1);
  // Reopening on the same path must leave a working listener.
  ASSERT_EQ(device.ReopenNotifyInterface(path, 2), 1);
  ASSERT_TRUE(bus.Notify(Attachment::MouseWired, 0x0401));
  EXPECT_TRUE(view.WaitForTimer(ItemTimer::kResync));
}

TEST(NotificationListener, APathThatCannotBeOpenedLeavesTheInterfaceClosed) {
  sim::VirtualBus bus;
  RecordingView view;
  TestDevice device(bus, &view);
  device.SetKind(2);
  // Nothing is plugged on the bus, so opening fails with 0.
  EXPECT_EQ(device.OpenNotifyInterface("/virtual/hidraw99&vid_05ac&pid_024f&mi_01&col03", 2), 0);
  EXPECT_FALSE(device.NotifyInterfaceOpen(2));
  // Stopping still succeeds when no thread was started.
  EXPECT_TRUE(device.StopThreads());
}

// ---- stopping ----

TEST(StopThreads, EveryThreadEndsOnItsEventAlsoAListenerBlockedInItsRead) {
  struct Case {
    int32_t kind;
    const char* lightExit;
    const char* listenerExit;
  };
  // Kinds 1 and 2 expect one listener exit line and kinds 3 and 7 another, which differs by a
  // single space; Count compares exactly.
  const Case cases[] = {
      {2, "MS灯光线程设定退出", "MS 设备同步线程设定退出"},
      {1, "KB灯光线程设定退出", "MS 设备同步线程设定退出"},
      {3, "MS灯光线程设定退出", "MS设备同步线程设定退出"},
      {7, "MS灯光线程设定退出", "MS设备同步线程设定退出"},
  };
  for (const Case& c : cases) {
    // Declared outside the device's block, so lines written while the device is destroyed are
    // counted too.
    DiagCapture diag;
    {
      test::FakeHidBackend backend;
      RecordingView view;
      TestDevice device(backend, &view);
      device.SetKind(c.kind);
      // interval is lowered to 1 for the lighting thread.
      device.interval = 1;
      device.commandChannel().setOpened(true);
      device.StartLightingThread();
      ASSERT_EQ(device.OpenNotifyInterface(test::FakeHidBackend::kPath, 2), 1);
      // Waits until the listener is blocked in its read, so stopping must also end a blocked read.
      ASSERT_TRUE(backend.WaitForBlockedReader());
      EXPECT_TRUE(device.StopThreads()) << "kind " << c.kind;
      // Stopping also closes the listener's interface.
      EXPECT_FALSE(device.NotifyInterfaceOpen(2));
    }
    EXPECT_EQ(diag.Count(c.lightExit), 1) << "kind " << c.kind;
    EXPECT_EQ(diag.Count(c.listenerExit), 1) << "kind " << c.kind;
    // The shared line is counted twice, matching the two threads started; the timeout line must
    // never appear.
    EXPECT_EQ(diag.Count("线程退出：：对象处于激发状态"), 2);
    EXPECT_EQ(diag.Count("线程退出：：对象处于非激发状态，超时"), 0);
  }
}

TEST(StopThreads, DestructionStopsThreadsLeftRunning) {
  DiagCapture diag;
  {
    test::FakeHidBackend backend;
    // No view here; the device is built from the backend alone.
    TestDevice device(backend);
    device.SetKind(2);
    device.StartLightingThread();  // idle: the channel is not open
    // Type code 6 opens the listener as it would for the receiver.
    ASSERT_EQ(device.OpenNotifyInterface(test::FakeHidBackend::kPath, 6), 1);
    ASSERT_TRUE(backend.WaitForBlockedReader());
  }
  EXPECT_EQ(diag.Count("MS灯光线程设定退出"), 1);
  EXPECT_EQ(diag.Count("MS 设备同步线程设定退出"), 1);
  EXPECT_EQ(diag.Count("线程退出：：对象处于非激发状态，超时"), 0);
}

// ---- shared helpers of mouse and keyboard ----

TEST(KeyHelpers, DiscoveryUsesTheDeclaredSlotsOfTheLastReadTable) {
  test::FakeHidBackend backend;
  TestDevice device(backend);
  auto& image = device.Keys().MutableImage();
  // Three 3-byte entries. Slot 0 holds 0x10 0x02, slot 1 holds 0x10 0x01 and slot 2 holds 0x10
  // 0x04.
  const uint8_t table[] = {0x10, 0x02, 0, 0x10, 0x01, 0, 0x10, 0x04, 0};
  std::copy(std::begin(table), std::end(table), image.begin());
  // Only two slots are declared, so the search looks at slots 0 and 1 only.
  device.Keys().MutableDeviceInfo()[DeviceInfoByte::kKeySlots] =
      2;  // the middle button's slot is past it
  const KeyAssignment defaults[] = {{0x10, 0x01, 0}, {0x10, 0x02, 0}, {0x10, 0x04, 0}};
  device.Keys().DiscoverKeySlots(defaults, kNoSlotMouse);
  // The first default is found at slot 1 and the second at slot 0. The third sits in slot 2, past
  // the declared count, so it gets kNoSlotMouse.
  EXPECT_EQ(device.Keys().SlotMap(), (std::vector<uint8_t>{1, 0, kNoSlotMouse}));
  // SetSlotMap replaces the map whole, including its length.
  device.Keys().SetSlotMap({4, 5});
  EXPECT_EQ(device.Keys().SlotMap(), (std::vector<uint8_t>{4, 5}));
}

class MacroFiles : public ::testing::Test {
 protected:
  // home_ is declared before device_, so the temporary home exists when the device builds its user
  // folder.
  MacroFiles() : device_(backend_) { device_.SetKindName("mouse"); }

  // A macro list of `events.size()` macros, macro i with events[i] key events.
  void WriteMacros(const std::vector<int>& events) {
    const std::string folder = device_.UserDataFolder();
    // The macro list names each macro and its Guid; each macro's events go to "<Guid>.mac" in the
    // same folder.
    Json::Value list;
    list["MacroInfo"] = Json::arrayValue;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const std::string guid = "2024_01_01_00_00_00_00" + std::to_string(i);
      Json::Value entry;
      entry["MacroName"] = "macro_" + std::to_string(i + 1);
      entry["Guid"] = guid;
      list["MacroInfo"].append(entry);
      Json::Value mac;
      mac["Events"] = Json::arrayValue;
      for (int e = 0; e < events[i]; ++e) {
        MacroEvent event;
        // Events alternate down and up, with button 4 + i and delay e, so macro i is recognisable
        // by its button.
        event.action = e % 2 == 0 ? MacroAction::kDown : MacroAction::kUp;
        event.type = kMacroKey;
        event.button = static_cast<uint8_t>(4 + i);
        event.delay = static_cast<uint16_t>(e);
        mac["Events"].append(EventToJson(event));
      }
      ASSERT_EQ(JsonFileStore().WriteJson(folder + guid + ".mac", mac), 0);
    }
    ASSERT_EQ(JsonFileStore().WriteJson(folder + "macro.config", list), 0);
  }

  test::ScopedXdgHome home_;
  test::FakeHidBackend backend_;
  TestDevice device_;
};

TEST_F(MacroFiles, TheMacroAreaIsBuiltInTheGivenOrderWhenItFits) {
  // Two 60-event macros and one 3-event macro.
  WriteMacros({60, 60, 3});
  device_.Keys().MutableDeviceInfo()[DeviceInfoByte::kMacroUnits] = 4;
  // Four macro units give 512 bytes of room.
  EXPECT_EQ(device_.Keys().MacroAreaCapacity(), 512u);
  // The order {1, 0} writes macro 1 before macro 0, and the 3-event macro is left out.
  const MacroAreaBuild build = device_.Keys().BuildMacroArea({1, 0});
  EXPECT_TRUE(build.haveMacros);
  // The two 60-event macros take 508 bytes, 4 under the capacity, so nothing overflows.
  EXPECT_EQ(build.totalLength, 508u);
  EXPECT_EQ(build.overflow, 0);
  ASSERT_EQ(build.block.size(), 508u);
  // The first entry is macro 1 (button 5), directly after the header and two offsets.
  EXPECT_EQ(build.block[20], 60);
  // Byte 20 is the event count of the first entry, 60. Byte 27 holds button 5, i.e. 4 + 1, which
  // shows macro 1 comes first.
  EXPECT_EQ(build.block[20 + 4 + 3], 5);
}

TEST_F(MacroFiles, MacrosThatDoNotFitGiveTheOverflowAndNoBlock) {
  // Two events more than the 60-event pair add 8 bytes, giving 516 against a capacity of 512.
  WriteMacros({61, 61});
  device_.Keys().MutableDeviceInfo()[DeviceInfoByte::kMacroUnits] = 4;
  const MacroAreaBuild build = device_.Keys().BuildMacroArea({0, 1});
  EXPECT_EQ(build.totalLength, 516u);
  EXPECT_EQ(build.overflow, 2);
  // Without room, no block is built and only the length and overflow come back.
  EXPECT_TRUE(build.block.empty());
}

TEST_F(MacroFiles, WithoutAMacroListNothingIsBuiltAndMacroKeysGetTheirDefaults) {
  device_.Keys().MutableDeviceInfo()[DeviceInfoByte::kMacroUnits] = 4;
  device_.Keys().MutableDeviceInfo()[DeviceInfoByte::kKeySlots] = 2;
  // No macro list file exists yet, so there are no macros to build.
  EXPECT_FALSE(device_.Keys().BuildMacroArea({0}).haveMacros);
  device_.Keys().SetSlotMap({0, 1});
  // Key 0's current assignment is {0x70, 0, 1} with default {0x10, 0x01, 0}; key 1 has its
  // default.
  const std::vector<KeyAssignmentEntry> keys = {{0, {0x70, 0, 1}, {0x10, 0x01, 0}},
                                                {1, {0x10, 0x02, 0}, {0x10, 0x02, 0}}};
  EXPECT_TRUE(device_.Keys().UsedMacrosOf(keys, kNoSlotMouse).empty());
  const KeyTableBuild build = device_.Keys().BuildKeyTableFor(keys, kNoSlotMouse);
  // With no macros on file, key 0 falls back to its default in the table.
  EXPECT_EQ(build.table, (std::vector<uint8_t>{0x10, 0x01, 0, 0x10, 0x02, 0}));

  WriteMacros({1});
  // After writing one macro, key 0 counts as using macro 0 and its current assignment goes into
  // the table.
  EXPECT_EQ(device_.Keys().UsedMacrosOf(keys, kNoSlotMouse), (std::vector<int>{0}));
  EXPECT_EQ(device_.Keys().BuildKeyTableFor(keys, kNoSlotMouse).table,
            (std::vector<uint8_t>{0x70, 0, 1, 0x10, 0x02, 0}));
}

// ---- applying a whole profile ----

class OrderDevice : public TestDevice {
 public:
  using TestDevice::TestDevice;
  // The results returned by the overrides. Each case sets them to steer the apply and restore
  // paths.
  int macroResult = 0;
  int keyResult = 1;
  int factoryResult = 1;
  // Names of the overridden calls, in call order, with their arguments.
  std::vector<std::string> calls;

  std::vector<int> UsedMacros() override {
    calls.push_back("UsedMacros");
    // Two macros, so WriteMacros is always called with a size of 2.
    return {3, 1};
  }
  int WriteMacros(const std::vector<int>& macros) override {
    calls.push_back("WriteMacros " + std::to_string(macros.size()));
    return macroResult;
  }
  int WriteKeyTableFromProfile(int page) override {
    calls.push_back("WriteKeyTableFromProfile " + std::to_string(page));
    return keyResult;
  }
  int WriteProfileBlock(const ProfileBlockArgs& a) override {
    calls.push_back("WriteProfileBlock " + std::to_string(a.profile) + " " +
                    std::to_string(a.firstValue) + " " + std::to_string(a.secondValue) + " " +
                    std::to_string(a.screenWidth) + "x" + std::to_string(a.screenHeight));
    return 1;
  }
  int LoadFactoryProfile() override {
    calls.push_back("LoadFactoryProfile");
    return factoryResult;
  }
};

TEST(ApplyWholeProfile, MacrosThatDoNotFitStopTheOrderAndAFailedWriteIsReported) {
  struct Case {
    const char* what;
    int32_t kind;
    int macroResult;
    int keyResult;
    // The expected result: success, message key and overflow, -1 when nothing overflows.
    ProfileApplyResult expected;
    bool keyTableWritten;
  };
  // A macro write returning -1 fails with message_text_7 but the key table is still written.
  // Returning 2 fails with message_text_16, passes on the overflow of 2 and skips the key table.
  const Case cases[] = {
      {"all written", DeviceTypeCode::MouseWired, 0, 1, {1, "", -1}, true},
      {"macro area not written",
       DeviceTypeCode::MouseWired,
       -1,
       1,
       {0, "message_text_7", -1},
       true},
      {"macros too big", DeviceTypeCode::MouseWired, 2, 1, {0, "message_text_16", 2}, false},
      {"key table not written", DeviceTypeCode::KeyboardWired, 0, 0, {0, "", -1}, true},
      // A class without a key table has none to write.
      {"no key table", DeviceTypeCode::MousePad, 0, 0, {1, "", -1}, true},
  };
  for (const Case& c : cases) {
    test::FakeHidBackend backend;
    OrderDevice device(backend);
    device.SetKind(c.kind);
    device.macroResult = c.macroResult;
    device.keyResult = c.keyResult;
    EXPECT_EQ(device.ApplyWholeProfile(1920, 1080), c.expected) << c.what;
    // The order is always profile block, used macros, macro write, then key table. The block gets
    // profile 0, values 0 and 1, and the screen size.
    std::vector<std::string> expected = {"WriteProfileBlock 0 0 1 1920x1080", "UsedMacros",
                                         "WriteMacros 2"};
    if (c.keyTableWritten) expected.push_back("WriteKeyTableFromProfile 0");
    EXPECT_EQ(device.calls, expected) << c.what;
  }
}

TEST(ApplyWholeProfile, FactorySettingsAreWrittenOnlyOnceLoadedAndReportEveryWrite) {
  struct Case {
    const char* what;
    int factoryResult;
    int keyResult;
    int result;
    bool written;
  };
  // A factory profile that cannot be loaded writes nothing. A failed key table write fails the
  // result even though the block is still written.
  const Case cases[] = {
      {"restored", 1, 1, 1, true},
      {"key table not written", 1, 0, 0, true},
      {"factory profile unreadable", 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    test::FakeHidBackend backend;
    OrderDevice device(backend);
    device.SetKind(DeviceTypeCode::MouseWired);
    device.factoryResult = c.factoryResult;
    device.keyResult = c.keyResult;
    EXPECT_EQ(device.RestoreFactorySettings(1366, 768), (ProfileApplyResult{c.result, "", -1}))
        << c.what;
    // Restoring loads first and then writes the key table before the block, the reverse of
    // ApplyWholeProfile.
    std::vector<std::string> expected = {"LoadFactoryProfile"};
    if (c.written) {
      expected.push_back("WriteKeyTableFromProfile 0");
      expected.push_back("WriteProfileBlock 0 0 1 1366x768");
    }
    EXPECT_EQ(device.calls, expected) << c.what;
  }
}

// ---- glow and ring of the device ----

TEST(Glow, StepDecaysOneKeyAndTheRingFeedsTheFirstNine) {
  test::FakeHidBackend backend;
  TestDevice device(backend);
  device.Lighting().Glow()[5] = 200;
  // One step lowers key 5 from 200 to 160 and stores the new value.
  EXPECT_EQ(device.Lighting().GlowStep(5, 0), 160);
  EXPECT_EQ(device.Lighting().Glow()[5], 160);
  // Index -1 and index 170 both give 0.
  EXPECT_EQ(device.Lighting().GlowStep(-1, 0), 0);
  EXPECT_EQ(device.Lighting().GlowStep(170, 0), 0);
  device.Lighting().Ring()[22] = 1;
  // Rotating by one moves the mark from index 22 round to index 0.
  device.Lighting().RotateRing(1);
  EXPECT_EQ(device.Lighting().Ring()[0], 1);
  device.Lighting().GlowFromRing();
  // A set ring entry becomes full glow, 255, for the matching key.
  EXPECT_EQ(device.Lighting().Glow()[0], 255);
  // ClearGlow clears both the glow values and the ring.
  device.Lighting().ClearGlow();
  EXPECT_EQ(device.Lighting().Glow()[0], 0);
  EXPECT_EQ(device.Lighting().Ring()[0], 0);
}

}  // namespace
}  // namespace skarvel

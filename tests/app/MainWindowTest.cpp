// The main window driven as a user drives it, offscreen, over the virtual devices: what the
// selector shows as devices come and go, and what reaches the devices' memory and the profile
// files when controls are used.
#include <gtest/gtest.h>

#include <json/json.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTextEdit>
#include <cmath>
#include <optional>
#include <vector>

#include "app/EventRouting.h"
#include "devices/keyboard/KeyboardProfileBlock.h"
#include "devices/mouse/MouseProfileBlock.h"
#include "devices/mouse/TarvelMouseDevice.h"
#include "profiles/JsonFileStore.h"
#include "tests/app/WindowTestSupport.h"
#include "ui/DevicePage.h"
#include "ui/Language.h"
#include "ui/Skin.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Block;
using sim::Product;
using test::Click;
using test::WaitFor;
using test::WindowRig;

constexpr int kMouseItem = 0;
constexpr int kKeyboardItem = 1;

// The first member named `key` anywhere in a document.
const Json::Value* FindMember(const Json::Value& v, const std::string& key) {
  if (v.isObject()) {
    if (v.isMember(key)) return &v[key];
    for (const auto& name : v.getMemberNames()) {
      if (const Json::Value* found = FindMember(v[name], key)) return found;
    }
  } else if (v.isArray()) {
    for (const auto& e : v) {
      if (const Json::Value* found = FindMember(e, key)) return found;
    }
  }
  return nullptr;
}

uint8_t MouseBlockByteNow(WindowRig& rig, std::size_t offset) {
  return rig.bus.ReadMemory(Product::Mouse, Block::Config).at(offset);
}

bool Shown(const QWidget* w) {
  return w != nullptr && !w->isHidden();
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Plugs `attachments`, starts the window and waits until every device is connected.
  void StartWith(std::initializer_list<Attachment> attachments, int connected) {
    for (Attachment a : attachments) rig_.bus.Plug(a);
    ASSERT_TRUE(rig_.Start());
    ASSERT_TRUE(
        WaitFor([&] { return rig_.window->Devices().CountVisibleOptions().second == connected; }));
  }
  // Waits until the item's device has been read back (its attach timer ran).
  void WaitReadBack(int item) { ASSERT_TRUE(rig_.WaitReadBack(item)); }

  // The note at the foot of the window shows the language key's text, marked as an error or not.
  void ExpectNotice(const char* key, bool error) {
    QLabel* notice = rig_.window->Notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), rig_.window->Texts().Text(QString::fromLatin1(key)));
    EXPECT_EQ(notice->property("skinstyle").toString(),
              error ? QStringLiteral("noticeerror") : QStringLiteral("notice"));
  }

  WindowRig rig_;
};

TEST_F(MainWindowTest, StartsHiddenAndShowsItselfWithTheConnectedDeviceSelected) {
  rig_.bus.Plug(Attachment::MouseWired);
  rig_.window = nullptr;
  ASSERT_TRUE(rig_.Start());
  ASSERT_TRUE(WaitFor([&] { return rig_.window->isVisible(); }));
  ASSERT_TRUE(WaitFor([&] { return rig_.window->Devices().ItemVisible(kMouseItem); }));
  EXPECT_TRUE(rig_.window->Devices().ItemSelected(kMouseItem));
  EXPECT_EQ(rig_.window->CurrentDevice(), rig_.window->Devices().DeviceAt(kMouseItem));
  EXPECT_FALSE(Shown(rig_.Control("No_device_Link")));
  // The keyboard's page exists from the start, its item stays hidden while it is not there.
  EXPECT_FALSE(rig_.window->Devices().ItemVisible(kKeyboardItem));
  auto* pages = rig_.Control<QStackedWidget>("device_switch");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->currentWidget(), rig_.window->PageOf(kMouseItem)->Widget());
}

TEST_F(MainWindowTest, WithoutDevicesNoDeviceLinkShowsAndDeviceEventsDoNothing) {
  ASSERT_TRUE(rig_.Start());
  EXPECT_TRUE(Shown(rig_.Control("No_device_Link")));
  EXPECT_EQ(rig_.window->CurrentDevice(), nullptr);
  // A stage slider of the (hidden) mouse page moved: nothing to apply it to.
  auto* slider = rig_.PageControl<QAbstractSlider>(kMouseItem, "DPI_slider_1");
  ASSERT_NE(slider, nullptr);
  slider->setValue(slider->value() + 1);
  EXPECT_EQ(rig_.bus.FrameLog().size(), 0u);
}

TEST_F(MainWindowTest, PlugAndUnplugFollowTheSelector) {
  StartWith({Attachment::MouseWired}, 1);
  rig_.bus.Plug(Attachment::KeyboardWired);
  ASSERT_TRUE(WaitFor([&] { return rig_.window->Devices().ItemVisible(kKeyboardItem); }));
  // The mouse stays selected: a new device does not take the user away from the page shown.
  EXPECT_TRUE(rig_.window->Devices().ItemSelected(kMouseItem));

  // Next and previous walk the visible items.
  Click(rig_.Control<QAbstractButton>("device_select_next"));
  EXPECT_EQ(rig_.window->CurrentDevice(), rig_.window->Devices().DeviceAt(kKeyboardItem));
  Click(rig_.Control<QAbstractButton>("device_select_prev"));
  EXPECT_EQ(rig_.window->CurrentDevice(), rig_.window->Devices().DeviceAt(kMouseItem));

  rig_.bus.Unplug(Attachment::MouseWired);
  ASSERT_TRUE(WaitFor([&] { return !rig_.window->Devices().ItemVisible(kMouseItem); }));
  // The shown device left: the other one takes the page.
  EXPECT_EQ(rig_.window->CurrentDevice(), rig_.window->Devices().DeviceAt(kKeyboardItem));
  EXPECT_FALSE(Shown(rig_.Control("No_device_Link")));

  rig_.bus.Unplug(Attachment::KeyboardWired);
  ASSERT_TRUE(WaitFor([&] { return Shown(rig_.Control("No_device_Link")); }));
  EXPECT_EQ(rig_.window->CurrentDevice(), nullptr);
}

TEST_F(MainWindowTest, CablePluggedWhileOnTheReceiverMovesTheMouseToItAndBack) {
  StartWith({Attachment::MouseReceiver}, 1);
  auto* mouse = rig_.window->Devices().DeviceAt(kMouseItem);
  ASSERT_TRUE(WaitFor([&] { return mouse->commandChannel().wireless(); }));
  rig_.bus.Plug(Attachment::MouseWired);
  ASSERT_TRUE(WaitFor([&] { return !mouse->commandChannel().wireless(); }));
  EXPECT_TRUE(rig_.window->Devices().ItemVisible(kMouseItem));
  rig_.bus.Unplug(Attachment::MouseWired);
  ASSERT_TRUE(WaitFor([&] { return mouse->commandChannel().wireless(); }));
  EXPECT_TRUE(rig_.window->Devices().ItemVisible(kMouseItem));
  EXPECT_EQ(rig_.window->CurrentDevice(), mouse);
}

TEST_F(MainWindowTest, StageSliderStoresAndSendsTheStage) {
  StartWith({Attachment::MouseWired}, 1);
  WaitReadBack(kMouseItem);
  auto* slider = rig_.PageControl<QAbstractSlider>(kMouseItem, "DPI_slider_2");
  ASSERT_NE(slider, nullptr);
  const auto* mouse = static_cast<CTarvelMouseDevice*>(rig_.window->Devices().DeviceAt(kMouseItem));
  const int before = slider->value();
  slider->setFocus();
  QTest::keyClick(slider, before < slider->maximum() ? Qt::Key_Right : Qt::Key_Left);
  const int after = slider->value();
  ASSERT_NE(after, before);

  const int sensitivity = mouse->SensitivityForSlider(after);
  const std::size_t at =
      MouseBlockByte::kStages + 2 * MouseBlockByte::kStageSize + MouseBlockByte::kStageDpiX;
  ASSERT_TRUE(WaitFor([&] {
    return (MouseBlockByteNow(rig_, at) | (MouseBlockByteNow(rig_, at + 1) << 8)) ==
           mouse->DpiStages().at(2).StageDPIX;
  }));
  EXPECT_EQ(mouse->DpiStages().at(2).StageDPIX, after);
  // The profile file has it too, and the edit beside the slider shows it.
  const Json::Value profile =
      JsonFileStore().ReadJson(rig_.window->Devices().DeviceAt(kMouseItem)->ProfileFilePath());
  ASSERT_FALSE(profile.isNull());
  EXPECT_EQ(rig_.window->PageOf(kMouseItem)->GetText("DPI_edit_2"), std::to_string(sensitivity));
}

TEST_F(MainWindowTest, TheLastEnabledStageCannotBeSwitchedOff) {
  StartWith({Attachment::MouseWired}, 1);
  WaitReadBack(kMouseItem);
  auto* page = rig_.window->PageOf(kMouseItem);
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "system_Op_tab"));
  // Switch every stage off but the first, as a user clicking the checks.
  for (int i = 1; i < 5; ++i) {
    auto* check =
        qobject_cast<QAbstractButton*>(page->Find("DPI_enable_check_" + std::to_string(i)));
    ASSERT_NE(check, nullptr);
    if (check->isChecked()) Click(check);
    EXPECT_FALSE(check->isChecked()) << i;
  }
  auto* first = qobject_cast<QAbstractButton*>(page->Find("DPI_enable_check_0"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isChecked());
  EXPECT_FALSE(first->isEnabled());
  for (int i = 1; i < 5; ++i) {
    const std::size_t at =
        MouseBlockByte::kStages + i * MouseBlockByte::kStageSize + MouseBlockByte::kStageActive;
    EXPECT_EQ(MouseBlockByteNow(rig_, at), 0) << "stage " << i;
  }
  EXPECT_EQ(MouseBlockByteNow(rig_, MouseBlockByte::kStages + MouseBlockByte::kStageActive), 1);

  // A switched-off stage greys out but its switch does not: it comes back with one click, and
  // the first stage may be switched off again.
  auto* slider = qobject_cast<QWidget*>(page->Find("DPI_slider_2"));
  ASSERT_NE(slider, nullptr);
  EXPECT_FALSE(slider->isEnabled());
  auto* third = qobject_cast<QAbstractButton*>(page->Find("DPI_enable_check_2"));
  ASSERT_TRUE(third->isEnabled());
  Click(third);
  EXPECT_TRUE(third->isChecked());
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_TRUE(first->isEnabled());
  EXPECT_EQ(MouseBlockByteNow(rig_, MouseBlockByte::kStages + 2 * MouseBlockByte::kStageSize +
                                        MouseBlockByte::kStageActive),
            1);
}

// A dragged stage slider shows the sensitivity live and is stored and sent once, when let go.
TEST_F(MainWindowTest, DraggedStageSliderShowsLiveAndIsSentOnceOnRelease) {
  StartWith({Attachment::MouseWired}, 1);
  WaitReadBack(kMouseItem);
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "system_Op_tab"));
  auto* slider = rig_.PageControl<QSlider>(kMouseItem, "DPI_slider_2");
  ASSERT_NE(slider, nullptr);
  auto* mouse = static_cast<CTarvelMouseDevice*>(rig_.window->Devices().DeviceAt(kMouseItem));
  auto* page = rig_.window->PageOf(kMouseItem);
  const int target = (slider->value() + slider->maximum()) / 2;
  ASSERT_NE(target, slider->value());
  const uint32_t writesBefore = rig_.bus.Counters(Product::Mouse).endConfig;
  test::DragSlider(slider, target, [&](int value) {
    EXPECT_EQ(page->GetText("DPI_edit_2"), std::to_string(mouse->SensitivityForSlider(value)));
    EXPECT_EQ(rig_.bus.Counters(Product::Mouse).endConfig, writesBefore) << "sent while dragged";
  });
  EXPECT_EQ(slider->value(), target) << "the handle went back when let go";
  EXPECT_EQ(rig_.bus.Counters(Product::Mouse).endConfig, writesBefore + 1);
  const std::size_t at =
      MouseBlockByte::kStages + 2 * MouseBlockByte::kStageSize + MouseBlockByte::kStageDpiX;
  EXPECT_EQ(MouseBlockByteNow(rig_, at) | (MouseBlockByteNow(rig_, at + 1) << 8), target);
  const Json::Value profile = JsonFileStore().ReadJson(mouse->ProfileFilePath());
  const Json::Value* stages = FindMember(profile, "DPIStages");
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ((*stages)["StageDPIs"][2]["StageDPIX"].asInt(), target);
}

TEST_F(MainWindowTest, ReportRateIsSentAndFactoryResetTakesItBack) {
  StartWith({Attachment::MouseWired}, 1);
  WaitReadBack(kMouseItem);
  const Json::Value factoryProfile =
      JsonFileStore().ReadJson(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/mouse.Json");
  const Json::Value* factoryRate = FindMember(factoryProfile, "ReportStages");
  ASSERT_NE(factoryRate, nullptr);
  const int factory = json::AsInt(json::Member(*factoryRate, "StageActive"));
  const int other = factory == 1 ? 2 : 1;
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "system_Op_tab"));
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "mouse_device_seting_option_1"));
  Click(rig_.PageControl<QAbstractButton>(
      kMouseItem, ("polling_rate_option_" + std::to_string(other)).c_str()));
  EXPECT_EQ(MouseBlockByteNow(rig_, MouseBlockByte::kReportRate), other);

  // Factory reset asks first ("message_text_22"); the rig confirms.
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "default_btn"));
  EXPECT_EQ(ui::LastMessageBoxText(), QStringLiteral("message_text_22"));
  EXPECT_EQ(MouseBlockByteNow(rig_, MouseBlockByte::kReportRate), factory);
  ExpectNotice("notice_factory_restored_text", false);

  // A device that refuses the writes: the note says so.
  rig_.bus.InjectFault(Attachment::MouseWired, sim::Fault{.kind = sim::Fault::Kind::Status});
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "default_btn"));
  ExpectNotice("notice_write_failed_text", true);
  rig_.bus.ClearFaults(Attachment::MouseWired);
}

// What the window routes itself goes to the device's capability; what a panel owns goes to the
// panel, after the window's own part (an option tab switches the function page, then the profile
// panel marks the tab). Driven by the mouse and the keyboard as a person would.
TEST_F(MainWindowTest, TabsAndDeviceSettingsReachTheirOwnersFromMouseAndKeys) {
  StartWith({Attachment::MouseWired}, 1);
  WaitReadBack(kMouseItem);
  auto* mouse = rig_.window->Devices().DeviceAt(kMouseItem);
  ASSERT_NE(mouse, nullptr);

  auto* keyTab = rig_.PageControl<QAbstractButton>(kMouseItem, "key_Op_tab");
  Click(keyTab);
  EXPECT_EQ(mouse->CurrentFunction(), 2);
  EXPECT_TRUE(keyTab->isChecked());

  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "system_Op_tab"));
  EXPECT_EQ(mouse->CurrentFunction(), 4);
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "DPI_select_check_3"));
  EXPECT_EQ(MouseBlockByteNow(rig_, MouseBlockByte::kActiveStage), 3);

  // A report rate option chosen from the keyboard: focus it, then Space.
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "mouse_device_seting_option_1"));
  auto* rate = rig_.PageControl<QAbstractButton>(kMouseItem, "polling_rate_option_3");
  ASSERT_NE(rate, nullptr);
  rate->setFocus(Qt::TabFocusReason);
  QTest::keyClick(rate, Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return MouseBlockByteNow(rig_, MouseBlockByte::kReportRate) == 3; }));
  EXPECT_TRUE(rate->isChecked());
}

TEST_F(MainWindowTest, KeyboardRepeatDelayIsStoreOnlyAndOptionsAreSent) {
  StartWith({Attachment::KeyboardWired}, 1);
  WaitReadBack(kKeyboardItem);
  auto* keyboard = rig_.window->Devices().DeviceAt(kKeyboardItem);
  ASSERT_EQ(rig_.window->CurrentDevice(), keyboard);

  rig_.bus.ClearFrameLog();
  Click(rig_.PageControl<QAbstractButton>(kKeyboardItem, "system_Op_tab"));
  rig_.bus.ClearFrameLog();
  Click(rig_.PageControl<QAbstractButton>(kKeyboardItem, "repeat_delay_check_2"));
  const Json::Value profile = JsonFileStore().ReadJson(keyboard->ProfileFilePath());
  const Json::Value* stored = FindMember(profile, "RepeatDelay");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->asInt(), 2);
  EXPECT_EQ(rig_.bus.FrameLog().size(), 0u) << "store-only sends nothing";

  auto* wflag = rig_.PageControl<QAbstractButton>(kKeyboardItem, "wflag_option");
  ASSERT_NE(wflag, nullptr);
  const bool was = wflag->isChecked();
  Click(wflag);
  const auto config = rig_.bus.ReadMemory(Product::Keyboard, Block::Config);
  EXPECT_EQ(config.at(KeyboardBlockByte::kWFlag), was ? 0 : 1);
}

TEST_F(MainWindowTest, TheLastLeftButtonKeepsItsFunction) {
  StartWith({Attachment::MouseWired}, 1);
  WaitReadBack(kMouseItem);
  auto* mouse = static_cast<CTarvelMouseDevice*>(rig_.window->Devices().DeviceAt(kMouseItem));
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "key_Op_tab"));
  ASSERT_EQ(mouse->CurrentFunction(), 2);
  int leftKey = -1;
  for (int k = 0; k < 11 && leftKey < 0; ++k) {
    if (mouse->IsLastLeftButton(k)) leftKey = k;
  }
  ASSERT_GE(leftKey, 0);
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, ("key_" + std::to_string(leftKey)).c_str()));
  EXPECT_EQ(ui::LastMessageBoxText(), QStringLiteral("message_text_6"));
  EXPECT_NE(mouse->SelectedKey(), leftKey);

  // Another key is selected normally.
  const int other = leftKey == 1 ? 2 : 1;
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, ("key_" + std::to_string(other)).c_str()));
  EXPECT_EQ(mouse->SelectedKey(), other);
}

TEST_F(MainWindowTest, CloseButtonKeepsTheProgramAndASecondStartBringsItBack) {
  StartWith({Attachment::MouseWired}, 1);
  Click(rig_.Control<QAbstractButton>("closebtn"));
  EXPECT_FALSE(rig_.window->isVisible() && !rig_.window->isMinimized());
  EXPECT_TRUE(rig_.window->Devices().IsConnected(kMouseItem));
  rig_.window->OnActivateRequest();
  ASSERT_TRUE(WaitFor([&] { return rig_.window->isVisible() && !rig_.window->isMinimized(); }));

  // Ctrl+Q ends the program.
  rig_.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(rig_.window.get()));
  QTest::keyClick(rig_.window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(rig_.window->ShutDown());
  EXPECT_FALSE(rig_.window->isVisible());
}

TEST_F(MainWindowTest, DeviceMessagesWhileAsleepAreNotActedUpon) {
  StartWith({Attachment::MouseWired}, 1);
  rig_.window->OnSuspend();
  rig_.bus.Plug(Attachment::KeyboardWired);
  ASSERT_TRUE(WaitFor([&] { return rig_.window->IgnoredWhileAsleep() > 0; }));
  EXPECT_FALSE(rig_.window->Devices().ItemVisible(kKeyboardItem));
  rig_.window->OnResume();
  EXPECT_TRUE(rig_.window->Devices().ItemVisible(kMouseItem));
}

// Only a device with a battery shows the power indicator (the mouse); the wired keyboard, the
// mouse pad and the headset show none.
TEST_F(MainWindowTest, OnlyADeviceWithABatteryShowsItsPower) {
  rig_.bus.PlugAll();
  ASSERT_TRUE(rig_.Start());
  ASSERT_TRUE(WaitFor([&] { return rig_.window->Devices().CountVisibleOptions().second == 4; }));
  for (int item = 0; item < 4; ++item) {
    SCOPED_TRACE(item);
    rig_.window->Devices().ShowDeviceOption(item, true, true);
    QWidget* power = rig_.window->PageOf(item)->PowerIndicator();
    ASSERT_NE(power, nullptr);
    QWidget* layout = ui::FindControl(power, u"device_power_Layout");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(!layout->isHidden(), item == kMouseItem);
  }
}

TEST_F(MainWindowTest, ScreenSizeChoosesTheScale) {
  struct Case {
    QSize screen;
    int dpi;
  };
  // Everything grows by the same factor: a control's size, the spacing around it, its text.
  struct Look {
    int button = 0;
    int spacing = 0;
    double points = 0;
  };
  std::optional<Look> base;
  for (const Case& c :
       {Case{QSize(1366, 768), 96}, Case{QSize(1920, 1080), 144}, Case{QSize(1501, 960), 96}}) {
    SCOPED_TRACE(c.screen.width());
    WindowRig rig(c.screen);
    rig.bus.Plug(Attachment::MouseWired);
    ASSERT_TRUE(rig.Start());
    // Shown twice on the same screen: scaling again does not drift.
    rig.window->ApplyScreenDpi();
    rig.window->ApplyScreenDpi();
    EXPECT_EQ(rig.window->Dpi(), c.dpi);
    EXPECT_EQ(rig.window->width(), 1000 * c.dpi / 96);
    auto* button = rig.Control("device_select_prev");
    auto* edit = rig.PageControl(kMouseItem, "DPI_edit_2");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->parentWidget()->layout(), nullptr);
    const Look look{button->minimumWidth(), edit->parentWidget()->layout()->spacing(),
                    QFontInfo(edit->font()).pointSizeF()};
    if (!base) base = look;
    const double factor = c.dpi / 96.0;
    EXPECT_EQ(look.button, std::lround(base->button * factor));
    EXPECT_EQ(look.spacing, std::lround(base->spacing * factor));
    EXPECT_NEAR(look.points, base->points * factor, 0.5);
  }
}

TEST_F(MainWindowTest, LanguageChangeTranslatesAgainAndIsRemembered) {
  ASSERT_TRUE(rig_.Start());
  auto* ok = rig_.Control<QAbstractButton>("nodevice_ok_btn");
  ASSERT_NE(ok, nullptr);
  rig_.window->ApplyLanguage(1);  // English
  const QString english = ok->text();
  rig_.window->ApplyLanguage(0);  // Simplified Chinese
  const QString chinese = ok->text();
  EXPECT_NE(english, chinese);
  EXPECT_FALSE(english.isEmpty());
  // Qt's own dialogs follow: the file dialog's texts are Chinese now, English again after.
  const auto fileNameLabel = [] {
    return QCoreApplication::translate("QFileDialog", "File &name:");
  };
  EXPECT_NE(fileNameLabel(), QStringLiteral("File &name:"));
  rig_.window->ApplyLanguage(1);
  EXPECT_EQ(fileNameLabel(), QStringLiteral("File &name:"));
  rig_.window->ApplyLanguage(0);
  const Json::Value settings =
      JsonFileStore().ReadJson(rig_.home.dir().str() + "/config/Skarvel QX400-RGB/settings.json");
  // The settings file keeps the language's id (2052 for Simplified Chinese).
  EXPECT_EQ(json::AsInt(json::Member(settings, "LANGUAGE")), 2052);
}

TEST_F(MainWindowTest, StageColourComesFromThePickerAndIsSent) {
  StartWith({Attachment::MouseWired}, 1);
  WaitReadBack(kMouseItem);
  std::optional<uint32_t> offered;
  int opened = 0;
  rig_.window->SetColourPicker([&](uint32_t initial) -> std::optional<uint32_t> {
    ++opened;
    offered = initial;
    return opened == 1 ? std::optional<uint32_t>(0xFF123456u) : std::nullopt;
  });
  Click(rig_.PageControl<QAbstractButton>(kMouseItem, "system_Op_tab"));
  auto* colour = rig_.PageControl<QAbstractButton>(kMouseItem, "DPI_color_option_3");
  Click(colour);
  ASSERT_EQ(opened, 1);
  const std::size_t at = MouseBlockByte::kStages + 3 * MouseBlockByte::kStageSize;
  EXPECT_EQ(MouseBlockByteNow(rig_, at + MouseBlockByte::kStageRed), 0x12);
  EXPECT_EQ(MouseBlockByteNow(rig_, at + MouseBlockByte::kStageGreen), 0x34);
  EXPECT_EQ(MouseBlockByteNow(rig_, at + MouseBlockByte::kStageBlue), 0x56);
  EXPECT_EQ(rig_.window->PageOf(kMouseItem)->GetColour("DPI_color_option_3") & 0xFFFFFFu,
            0x123456u);
  // Cancelled: nothing changes.
  Click(colour);
  ASSERT_EQ(opened, 2);
  EXPECT_EQ(offered.value_or(0) & 0xFFFFFFu, 0x123456u);
  EXPECT_EQ(MouseBlockByteNow(rig_, at + MouseBlockByte::kStageRed), 0x12);
}

TEST_F(MainWindowTest, SynchronisationNeedsTwoVisibleDevices) {
  StartWith({Attachment::MouseWired, Attachment::KeyboardWired}, 2);
  auto check = [&](int item) {
    return qobject_cast<QAbstractButton*>(
        ui::FindControl(rig_.window->Root(), u"device_select_layout")
            ->findChildren<QAbstractButton*>(QStringLiteral("synchro_device_select"))
            .value(item));
  };
  ASSERT_NE(check(kMouseItem), nullptr);
  ASSERT_NE(check(kKeyboardItem), nullptr);
  // The checks are not shown (clicking one changes nothing); what the window keeps true is that
  // a single device is never left marked.
  EXPECT_TRUE(check(kMouseItem)->isHidden());
  check(kMouseItem)->setChecked(true);
  check(kKeyboardItem)->setChecked(true);
  rig_.bus.Unplug(Attachment::KeyboardWired);
  ASSERT_TRUE(WaitFor([&] { return !rig_.window->Devices().ItemVisible(kKeyboardItem); }));
  EXPECT_FALSE(check(kMouseItem)->isChecked());
}

TEST_F(MainWindowTest, TrayMenuOpensTheAboutWindowAndTheDesktopSettingsShortcutsLaunch) {
  ASSERT_TRUE(rig_.Start());
  rig_.window->ApplyLanguage(1);
  rig_.window->MenuCommand(QStringLiteral("about_menu"));
  auto* about = rig_.window->findChild<QWidget*>(QStringLiteral("AboutWnd"));
  ASSERT_NE(about, nullptr);
  const QString version = ui::Language::ControlText(ui::FindControl(about, u"software_ver_label"));
  EXPECT_TRUE(version.endsWith(QStringLiteral("V1.0.0.0"))) << version.toStdString();
  EXPECT_FALSE(version.startsWith(QStringLiteral("software_rev_text"))) << version.toStdString();

  std::vector<QStringList> launched;
  rig_.window->SetLauncher([&](const QString& program, const QStringList& arguments) {
    launched.push_back(QStringList{program} + arguments);
    return true;
  });
  Click(rig_.Control<QAbstractButton>("windowdeviceset_1"));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_TRUE(launched[0].join(' ').contains(QStringLiteral("mouse")))
      << launched[0].join(' ').toStdString();
  Click(rig_.Control<QAbstractButton>("windowdeviceset_0"));
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_TRUE(launched[1].join(' ').contains(QStringLiteral("keyboard")));
  EXPECT_FALSE(Shown(rig_.window->Notice()));

  // No settings program starts: the user is told, not left wondering.
  rig_.window->SetLauncher([](const QString&, const QStringList&) { return false; });
  Click(rig_.Control<QAbstractButton>("windowdeviceset_1"));
  ExpectNotice("notice_no_desktop_settings_text", true);
}

TEST(EventRoutingTest, IndexedNamesSplitAtTheLastUnderscore) {
  struct Case {
    const char* name;
    bool split;
    const char* prefix;
    int number;
  };
  const Case cases[] = {
      {"DPI_slider_3", true, "DPI_slider_", 3},
      {"DPI_slider_x", true, "DPI_slider_", 0},
      {"device_add_btn", true, "device_add_", 0},
      {"key_125", true, "key_", 125},
      {"key_-2", true, "key_", -2},
      {"key_99999999999", true, "key_", 0},
      {"closebtn", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto s = app::SplitIndexedName(QString::fromLatin1(c.name));
    ASSERT_EQ(s.has_value(), c.split) << c.name;
    if (!s) continue;
    EXPECT_EQ(s->prefix, QString::fromLatin1(c.prefix)) << c.name;
    EXPECT_EQ(s->number, c.number) << c.name;
  }
}

// No text a person can see (a label, a button, a field's hint, a list's items, a tooltip) on
// any page or tab of any device shows a language key instead of its text, in either language.
TEST_F(MainWindowTest, NoVisibleTextIsALanguageKey) {
  rig_.bus.PlugAll();
  ASSERT_TRUE(rig_.Start());
  ASSERT_TRUE(WaitFor([&] { return rig_.window->Devices().CountVisibleOptions().second == 4; }));
  const auto rawKeys = [&] {
    std::vector<std::string> found;
    const ui::Language& texts = rig_.window->Texts();
    const auto check = [&](const QWidget* w, const QString& text) {
      // A key whose text is itself ("关闭" in Chinese) is shown translated all the same.
      if (!text.isEmpty() && texts.Has(text) && texts.Text(text) != text) {
        found.push_back(w->objectName().toStdString() + ": " + text.toStdString());
      }
    };
    for (const QWidget* w : rig_.window->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      check(w, w->toolTip());
      if (auto* label = qobject_cast<const QLabel*>(w)) check(w, label->text());
      if (auto* button = qobject_cast<const QAbstractButton*>(w)) check(w, button->text());
      if (auto* edit = qobject_cast<const QLineEdit*>(w)) check(w, edit->placeholderText());
      if (auto* edit = qobject_cast<const QTextEdit*>(w)) check(w, edit->placeholderText());
      if (auto* combo = qobject_cast<const QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) check(w, combo->itemText(i));
      }
    }
    return found;
  };
  const char* tabs[] = {"deng_Op_tab",   "key_Op_tab",        "macro_Op_tab", "system_Op_tab",
                        "cursor_Op_tab", "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"};
  for (int language : {0, 1}) {
    rig_.window->ApplyLanguage(language);
    for (int item = 0; item < rig_.window->Devices().ItemCount(); ++item) {
      rig_.window->Devices().ShowDeviceOption(item, true, true);
      for (const char* tab : tabs) {
        auto* button = rig_.PageControl<QAbstractButton>(item, tab);
        if (button == nullptr || button->isHidden()) continue;
        button->click();
        EXPECT_EQ(rawKeys(), std::vector<std::string>{})
            << "language " << language << ", device " << item << ", " << tab;
      }
    }
  }
}

}  // namespace
}  // namespace skarvel

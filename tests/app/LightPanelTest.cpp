// The light panel of the device pages, driven through the window as a user drives it, over the
// virtual devices: what reaches the devices' memory and the profile files, and which parameter
// groups each mode leaves usable.
#include <gtest/gtest.h>

#include <json/json.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/TarvelUSBDevice.h"
#include "devices/keyboard/KeyColourTable.h"
#include "devices/keyboard/KeyboardProfileBlock.h"
#include "devices/mouse/MouseProfileBlock.h"
#include "devices/mousepad/LightImage.h"
#include "profiles/JsonFileStore.h"
#include "tests/app/WindowTestSupport.h"
#include "ui/DevicePage.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Block;
using sim::Product;
using test::Click;
using test::WaitFor;
using test::WindowRig;

// Every kind's block starts with the same light bytes at profile 0.
static_assert(MouseBlockByte::kGreen == KeyboardBlockByte::kGreen &&
              KeyboardBlockByte::kGreen == LightImageByte::kGreen);
// These asserts let the tests read the multi-colour and effect bytes through KeyboardBlockByte
// offsets for any product, as the colour and mode tests do for mice, pads and headsets.
static_assert(MouseBlockByte::kMultiColor == KeyboardBlockByte::kMultiColor &&
              KeyboardBlockByte::kMultiColor == LightImageByte::kMultiColor);
static_assert(MouseBlockByte::kEffect == KeyboardBlockByte::kEffect &&
              KeyboardBlockByte::kEffect == LightImageByte::kEffect);

// isHidden checks only the widget's own hidden flag, so a control counts as shown even while an
// ancestor is hidden. A null control counts as not shown.
bool Shown(const QWidget* w) {
  return w != nullptr && !w->isHidden();
}

// Picks an item of a drop-down list (what the list reports when the user picks one).
void Choose(QComboBox* combo, int index) {
  ASSERT_NE(combo, nullptr);
  // The list must be visible to be picked, so the helper fails when a mode has hidden the group
  // the list belongs to.
  ASSERT_TRUE(combo->isVisible()) << combo->objectName().toStdString();
  ASSERT_LT(index, combo->count()) << combo->objectName().toStdString();
  combo->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, which Qt sends only for a user's pick, so it is
  // emitted by hand.
  emit combo->activated(index);
}

// Each Start builds a whole new window rig, so tests that loop over cases get a fresh window and
// freshly plugged devices for each case.
class LightPanelTest : public ::testing::Test {
 protected:
  // A fresh window with `attachments` plugged, the first one's device read back and shown with
  // its light page.
  void Start(std::initializer_list<Attachment> attachments) {
    // The old rig is destroyed before the new one is built, so two windows and buses never exist
    // at once.
    rig_.reset();
    rig_ = std::make_unique<WindowRig>();
    for (Attachment a : attachments) rig_->bus.Plug(a);
    // Memory reads go to the first attachment's product, and the device read back below is
    // expected to be that one.
    product_ = sim::ProductOf(*attachments.begin());
    ASSERT_TRUE(rig_->Start());
    // Waits until the device list offers one visible option for each plugged attachment.
    ASSERT_TRUE(WaitFor([&] {
      return rig_->window->Devices().CountVisibleOptions().second ==
             static_cast<int>(attachments.size());
    }));
    device_ = rig_->WaitCurrentReadBack();
    ASSERT_NE(device_, nullptr);
    // The page index that Control looks widgets up on.
    item_ = rig_->window->Devices().ItemOf(device_);
    rig_->window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig_->window.get()));
    // The light page is the first function page; its tab brings it back when another is shown.
    if (auto* tab = Control<QAbstractButton>("deng_Op_tab"); tab != nullptr && tab->isVisible()) {
      Click(tab);
    }
  }

  template <typename T = QWidget>
  T* Control(const char* name) const {
    return rig_->PageControl<T>(item_, name);
  }

  // Types `text` into an edit and leaves it for the mode list, as a user moving on would.
  void TypeAndLeave(const char* edit, const QString& text) {
    auto* field = Control<QLineEdit>(edit);
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return field->hasFocus(); }));
    field->selectAll();
    // Backspace after selecting all clears the field even when `text` is empty. Typing ""
    // therefore leaves an empty field, which the colour test expects to be shown as "0".
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    Control("light_combo_modeSelect")->setFocus(Qt::MouseFocusReason);
    // Leaving the field is waited for, so whatever it does on losing focus has run before the test
    // reads back.
    ASSERT_TRUE(WaitFor([&] { return !field->hasFocus(); }));
  }

  uint8_t BlockByte(std::size_t offset) const {
    // at throws for an offset past the end of the block, which gtest reports as a failure.
    return rig_->bus.ReadMemory(product_, Block::Config).at(offset);
  }

  Json::Value ProfileSection(const char* key) const {
    // Read anew on each call, so it reflects the latest change.
    const Json::Value doc = JsonFileStore().ReadJson(device_->ProfileFilePath());
    return doc["Device"][0][key];
  }

  std::unique_ptr<WindowRig> rig_;
  CTarvelUSBDevice* device_ = nullptr;
  int item_ = -1;
  Product product_ = Product::Mouse;
};

TEST_F(LightPanelTest, TypedColourComponentsAreClampedShownAndSentWithoutMultiColour) {
  struct Case {
    Attachment attachment;
    int mode;  // one that offers the colour and the multi-colour option
    const char* edit;
    const char* typed;
    const char* shown;
    std::size_t byte;
    uint8_t sent;
    const char* key;
  };
  const Case cases[] = {
      {Attachment::MouseWired, 0, "deng_edit_G", "300", "255", MouseBlockByte::kGreen, 255,
       "Green"},
      {Attachment::KeyboardWired, 1, "deng_edit_B", "", "0", KeyboardBlockByte::kBlue, 0, "Blue"},
      {Attachment::MousePad, 0, "deng_edit_R", "abc", "0", LightImageByte::kRed, 0, "Red"},
      {Attachment::Headset, 2, "deng_edit_G", "77", "77", LightImageByte::kGreen, 77, "Green"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit + std::string(" typed \"") + c.typed + "\"");
    // A fresh window for each case, so one product's state cannot leak into the next.
    Start({c.attachment});
    Choose(Control<QComboBox>("light_combo_modeSelect"), c.mode);
    // White with the multi-colour option on: every component starts at 255.
    Click(Control<QAbstractButton>("color_option_7"));
    Click(Control<QAbstractButton>("deng_7color_check"));
    // The multi-colour byte is 1 while the option is on.
    ASSERT_EQ(BlockByte(KeyboardBlockByte::kMultiColor), 1);
    ASSERT_EQ(BlockByte(c.byte), 255);

    rig_->bus.ClearFrameLog();
    TypeAndLeave(c.edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(Control<QLineEdit>(c.edit)->text(), QString::fromLatin1(c.shown));
    // 300 is clamped to 255, empty and non-numeric text both give 0, and 77 stays 77.
    EXPECT_EQ(BlockByte(c.byte), c.sent);
    // Typing a component switches the multi-colour option off in the block, the check box and the
    // profile.
    EXPECT_EQ(BlockByte(KeyboardBlockByte::kMultiColor), 0);
    EXPECT_FALSE(Control<QAbstractButton>("deng_7color_check")->isChecked());
    const Json::Value light = ProfileSection("LightInfo");
    EXPECT_EQ(light[c.key].asInt(), c.sent);
    EXPECT_EQ(light["MultiColor"].asInt(), 0);
  }
}

TEST_F(LightPanelTest, ModeChangeReachesTheDeviceAndTheProfileFile) {
  struct Case {
    Attachment attachment;
    int mode;
  };
  // The factory mode lists give each mode its index as its code.
  const Case cases[] = {
      {Attachment::MouseWired, 3},
      {Attachment::KeyboardWired, 6},
      {Attachment::MousePad, 4},
      {Attachment::Headset, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attachment));
    Start({c.attachment});
    // The profile must start on another mode, so that the change can be seen.
    ASSERT_NE(ProfileSection("LightInfo")["SelectItem"].asInt(), c.mode);
    Choose(Control<QComboBox>("light_combo_modeSelect"), c.mode);
    EXPECT_EQ(BlockByte(KeyboardBlockByte::kEffect), c.mode);
    EXPECT_EQ(ProfileSection("LightInfo")["SelectItem"].asInt(), c.mode);
    EXPECT_EQ(device_->CurrentLight().SelectItem, c.mode);
    EXPECT_EQ(Control<QComboBox>("light_combo_modeSelect")->currentIndex(), c.mode);
  }
}

// A dragged brightness or speed slider shows its number live and reaches the device and the
// profile once, when it is let go.
TEST_F(LightPanelTest, DraggedSlidersShowTheirValueLiveAndAreSentOnceOnRelease) {
  struct Case {
    Attachment attachment;
    const char* slider;
    const char* label;
    const char* key;   // in the profile's LightInfo
    std::size_t byte;  // in the block
    bool reversed;     // the block holds 4 - value
  };
  const Case cases[] = {
      {Attachment::MouseWired, "deng_light_slider", "light_brightness_text", "Light",
       KeyboardBlockByte::kLight, false},
      {Attachment::KeyboardWired, "deng_speed_slider", "light_speed_text", "Speed",
       KeyboardBlockByte::kSpeed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    Start({c.attachment});
    auto* slider = Control<QSlider>(c.slider);
    ASSERT_NE(slider, nullptr);
    // Targets the far end from where the slider stands, 0 unless it is already there and then its
    // maximum, so the drag always moves.
    const int target = slider->value() == 0 ? slider->maximum() : 0;
    // endConfig counts writes of the config block; the callback checks that it does not move
    // during the drag.
    const uint32_t writesBefore = rig_->bus.Counters(product_).endConfig;
    int lastSeen = slider->value();
    test::DragSlider(slider, target, [&](int value) {
      lastSeen = value;
      EXPECT_EQ(Control<QLabel>(c.label)->text(), QString::number(value));
      EXPECT_EQ(rig_->bus.Counters(product_).endConfig, writesBefore) << "sent while dragged";
    });
    EXPECT_EQ(lastSeen, target);
    EXPECT_EQ(slider->value(), target) << "the handle went back when let go";
    EXPECT_EQ(Control<QLabel>(c.label)->text(), QString::number(target));
    EXPECT_EQ(rig_->bus.Counters(product_).endConfig, writesBefore + 1);
    // For a reversed slider a target of 0 is stored as 4, and a target of 4 as 0.
    EXPECT_EQ(BlockByte(c.byte), c.reversed ? 4 - target : target);
    EXPECT_EQ(ProfileSection("LightInfo")[c.key].asInt(), target);
  }
}

TEST_F(LightPanelTest, KeyboardModesShowTheirOwnGroupsAndTheExtraModeIsSent) {
  Start({Attachment::KeyboardWired});
  auto* modes = Control<QComboBox>("light_combo_modeSelect");
  auto* first = Control<QAbstractButton>("deng_FXL_check");
  ASSERT_NE(first, nullptr);

  // Mode 17 hides the speed group, shows the extra mode list and disables the colour group.
  Choose(modes, 17);
  EXPECT_FALSE(Shown(Control("deng_speed_layout")));
  EXPECT_TRUE(Shown(Control("light_combo_ZZCCmodeSelectLayout")));
  EXPECT_FALSE(Control("light_color_layout")->isEnabled());
  Choose(Control<QComboBox>("light_combo_ZZCCmodeSelect"), 2);
  EXPECT_EQ(BlockByte(KeyboardBlockByte::kZZCCLedMode), 2);
  EXPECT_EQ(ProfileSection("LightInfo")["ZZCCLedMode"].asInt(), 2);

  Choose(modes, 3);
  // The first direction check is relabelled for each mode: clockwise for mode 3, right to left for
  // mode 1.
  EXPECT_EQ(first->property("textKey").toString(), QStringLiteral("light_set_clockwise_text"));
  EXPECT_TRUE(Shown(Control("deng_speed_layout")));
  EXPECT_FALSE(Shown(Control("light_combo_ZZCCmodeSelectLayout")));
  EXPECT_TRUE(Control("light_color_layout")->isEnabled());

  Choose(modes, 1);
  EXPECT_EQ(first->property("textKey").toString(), QStringLiteral("light_set_right_to_left_text"));

  // The mode list names the modes in the user's language and keeps their keys.
  EXPECT_EQ(modes->itemData(1).toString(), QStringLiteral("light_mode_wave"));
  EXPECT_EQ(modes->property("itemKeys").toStringList().value(1), QStringLiteral("light_mode_wave"));
}

TEST_F(LightPanelTest, SameModeButtonNeedsTwoVisibleDevicesAndASharedMode) {
  Start({Attachment::MouseWired});
  auto* modes = Control<QComboBox>("light_combo_modeSelect");
  ASSERT_NE(modes, nullptr);
  // With only one device visible, no mode shows the same-mode button.
  for (int mode = 0; mode < modes->count(); ++mode) {
    Choose(modes, mode);
    EXPECT_FALSE(Shown(Control("deng_same_mode"))) << "mode " << mode;
  }

  rig_->bus.Plug(Attachment::KeyboardWired);
  ASSERT_TRUE(WaitFor([&] { return rig_->window->Devices().CountVisibleOptions().second == 2; }));
  // Plugging the keyboard leaves the mouse as the current device, so the page's controls are still
  // the mouse's.
  ASSERT_EQ(rig_->window->CurrentDevice(), device_);
  Choose(modes, 1);  // shared with the other devices
  EXPECT_TRUE(Shown(Control("deng_same_mode")));
  Choose(modes, 0);
  EXPECT_FALSE(Shown(Control("deng_same_mode")));
}

TEST_F(LightPanelTest, CustomOffDarkensEveryKeyAndStoresTheSelectedGroup) {
  Start({Attachment::KeyboardWired});
  constexpr int kGroup = 2;
  Choose(Control<QComboBox>("light_combo_modeSelect"), 20);
  ASSERT_TRUE(Shown(Control("lightcustom_layout")));
  Choose(Control<QComboBox>("light_combo_custommodeSelect"), kGroup);
  EXPECT_EQ(ProfileSection("CustomLightMode")["CustomLightModeGroupIndex"].asInt(), kGroup);
  EXPECT_EQ(BlockByte(KeyboardBlockByte::kCustomGroup), kGroup);
  Click(Control<QAbstractButton>("color_option_3"));  // green

  const auto page = [&] {
    const std::vector<uint8_t> colours = rig_->bus.ReadMemory(Product::Keyboard, Block::KeyColors);
    // Group 2's colours start 2 * kKeyColourPageSize bytes into the key colour memory.
    const auto begin = colours.begin() + kGroup * kKeyColourPageSize;
    return std::vector<uint8_t>(begin, begin + kKeyColourPageSize);
  };
  const auto stored = [&] { return ProfileSection("CustomLightMode")["LightColorInfo"][kGroup]; };
  const auto count = [](const std::vector<uint8_t>& bytes, uint8_t value) {
    return std::count(bytes.begin(), bytes.end(), value);
  };

  Click(Control<QAbstractButton>("custom_bright_color_btn"));
  // The green preset lights the keys: some bytes are 0xFF, and each of the 126 stored keys has red
  // 0 and green 255.
  EXPECT_GT(count(page(), 0xFF), 0) << "the keys lit in the record's colour";
  ASSERT_EQ(stored().size(), 126u);
  for (const Json::Value& key : stored()) {
    EXPECT_EQ(key["Red"].asInt(), 0);
    EXPECT_EQ(key["Green"].asInt(), 255);
  }

  Click(Control<QAbstractButton>("custom_off_color_btn"));
  // After off, every byte of the group's page is zero and every stored component sums to 0.
  EXPECT_EQ(count(page(), 0), kKeyColourPageSize) << "every key dark";
  ASSERT_EQ(stored().size(), 126u);
  for (const Json::Value& key : stored()) {
    EXPECT_EQ(key["Red"].asInt() + key["Green"].asInt() + key["Blue"].asInt(), 0);
  }
}

TEST_F(LightPanelTest, AudioColoursFollowTheAudioModeAndTheEditedColour) {
  Start({Attachment::KeyboardWired});
  Choose(Control<QComboBox>("light_combo_modeSelect"), 29);
  ASSERT_TRUE(Shown(Control("light_combo_AudiomodeSelectLayout")));
  auto* audioModes = Control<QComboBox>("light_combo_audiomodeSelect");
  QWidget* colours = Control("light_audiocolor_layout");
  QWidget* palette = Control("audiocolorpallet_layout");
  ASSERT_NE(colours, nullptr);
  ASSERT_NE(palette, nullptr);

  // Audio mode 3 disables both the colour fields and the palette, and it is stored as AudioMode.
  Choose(audioModes, 3);
  EXPECT_FALSE(colours->isEnabled());
  EXPECT_FALSE(palette->isEnabled());
  EXPECT_EQ(ProfileSection("AudioLightInfo")["AudioMode"].asInt(), 3);
  Choose(audioModes, 0);
  EXPECT_TRUE(colours->isEnabled());
  EXPECT_TRUE(palette->isEnabled());

  // Edit the foreground with the multi-colour option on; the background stays as it was.
  Click(Control<QAbstractButton>("audio_FgColor_check"));
  auto* multi = Control<QAbstractButton>("deng_7audiocolor_check");
  // The toggle is clicked only when it is off, so it ends up checked whatever state it started in.
  if (!multi->isChecked()) Click(multi);
  const Json::Value before = ProfileSection("AudioLightInfo");
  ASSERT_EQ(before["ColorTypeFlags"].asInt(), 1);
  ASSERT_TRUE(before["7ColorFlags"].asBool());
  TypeAndLeave("deng_audioedit_R", QStringLiteral("300"));
  const Json::Value after = ProfileSection("AudioLightInfo");
  // 300 is clamped to 255 in the foreground red. The other foreground components are kept, and the
  // multi-colour flag is cleared.
  EXPECT_EQ(after["FgColorR"].asInt(), 255);
  EXPECT_EQ(after["FgColorG"].asInt(), before["FgColorG"].asInt());
  EXPECT_EQ(after["FgColorB"].asInt(), before["FgColorB"].asInt());
  EXPECT_FALSE(after["7ColorFlags"].asBool());
  for (const char* key : {"BkColorR", "BkColorG", "BkColorB"}) {
    EXPECT_EQ(after[key].asInt(), before[key].asInt()) << key;
  }

  // Switching to the background edits it: a preset colour lands there, not in the foreground.
  // Choosing the background shows it; the foreground colour shown before does not move there.
  Click(Control<QAbstractButton>("audio_BkColor_check"));
  const Json::Value switched = ProfileSection("AudioLightInfo");
  EXPECT_EQ(switched["ColorTypeFlags"].asInt(), 0);
  for (const char* key : {"BkColorR", "BkColorG", "BkColorB"}) {
    EXPECT_EQ(switched[key].asInt(), before[key].asInt()) << key;
  }
  // The blue field now shows the background blue, not the foreground value shown before.
  EXPECT_EQ(Control<QLineEdit>("deng_audioedit_B")->text(),
            QString::number(before["BkColorB"].asInt()));
  Click(Control<QAbstractButton>("audiocolor_option_5"));  // blue
  const Json::Value background = ProfileSection("AudioLightInfo");
  EXPECT_EQ(background["ColorTypeFlags"].asInt(), 0);
  EXPECT_EQ(background["BkColorR"].asInt(), 0);
  EXPECT_EQ(background["BkColorB"].asInt(), 255);
  // The blue preset went to the background only; the foreground red typed earlier stays 255.
  EXPECT_EQ(background["FgColorR"].asInt(), 255);
}

}  // namespace
}  // namespace skarvel

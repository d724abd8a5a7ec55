// The headset page's audio and voice changer tabs, driven through the window as a user drives
// them, over the virtual headset and the emulated sound chip: what each control does to the chip
// and the profile file, the custom equalisers, a refused change that the page takes back, and
// the virtual 7.1 tab's line on what the chip reports.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "audio/AudioProperties.h"
#include "devices/TarvelUSBDevice.h"
#include "devices/headset/EqPresets.h"
#include "profiles/JsonFileStore.h"
#include "tests/app/WindowTestSupport.h"
#include "ui/DevicePage.h"
#include "ui/Language.h"
#include "ui/MessageBox.h"

namespace skarvel {
namespace {

using audio::EmulatedAudioConfLib;
using audio::PropertyAccess;
using audio::PropertyValue;
using sim::Attachment;
using test::Click;
using test::WaitFor;
using FaultOn = EmulatedAudioConfLib::FaultOn;

// The emulated chip's output endpoint carries the equaliser bands and the surround switch; the
// input endpoint carries the microphone, monitoring and voice changer properties, as the reads
// below show.
constexpr auto kOutput = EmulatedAudioConfLib::kHeadsetOutput;
constexpr auto kInput = EmulatedAudioConfLib::kHeadsetInput;

// Each test gets a fresh window rig with only the virtual headset plugged, and its page already
// found by SetUp.
class HeadsetPanelTest : public ::testing::Test {
 protected:
  // The page is looked up only after the current device has been read back, so its controls start
  // from the device's profile; a failed ASSERT here ends SetUp and the test body does not run.
  void SetUp() override {
    rig_.bus.Plug(Attachment::Headset);
    ASSERT_TRUE(rig_.Start());
    device_ = rig_.WaitCurrentReadBack();
    ASSERT_NE(device_, nullptr);
    page_ = rig_.window->PageOf(rig_.window->Devices().ItemOf(device_));
    ASSERT_NE(page_, nullptr);
  }

  template <typename T = QWidget>
  T* Find(const std::string& name) const {
    // qobject_cast gives null both for a missing name and for a widget of another type; the
    // expectation's message carries the name either way.
    T* widget = qobject_cast<T*>(page_->Find(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void ClickOn(const std::string& name) const { Click(Find<QAbstractButton>(name)); }
  // Bands are counted from zero in the slider names but from one on the chip, for example Band(2)
  // is "6533_eq_hz_slider_2" and the chip's "EQ_Slider3".
  QSlider* Band(int i) const {
    return Find<QSlider>("6533_eq_hz_slider_" + std::to_string(i));
  }
  // Slider values in band order, comparable with a preset's bands or with ChipBands().
  std::vector<int> Sliders() const {
    std::vector<int> values;
    for (int i = 0; i < kEqBands; ++i) values.push_back(Band(i)->value());
    return values;
  }
  std::vector<int> ChipBands() const {
    std::vector<int> values;
    for (int i = 0; i < kEqBands; ++i) values.push_back(ChipNumber(kOutput, audio::prop::EqSliderName(i)));
    return values;
  }
  // Returns -99 when the peek does not answer kOk, so a failed read shows as a mismatch rather
  // than as a plausible 0.
  int ChipNumber(const audio::DeviceDescriptor& device, const std::string& name) const {
    PropertyValue value;
    int32_t number = -99;
    if (rig_.audio->Peek(device, name, value) == audio::AudioResult::kOk) value.ToInt(number);
    return number;
  }
  // Reads only input-side levels, which the chip holds as fractions: slider 35 becomes 0.35; -1.0
  // stands when the peek fails.
  float ChipLevel(const std::string& name) const {
    PropertyValue value;
    float level = -1.0F;
    if (rig_.audio->Peek(kInput, name, value, -1) == audio::AudioResult::kOk) value.ToFloat(level);
    return level;
  }
  // The file is read again on every call, so each check sees what was really saved.
  Json::Value Profile() const { return JsonFileStore().ReadJson(device_->ProfileFilePath()); }
  Json::Value Stages() const { return Profile()["Device"][0]["SystemSetStages"]; }
  // An empty string unless the notice exists and is visible, so a hidden notice never matches an
  // expected text.
  QString Notice() const {
    QLabel* notice = rig_.window->Notice();
    return notice != nullptr && notice->isVisible() ? notice->text() : QString();
  }
  // Texts come from the window's own language table, so expectations follow whatever language is
  // loaded.
  QString Text(const char* key) const {
    return rig_.window->Texts().Text(QString::fromLatin1(key));
  }
  // Keystrokes go through the edit as a user's would; the old text is cleared first so names do
  // not run together.
  void TypeName(const char* name) const {
    auto* edit = Find<QLineEdit>("custom_eq_name_edit");
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(name));
  }

  test::WindowRig rig_;
  CTarvelUSBDevice* device_ = nullptr;
  ui::DevicePage* page_ = nullptr;
};

// Option 4 is a preset: its bands reach the sliders and the chip, and EqType keeps the option
// number.
TEST_F(HeadsetPanelTest, APresetMovesTheBandsAndReachesTheChipAndTheProfile) {
  ClickOn("6533_voice_Op_tab");
  ClickOn("6533_eq_option_4");
  const std::optional<EqBandValues> preset = EqPresetBands(4);
  ASSERT_TRUE(preset);
  const std::vector<int> expected(preset->begin(), preset->end());
  EXPECT_EQ(Sliders(), expected);
  EXPECT_EQ(ChipBands(), expected);
  EXPECT_EQ(Stages()["EqType"].asInt(), 4);
  EXPECT_FALSE(Find("custom_eq_option_layout")->isEnabled()) << "a preset's bands are not edited";

  // Option 13 is the custom equaliser, the only one whose bands and name controls are enabled.
  ClickOn("6533_eq_option_13");
  EXPECT_TRUE(Find("custom_eq_option_layout")->isEnabled());
  EXPECT_TRUE(Band(0)->isEnabled());
  EXPECT_EQ(Stages()["EqType"].asInt(), 13);
  EXPECT_TRUE(Find<QAbstractButton>("6533_eq_option_13")->isChecked());
  EXPECT_FALSE(Find<QAbstractButton>("6533_eq_option_4")->isChecked());
}

TEST_F(HeadsetPanelTest, ACustomEqualiserIsEditedSavedChosenAndDeleted) {
  ClickOn("6533_voice_Op_tab");
  ClickOn("6533_eq_option_13");
  // A band follows the drag on the chip; the profile keeps no loose band.
  std::vector<int> chipWhileDown;
  // The callback samples the chip at each drag step; its last sample matching the slider shows
  // bands are written while dragging, unlike the microphone level.
  test::DragSlider(Band(2), 8, [&](int) { chipWhileDown.push_back(ChipNumber(kOutput, "EQ_Slider3")); });
  EXPECT_EQ(Band(2)->value(), 8);
  EXPECT_EQ(ChipNumber(kOutput, "EQ_Slider3"), 8);
  ASSERT_FALSE(chipWhileDown.empty());
  EXPECT_EQ(chipWhileDown.back(), Band(2)->value());
  // Focus is given so the key press reaches the slider; the new value is read back rather than
  // assumed from the page step.
  Band(7)->setFocus();
  QTest::keyClick(Band(7), Qt::Key_PageDown);
  const int band7 = Band(7)->value();
  EXPECT_EQ(ChipNumber(kOutput, "EQ_Slider8"), band7);
  const std::vector<int> edited = Sliders();

  // Saved under a name: the list shows it chosen, the profile holds the bands.
  TypeName("  Night  ");
  ClickOn("hs_EQ_btn_save");
  EXPECT_EQ(Notice(), Text("notice_eq_saved_text"));
  auto* list = Find<QComboBox>("custom_eq_name_combo");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->itemText(0), QStringLiteral("Night"));
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_TRUE(Find<QLineEdit>("custom_eq_name_edit")->text().isEmpty());
  const Json::Value saved = Profile()["Device"][0];
  EXPECT_EQ(saved["CustomEQNameInfo"][0]["Name"].asString(), "Night");
  std::vector<int> savedBands;
  // Each saved equaliser's bands are an array of objects with a "value" field, in band order.
  for (const Json::Value& v : saved["CustomEQHzValueInfo"][0]) savedBands.push_back(v["value"].asInt());
  EXPECT_EQ(savedBands, edited);

  // The same name again is refused with the message; an empty name says what is missing.
  TypeName("Night");
  ClickOn("hs_EQ_btn_save");
  // A duplicate name is answered through a message box, whose last text is compared as it stands.
  EXPECT_EQ(ui::LastMessageBoxText(), QStringLiteral("message_text_5"));
  EXPECT_EQ(list->count(), 1);
  TypeName("   ");
  ClickOn("hs_EQ_btn_save");
  EXPECT_EQ(Notice(), Text("notice_eq_name_empty_text"));

  // A second one; then another preset, and back on the custom equaliser the saved ones are
  // chosen from the list, each bringing its bands back.
  QTest::keyClick(Band(0), Qt::Key_PageUp);
  const std::vector<int> second = Sliders();
  TypeName("Day");
  ClickOn("hs_EQ_btn_save");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentIndex(), 1);
  ClickOn("6533_eq_option_1");
  ASSERT_NE(Sliders(), second);
  // Leaving for preset 1 and coming back restores the equaliser chosen last, "Day" at index 1.
  ClickOn("6533_eq_option_13");
  EXPECT_EQ(Sliders(), second) << "the custom equaliser plays the one chosen last";
  list->setFocus();
  // Up moves the list from index 1 to 0, choosing "Night", which puts its bands on the chip and
  // records index 0 in the profile.
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(Sliders(), edited);
  EXPECT_EQ(ChipBands(), edited);
  EXPECT_EQ(Stages()["EqType"].asInt(), 13);
  EXPECT_EQ(Stages()["CustomEqSeletIndex"].asInt(), 0);

  // Delete removes the chosen entry; after both are gone a further delete only gives the notice
  // that none is chosen.
  ClickOn("hs_EQ_btn_delete");
  EXPECT_EQ(Notice(), Text("notice_eq_deleted_text"));
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->itemText(0), QStringLiteral("Day"));
  EXPECT_EQ(Profile()["Device"][0]["CustomEQNameInfo"].size(), 1U);
  ClickOn("hs_EQ_btn_delete");
  EXPECT_EQ(list->count(), 0);
  ClickOn("hs_EQ_btn_delete");
  EXPECT_EQ(Notice(), Text("notice_eq_none_chosen_text"));
}

TEST_F(HeadsetPanelTest, MicrophoneAndMonitoringReachTheChipAndTheProfile) {
  ClickOn("6533_voice_Op_tab");
  auto* mic = Find<QAbstractButton>("6533_MicIn_option");
  ASSERT_TRUE(mic->isChecked()) << "the factory profile has the microphone on";
  // Switching the microphone off writes mute 1 to the chip and 0 to the profile: the chip's mute
  // is the inverse of the switch.
  ClickOn("6533_MicIn_option");
  EXPECT_EQ(ChipNumber(kInput, "MuteControl"), 1);
  EXPECT_EQ(Stages()["MicInSelect"].asInt(), 0);

  // A level is written when the slider is let go.
  auto* level = Find<QSlider>("6533_MicIn_slider");
  const float before = ChipLevel("VolumeScalarControl");
  std::vector<float> whileDown;
  test::DragSlider(level, 35, [&](int) { whileDown.push_back(ChipLevel("VolumeScalarControl")); });
  // Every sample taken during the drag equals the level before it, so nothing is written until
  // release.
  for (float seen : whileDown) EXPECT_EQ(seen, before);
  EXPECT_NEAR(ChipLevel("VolumeScalarControl"), 0.35F, 1e-4);
  EXPECT_EQ(Stages()["MicInValue"].asInt(), 35);

  ClickOn("6533_MicMoniter_option");
  // Monitoring follows the same inverse rule: checked writes 1 to the profile and 0 to the chip's
  // monitor mute.
  EXPECT_EQ(Stages()["MicMoniterSelect"].asInt(),
            Find<QAbstractButton>("6533_MicMoniter_option")->isChecked() ? 1 : 0);
  EXPECT_EQ(ChipNumber(kInput, "AAMuteControl"), Stages()["MicMoniterSelect"].asInt() == 0 ? 1 : 0);
  auto* monitor = Find<QSlider>("6533_MicMoniter_slider");
  // A set value followed by a page step; the result is read back, and the chip level is it over
  // 100.
  monitor->setValue(20);
  monitor->setFocus();
  QTest::keyClick(monitor, Qt::Key_PageUp);
  EXPECT_EQ(Stages()["MicMoniterValue"].asInt(), monitor->value());
  EXPECT_NEAR(ChipLevel("AAVolumeScalarControl"), monitor->value() / 100.0F, 1e-4);
}

TEST_F(HeadsetPanelTest, ASettingTheChipRefusesGoesBackAndTheWindowSaysSo) {
  ClickOn("6533_voice_Op_tab");
  auto* level = Find<QSlider>("6533_MicIn_slider");
  const int kept = level->value();
  const Json::Value stages = Stages();
  rig_.audio->FailProperty(audio::prop::kVolumeScalarControl, FaultOn::Write);
  // The target is always at least 40 away from the kept value: above 50 it drags to 10, otherwise
  // to 90.
  test::DragSlider(level, kept > 50 ? 10 : 90);
  EXPECT_EQ(level->value(), kept);
  EXPECT_EQ(Notice(), Text("notice_audio_refused_text"));
  EXPECT_EQ(Stages(), stages);

  rig_.audio->FailProperty(audio::prop::kMuteControl, FaultOn::Write);
  auto* mic = Find<QAbstractButton>("6533_MicIn_option");
  const bool on = mic->isChecked();
  ClickOn("6533_MicIn_option");
  EXPECT_EQ(mic->isChecked(), on);

  // A failing first band write refuses the whole preset; the snapshot taken before the first fault
  // shows no refusal reached the profile.
  rig_.audio->FailProperty(audio::prop::EqSliderName(0), FaultOn::Write);
  ClickOn("6533_eq_option_2");
  EXPECT_TRUE(Find<QAbstractButton>("6533_eq_option_5")->isChecked()) << "the factory preset stays";
  EXPECT_EQ(Stages(), stages);
}

TEST_F(HeadsetPanelTest, TheVoiceChangerSwitchesTheVoicesAndTheEcho) {
  // Echo is switched on directly on the chip first, so enabling the voice changer can be seen
  // turning it off.
  PropertyValue echo = PropertyValue::Number(1);
  ASSERT_EQ(rig_.audio->PropertyControl(kInput, audio::prop::kEnableMicEcho, echo, std::nullopt,
                                        PropertyAccess::Write),
            audio::AudioResult::kOk);
  ClickOn("magic_Op_tab");
  auto* voices = Find("magic_option_layout");
  ASSERT_FALSE(Find<QAbstractButton>("magic_enable_option")->isChecked());
  EXPECT_FALSE(voices->isEnabled());

  ClickOn("magic_enable_option");
  EXPECT_TRUE(voices->isEnabled());
  EXPECT_EQ(ChipNumber(kInput, "Enable_MAGICVOICE"), 1);
  EXPECT_EQ(ChipNumber(kInput, "Enable_MICECHO"), 0);
  EXPECT_EQ(Stages()["MagicEnable"].asInt(), 1);

  ClickOn("magic_option_3");
  // The chip's selection is the option number minus one, while the profile keeps the option
  // number, 3.
  EXPECT_EQ(ChipNumber(kInput, "MagicVoice_Selection"), 2);
  EXPECT_EQ(Stages()["MagicType"].asInt(), 3);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(Find<QAbstractButton>("magic_option_" + std::to_string(i))->isChecked(), i == 3) << i;
  }

  ClickOn("magic_enable_option");
  EXPECT_FALSE(voices->isEnabled());
  EXPECT_EQ(ChipNumber(kInput, "Enable_MAGICVOICE"), 0);
  EXPECT_EQ(Stages()["MagicEnable"].asInt(), 0);
}

TEST_F(HeadsetPanelTest, TheSurroundTabSaysWhatTheChipReports) {
  auto* line = Find<QLabel>("virtual71_state_label");
  struct Case {
    std::optional<int> chip;  // none: the chip does not answer
    const char* key;
  };
  const Case cases[] = {{0, "virtual71_off_text"}, {1, "virtual71_on_text"},
                        {std::nullopt, "virtual71_none_text"}};
  // Each case leaves for the voice tab and comes back, so the surround line is read again on
  // entering its tab.
  for (const Case& c : cases) {
    ClickOn("6533_voice_Op_tab");
    if (c.chip) {
      PropertyValue value = PropertyValue::Number(*c.chip);
      rig_.audio->PropertyControl(kOutput, audio::prop::kSurroundEnable, value, std::nullopt,
                                  PropertyAccess::Write);
    } else {
      rig_.audio->FailProperty(audio::prop::kSurroundEnable, FaultOn::Read);
    }
    ClickOn("Virtual7.1_Op_tab");
    // The line is awaited rather than checked at once, since it may show after the tab switch.
    ASSERT_TRUE(WaitFor([line] { return line->isVisible(); }));
    EXPECT_EQ(line->text(), Text(c.key)) << c.key;
  }
}

}  // namespace
}  // namespace skarvel

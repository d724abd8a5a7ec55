// The settings the window's events and the command-line tool change: the sensitivity stages and
// report rate (stored and sent), the pointer settings (stored only), the page's stage controls,
// and the lighting preview on the mouse picture.
#include <gtest/gtest.h>

#include <string>

#include "MouseRig.h"
#include "devices/DeviceView.h"

namespace skarvel {
namespace {

using sim::Block;
using test::kScreenH;
using test::kScreenW;
using test::MouseRig;

// Offset of one field of a stage's record in the Config block: the stage table starts at kStages
// and each stage takes kStageSize bytes, so stage 2's X value is at kStages + 2 * kStageSize +
// kStageDpiX.
std::size_t StageByte(int stage, std::size_t field) {
  return MouseBlockByte::kStages + static_cast<std::size_t>(stage) * MouseBlockByte::kStageSize +
         field;
}

// Each test starts with a wired mouse attached and its memory read into the model once; the frame
// log is then cleared so that SentCodes and the frame checks see only what the test itself causes.
class MouseSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.AttachWired();
    // ASSERT ends SetUp here, so a failed first read skips the test body instead of testing a
    // model that was never filled.
    ASSERT_EQ(rig_.device.ReadAllFromDevice(), 1);
    rig_.bus.ClearFrameLog();
  }
  // The stage entry as the rig's profile section holds it, i.e. the stored side of a change.
  Json::Value Stage(int i) const { return rig_.ProfileSection()["DPIStages"]["StageDPIs"][i]; }
  // One byte of the simulated Config block: what the mouse holds after the frames that were sent.
  uint8_t Device(std::size_t offset) const { return rig_.Memory(Block::Config)[offset]; }

  MouseRig rig_;
};

TEST_F(MouseSettings, AStageValueIsShownStoredAndSent) {
  // The slider settles on 49: the value field shows 5200 on this sensor.
  const SettingResult r = rig_.device.ChangeStageValue(2, 49, kScreenW, kScreenH);
  // SettingResult reads as {accepted, saved, sent}: one profile save and one frame for the change.
  EXPECT_EQ(r, (SettingResult{true, 1, 1}));
  EXPECT_EQ(rig_.view.Value("DPI_slider_2"), 49);
  EXPECT_EQ(rig_.view.Text("DPI_edit_2"), "5200");
  EXPECT_EQ(Stage(2)["StageDPIX"].asInt(), 49);
  EXPECT_EQ(Stage(2)["StageDPIY"].asInt(), 14) << "only X follows the slider";
  // The device gets the slider position 49, not the shown 5200, and the byte after it stays 0.
  EXPECT_EQ(Device(StageByte(2, MouseBlockByte::kStageDpiX)), 49);
  EXPECT_EQ(Device(StageByte(2, MouseBlockByte::kStageDpiX + 1)), 0);

  // Typed into the field, as the command-line tool does: 800 is slider position 6.
  rig_.view.SetText("DPI_edit_0", "800", TextKind::kLiteral);
  // The edit text is turned back into a slider position, so the typed 800 becomes position 6.
  EXPECT_EQ(rig_.device.StageValueFromEdit(0), 6);
  // ChangeStageSensitivity takes a sensitivity value rather than a slider position; the device
  // byte below shows it was converted to 6 first.
  EXPECT_EQ(rig_.device.ChangeStageSensitivity(0, 800, kScreenW, kScreenH).sent, 1);
  EXPECT_EQ(Device(StageByte(0, MouseBlockByte::kStageDpiX)), 6);
  // A value beyond the sensor is cut to the slider's end, not sent as it is.
  EXPECT_EQ(rig_.device.ChangeStageSensitivity(1, 99999, kScreenW, kScreenH).sent, 1);
  // 99999 lands on position 55, the slider's end, and the field is rewritten to 6400, the value of
  // that end.
  EXPECT_EQ(Device(StageByte(1, MouseBlockByte::kStageDpiX)), 55);
  EXPECT_EQ(rig_.view.Text("DPI_edit_1"), "6400");
}

// Stage indices -1, 5 (one past the five stages) and 100, and rate indices -1 and 5, each give the
// default result: not accepted, nothing saved, nothing sent.
TEST_F(MouseSettings, StagesOutsideTheBlockAreRefusedWithoutAWrite) {
  for (int stage : {-1, 5, 100}) {
    EXPECT_EQ(rig_.device.ChangeStageValue(stage, 3, kScreenW, kScreenH), SettingResult{});
    EXPECT_EQ(rig_.device.ChangeStageEnabled(stage, true, kScreenW, kScreenH), SettingResult{});
    EXPECT_EQ(rig_.device.ChangeActiveStage(stage, kScreenW, kScreenH), SettingResult{});
  }
  for (int index : {-1, 5}) {
    EXPECT_EQ(rig_.device.ChangeReportRate(index, kScreenW, kScreenH), SettingResult{});
  }
  // Checked after all the calls: no frame reached the bus for any of them.
  EXPECT_TRUE(rig_.SentCodes().empty());
}

TEST_F(MouseSettings, TheLastEnabledStageCannotBeSwitchedOff) {
  // Stages 1 to 4 are switched off one by one, each with its own frame, leaving stage 0 as the
  // only one on.
  for (int i = 1; i < 5; ++i) {
    ASSERT_EQ(rig_.device.ChangeStageEnabled(i, false, kScreenW, kScreenH).sent, 1);
  }
  EXPECT_EQ(Device(StageByte(3, MouseBlockByte::kStageActive)), 0);
  // A stage switched off has its whole row greyed on the page.
  EXPECT_FALSE(rig_.view.IsEnabled("DPI_layout_3"));
  // Stage 0 is the last one on: its check is disabled.
  EXPECT_TRUE(rig_.view.Selected("DPI_enable_check_0"));
  EXPECT_FALSE(rig_.view.IsEnabled("DPI_enable_check_0"));
  EXPECT_TRUE(rig_.view.IsEnabled("DPI_enable_check_1"));

  // Cleared so that the check below sees only the refused attempt.
  rig_.bus.ClearFrameLog();
  // The refusal undoes the click: the check is selected again, the profile keeps StageActive 1 and
  // no frame is sent.
  EXPECT_FALSE(rig_.device.ChangeStageEnabled(0, false, kScreenW, kScreenH).accepted);
  EXPECT_TRUE(rig_.view.Selected("DPI_enable_check_0")) << "shown on again";
  EXPECT_EQ(Stage(0)["StageActive"].asInt(), 1);
  EXPECT_TRUE(rig_.SentCodes().empty());

  // A second stage on makes every check usable again.
  ASSERT_EQ(rig_.device.ChangeStageEnabled(2, true, kScreenW, kScreenH).sent, 1);
  // With two stages on, stage 0's check is usable again, since switching it off would no longer
  // leave none.
  EXPECT_TRUE(rig_.view.IsEnabled("DPI_enable_check_0"));
  EXPECT_EQ(Device(StageByte(2, MouseBlockByte::kStageActive)), 1);
}

TEST_F(MouseSettings, SelectingAStageTakesEveryStagesValueFromItsSlider) {
  // SetValue moves the slider without the settle event, so only ChangeActiveStage can pick this
  // value up.
  rig_.view.SetValue("DPI_slider_4", 40);  // moved but not settled
  // Selecting a stage reads every stage's slider into the model, then saves once and sends one
  // frame for the lot.
  const SettingResult r = rig_.device.ChangeActiveStage(3, kScreenW, kScreenH);
  EXPECT_EQ(r, (SettingResult{true, 1, 1}));
  // Only the chosen stage's select check stays selected.
  EXPECT_TRUE(rig_.view.Selected("DPI_select_check_3"));
  EXPECT_FALSE(rig_.view.Selected("DPI_select_check_1"));
  EXPECT_EQ(rig_.ProfileSection()["DPIStages"]["StageActive"].asInt(), 3);
  EXPECT_EQ(Device(MouseBlockByte::kActiveStage), 3);
  EXPECT_EQ(Stage(4)["StageDPIX"].asInt(), 40);
  EXPECT_EQ(Device(StageByte(4, MouseBlockByte::kStageDpiX)), 40);
  // Stage 4 takes the slider's 40 into profile, device and edit field; stage 2, whose slider was
  // not moved, keeps 14.
  EXPECT_EQ(rig_.view.Text("DPI_edit_4"), "4200");
  EXPECT_EQ(Device(StageByte(2, MouseBlockByte::kStageDpiX)), 14);
}

TEST(MouseSettingsWithoutPage, SelectingAStageKeepsTheStageValuesOfTheModel) {
  // A page without controls: there are no sliders to read the stage values from.
  NullDeviceView page;
  MouseRig rig(SKARVEL_PROJECT_DIR, &page);
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadAllFromDevice(), 1);
  // The active stage still changes, saved and sent as with a real page.
  EXPECT_EQ(rig.device.ChangeActiveStage(2, kScreenW, kScreenH), (SettingResult{true, 1, 1}));
  const std::vector<uint8_t> config = rig.Memory(Block::Config);
  EXPECT_EQ(config[MouseBlockByte::kActiveStage], 2);
  // These are the positions ReadAllFromDevice put into the model; they reach the device unchanged,
  // because nothing on the page overrides them.
  const uint8_t factory[] = {2, 6, 14, 30, 48};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(config[StageByte(i, MouseBlockByte::kStageDpiX)], factory[i]) << i;
  }
}

TEST_F(MouseSettings, ColourAndReportRateAreStoredAndSent) {
  // The top byte 0xAB of the argument is dropped: the control shows it as 0xFF, and profile and
  // device get only 0x12, 0x34 and 0x56 as red, green and blue.
  EXPECT_EQ(rig_.device.ChangeStageColour(1, 0xAB123456u, kScreenW, kScreenH).sent, 1);
  EXPECT_EQ(rig_.view.Colour("DPI_color_option_1"), 0xFF123456u);
  EXPECT_EQ(Stage(1)["StageColorR"].asInt(), 0x12);
  EXPECT_EQ(Stage(1)["StageColorB"].asInt(), 0x56);
  EXPECT_EQ(Device(StageByte(1, MouseBlockByte::kStageRed)), 0x12);
  EXPECT_EQ(Device(StageByte(1, MouseBlockByte::kStageGreen)), 0x34);
  EXPECT_EQ(Device(StageByte(1, MouseBlockByte::kStageBlue)), 0x56);
  rig_.view.SetColour("DPI_color_option_1", 0xFF010203u);
  // StageColour reads the page's control back, so it returns whatever colour the page shows.
  EXPECT_EQ(rig_.device.StageColour(1), 0xFF010203u);

  // Report rate index 4 selects option 4 and deselects the others; it is stored as
  // ReportStages.StageActive and sent to the kReportRate byte.
  EXPECT_EQ(rig_.device.ChangeReportRate(4, kScreenW, kScreenH).sent, 1);
  EXPECT_TRUE(rig_.view.Selected("polling_rate_option_4"));
  EXPECT_FALSE(rig_.view.Selected("polling_rate_option_0"));
  EXPECT_EQ(rig_.ProfileSection()["ReportStages"]["StageActive"].asInt(), 4);
  EXPECT_EQ(Device(MouseBlockByte::kReportRate), 4);
  // SelectReportRate only updates the page; index 9 has no option, so option 0 is shown.
  rig_.device.SelectReportRate(9);
  EXPECT_TRUE(rig_.view.Selected("polling_rate_option_0")) << "an index beyond shows option 0";
}

TEST_F(MouseSettings, PointerSettingsAreStoredButNeverSent) {
  // Saved once, with no frame: these settings exist only in the profile.
  EXPECT_EQ(rig_.device.StoreMouseSpeed(17), (SettingResult{true, 1, 0}));
  EXPECT_EQ(rig_.device.StorePointerPrecision(false).saved, 1);
  EXPECT_EQ(rig_.device.StoreScrollSetting(true, 7).saved, 1);
  // 70000 is stored as 65535, the largest 16-bit value.
  EXPECT_EQ(rig_.device.StoreDoubleClickTime(70000).saved, 1);
  EXPECT_TRUE(rig_.SentCodes().empty());
  const Json::Value system = rig_.ProfileSection()["SystemStages"];
  EXPECT_EQ(system["MouseSpeed"].asInt(), 17);
  EXPECT_EQ(system["PointerPrecision"].asInt(), 0);
  // The member names are spelled as the profile file spells them.
  EXPECT_EQ(system["ScorllPage"].asInt(), 1);
  EXPECT_EQ(system["WheelScorlllinse"].asInt(), 7);
  EXPECT_EQ(system["DoubleClickTime"].asInt(), 65535);
  EXPECT_TRUE(rig_.view.Selected("scrolls_page_check"));
  EXPECT_EQ(rig_.view.Value("scroll_speed_slider"), 7);
  // Storing pointer settings leaves the profile's other sections as they were.
  EXPECT_EQ(rig_.ProfileSection()["ReportStages"]["StageActive"].asInt(), 0) << "kept";
}

// No device is attached here, so every change can only be saved, never sent.
TEST(MouseSettingsProfile, AProfileNeverLoadedIsLoadedBeforeAnythingIsStored) {
  MouseRig rig;
  // The user's profile has settings of its own and a member this program does not know.
  std::filesystem::create_directories(rig.Folder());
  Json::Value document =
      JsonFileStore().ReadJson(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/mouse.Json");
  document["profilename"] = "Mine";
  document["Device"][0]["SystemStages"]["MouseSpeed"] = 3;
  document["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"] = 9;
  ASSERT_EQ(JsonFileStore().WriteJson(rig.ProfilePath(), document), 0);

  // The first store reads the existing file and then changes only the report rate in it; the
  // user's name, speed and stage value survive.
  EXPECT_EQ(rig.device.ChangeReportRate(2, kScreenW, kScreenH), (SettingResult{true, 1, 0}));
  const Json::Value after = JsonFileStore().ReadJson(rig.ProfilePath());
  EXPECT_EQ(after["profilename"].asString(), "Mine");
  EXPECT_EQ(after["Device"][0]["SystemStages"]["MouseSpeed"].asInt(), 3);
  EXPECT_EQ(after["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), 9);
  EXPECT_EQ(after["Device"][0]["ReportStages"]["StageActive"].asInt(), 2);
  // The KeyList with its 11 entries is written back along with the rest of the file.
  EXPECT_EQ(after["Device"][0]["KeyList"].size(), 11u);
  EXPECT_EQ(rig.device.ProfileName(), "Mine");

  // Without a usable profile name nothing is stored anywhere.
  rig.device.SetProfileFileName("../escape");
  // The store is refused with the default result, and no file is written outside the folder.
  EXPECT_EQ(rig.device.StoreMouseSpeed(5), SettingResult{});
  EXPECT_FALSE(std::filesystem::exists(rig.Folder() + "../escape.Json"));
}

// ---- the page ----

TEST_F(MouseSettings, ShowStageEnabledGreysTheStageAndGuardsTheLastCheck) {
  // Only stage 4 is shown on: rows 0 to 3 are greyed, and stage 4's check is disabled because it
  // is the last one on.
  for (int i = 0; i < 5; ++i) rig_.device.ShowStageEnabled(i, i == 4);
  EXPECT_FALSE(rig_.view.IsEnabled("DPI_layout_0"));
  EXPECT_TRUE(rig_.view.IsEnabled("DPI_layout_4"));
  EXPECT_FALSE(rig_.view.IsEnabled("DPI_enable_check_4"));
  // ShowStageEnabled only paints the page; no selection event results from it.
  EXPECT_TRUE(rig_.view.NotifiedSelections().empty()) << "no event is raised";
}

TEST_F(MouseSettings, SettingsPagesAreLimitedToThoseThePageHas) {
  // Removing option 2 leaves the selector with pages 0 and 1 only.
  rig_.view.RemoveControl("mouse_device_seting_option_2");  // two pages: 0 and 1
  rig_.device.ShowSettingsPage(1);
  EXPECT_EQ(rig_.view.Tab("mouse_device_seting_switch"), 1);
  EXPECT_TRUE(rig_.view.Selected("mouse_device_seting_option_1"));
  // Page 2 is beyond those options, so tab 0 is shown instead.
  rig_.device.ShowSettingsPage(2);
  EXPECT_EQ(rig_.view.Tab("mouse_device_seting_switch"), 0);
}

TEST_F(MouseSettings, SelectingAKeyShowsItsEntry) {
  // The shown entry pairs the key index with its assignment, here key 4's default.
  rig_.device.SelectKey(4);
  ASSERT_TRUE(rig_.view.ShownKeyEntry().has_value());
  EXPECT_EQ(rig_.view.ShownKeyEntry()->first, 4);
  EXPECT_EQ(rig_.view.ShownKeyEntry()->second.current, MouseButtonDefaults[4]);
  EXPECT_EQ(rig_.device.SelectedKey(), 4);
}

// ---- the lighting preview on the picture ----

TEST_F(MouseSettings, ThePictureShowsTheWaveInItsGroupsOnBothViewsAndTheLogo) {
  // StopLightingThread keeps a running thread from stepping the lights between the manual calls
  // below.
  rig_.device.StopLightingThread();  // the test steps by hand
  // LED 14 is made the logo, so the logo control takes its colour.
  rig_.device.SetLogoLedIndex(14);
  LightInfoRecord light;
  light.MultiColor = 1;
  light.Fx = 1;
  light.Light = 4;
  rig_.device.StepWave(light);
  rig_.device.ShowLights();
  const std::vector<LedColour> leds = rig_.view.Painted("light_");
  // The picture has 15 LEDs painted under the "light_" prefix.
  ASSERT_EQ(leds.size(), 15u);
  // LEDs 0 and 13 are in one group, and 6, 7 and the logo 14 are in another; neighbours 0 and 1
  // are in different groups.
  EXPECT_EQ(leds[0], leds[13]);
  EXPECT_EQ(leds[6], leds[7]);
  EXPECT_EQ(leds[6], leds[14]);
  EXPECT_NE(leds[0], leds[1]);
  // The second view ("light_0_") is painted the same as the first.
  EXPECT_EQ(rig_.view.Painted("light_0_"), leds);
  EXPECT_EQ(rig_.view.PaintedControl("logo"), leds[14]);

  // With lighting switched off, ShowLights paints nothing, so the picture keeps the colours of the
  // step before.
  rig_.device.SetLightEnabled(0);
  rig_.device.Lighting().StepOff();
  rig_.device.ShowLights();
  EXPECT_EQ(rig_.view.Painted("light_"), leds) << "the switched-off picture is not painted";
}

// The lighting thread's effect as the profile sets it, stepped by hand.
class MouseLightingThread : public MouseSettings {
 protected:
  // The thread is stopped after the base SetUp has read the device, so each LightingStep below is
  // the only thing changing the LEDs.
  void SetUp() override {
    MouseSettings::SetUp();
    rig_.device.StopLightingThread();
  }
  // ApplyProfileToModel is where the effect and its interval are picked up; SetLightInfo alone
  // does not set them.
  void Use(const LightInfoRecord& light) {
    rig_.device.SetLightInfo(light);
    rig_.device.ApplyProfileToModel();
  }
  // The brightness of each LED, in model order.
  std::vector<uint8_t> Brightness() const {
    std::vector<uint8_t> b;
    for (const LedColour& led : rig_.device.LedColours()) b.push_back(led.brightness);
    return b;
  }
};

TEST_F(MouseLightingThread, TheRippleTravelsFromGroupToGroup) {
  LightInfoRecord light;
  light.SelectItem = MouseEffect::kRipple;
  light.Fx = 1;
  light.Light = 4;
  light.Speed = 0;
  light.Red = 200;
  Use(light);
  // Ripple at speed 0 steps every 16 ticks.
  EXPECT_EQ(rig_.device.LightingInterval(), 16);

  rig_.device.LightingStep();
  //                          LED 0    1  2  3  4  5  6  7  8  9 10 11 12   13 14
  EXPECT_EQ(Brightness(), (std::vector<uint8_t>{214, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 214, 0}));
  rig_.device.LightingStep();
  // The next step moves the head inward to LEDs 1 and 12, while 0 and 13 fade from 214 to 174.
  EXPECT_EQ(Brightness(),
            (std::vector<uint8_t>{174, 214, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 214, 174, 0}));
  EXPECT_EQ(rig_.device.LedColours()[1].red, 200);
}

TEST_F(MouseLightingThread, StillEffectsNeedNoTimerAndOthersFollowTheirSpeed) {
  LightInfoRecord light;
  light.Light = 4;
  light.Red = 7;
  light.SelectItem = MouseEffect::kStatic;
  Use(light);
  // Interval 0: a still effect is painted once and waits for a change.
  EXPECT_EQ(rig_.device.LightingInterval(), 0);
  rig_.device.LightingStep();
  // One step paints every LED in the record's colour at full brightness 255.
  for (const LedColour& led : rig_.device.LedColours()) EXPECT_EQ(led, (LedColour{7, 0, 0, 255}));

  light.SelectItem = MouseEffect::kBlink;
  light.Speed = 3;
  Use(light);
  // Blink at speed 3 steps every 2 ticks.
  EXPECT_EQ(rig_.device.LightingInterval(), 2);
  light.SelectItem = MouseEffect::kOff;
  Use(light);
  EXPECT_EQ(rig_.device.LightingInterval(), 0);
  rig_.device.LightingStep();
  // Off clears every LED to the default LedColour.
  for (const LedColour& led : rig_.device.LedColours()) EXPECT_EQ(led, LedColour{});
}

TEST_F(MouseLightingThread, AnEffectBeyondTheMousesOwnPlaysTheSelectedLightEffectFile) {
  // The user's preset 10 names the effect file "glow": half a second of static blue, then dark.
  Json::Value presets;
  for (int i = 0; i <= 10; ++i) {
    presets["LightInfo"][0][i]["Guid"] = i == 10 ? "glow" : "none";
    presets["LightInfo"][0][i]["LightName"] = "preset";
  }
  ASSERT_EQ(JsonFileStore().WriteJson(rig_.Folder() + "dulvo_light.config", presets), 0);
  Json::Value effect;
  effect["LEDEffectList"][0]["LEDREGMode"] = 3;
  effect["LEDEffectList"][0]["LEDBrightness"] = 4;
  effect["LEDEffectList"][0]["blue"] = 255;
  effect["LEDEffectList"][0]["Time"] = 500;
  effect["LEDEffectList"][0]["Cyle"] = 1;
  effect["LEDEffectList"][1]["LEDREGMode"] = 9;
  effect["LEDEffectList"][1]["Time"] = 100;
  ASSERT_EQ(JsonFileStore().WriteJson(rig_.Folder() + "glow.light", effect), 0);
  // LoadProfile reads the preset list written above, so SelectItem 10 can find "glow" through it.
  ASSERT_EQ(rig_.device.LoadProfile(), 1);  // reads the preset list

  LightInfoRecord light;
  light.SelectItem = 10;
  Use(light);
  // An effect file is stepped on every tick.
  EXPECT_EQ(rig_.device.LightingInterval(), 1);
  rig_.device.LightingStep();
  // The first step of the file is static blue at full brightness.
  for (const LedColour& led : rig_.device.LedColours()) EXPECT_EQ(led, (LedColour{0, 0, 255, 255}));
  // A step of 1000 ms lasts 64 ticks, so the 500 ms step lasts 32 ticks in all.
  for (int tick = 1; tick < 32; ++tick) rig_.device.LightingStep();  // 500 ms: 32 ticks
  for (const LedColour& led : rig_.device.LedColours()) EXPECT_EQ(led.blue, 255);
  // Tick 33 moves to the second step, mode 9, which has no step of its own, so the LEDs go dark.
  rig_.device.LightingStep();
  for (const LedColour& led : rig_.device.LedColours()) EXPECT_EQ(led, LedColour{});

  // Without an effect file the picture is dark and nothing needs stepping.
  std::filesystem::remove(rig_.Folder() + "glow.light");
  Use(light);
  // The file is gone, so there is nothing to play and no interval.
  EXPECT_EQ(rig_.device.LightingInterval(), 0);
}

}  // namespace
}  // namespace skarvel

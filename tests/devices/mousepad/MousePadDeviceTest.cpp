// The mouse pad device object against the virtual mouse pad: read-back, the lighting block in
// configuration memory, the store-and-send of light records, the preview and the files it keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "LightDeviceTestSupport.h"
#include "devices/mousepad/TarvelMousePadDevice.h"
#include "platform/MessageSink.h"
#include "support/RecordingView.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Product;
using test::RecordingView;
using namespace LightImageByte;

// ProfilePath builds its path from this name, and every pad in these tests uses it as its profile
// file name.
constexpr char kProfileName[] = "2024_05_06_07_08_09_010";

// Exposes the protected LightingInterval and LightingStep so that the preview test can drive the
// lighting by hand.
class PadUnderTest : public CTarvelMousePadDevice {
 public:
  using CTarvelLightBlockDevice::LightingInterval;
  using CTarvelLightBlockDevice::LightingStep;
  using CTarvelMousePadDevice::CTarvelMousePadDevice;
  // The lighting thread calls the hooks: it ends before this object's part of them goes.
  ~PadUnderTest() override { StopThreads(); }
};

// The factory lighting of the mouse pad (DefaultData/MousePad.Json).
LightInfoRecord FactoryLight() {
  // The image keeps this record's mode index 0 and speed 2 as they are, while the device block
  // gets mode code 0x20 and speed byte 2.
  LightInfoRecord light;
  light.SelectItem = 0;
  light.Light = 4;
  light.Speed = 2;
  light.Fx = 1;
  light.MultiColor = 1;
  light.Red = 0;
  light.Green = 160;
  light.Blue = 255;
  return light;
}

// Differs from the factory record in every field, so a check can tell which of the two was stored.
LightInfoRecord UserLight() {
  LightInfoRecord light;
  light.SelectItem = 2;
  light.Light = 3;
  light.Speed = 1;
  light.Fx = 0;
  light.MultiColor = 0;
  light.Red = 0x12;
  light.Green = 0x34;
  light.Blue = 0x56;
  return light;
}

// Each value is cast to uint8_t, so a stored value above 255 wraps.
LightInfoRecord LightOfFile(const Json::Value& section) {
  const Json::Value& info = json::Member(section, "LightInfo");
  LightInfoRecord r;
  r.SelectItem = static_cast<uint8_t>(json::AsInt(json::Member(info, "SelectItem")));
  r.Light = static_cast<uint8_t>(json::AsInt(json::Member(info, "Light")));
  r.Speed = static_cast<uint8_t>(json::AsInt(json::Member(info, "Speed")));
  r.Fx = static_cast<uint8_t>(json::AsInt(json::Member(info, "Fx")));
  r.MultiColor = static_cast<uint8_t>(json::AsInt(json::Member(info, "MultiColor")));
  r.Red = static_cast<uint8_t>(json::AsInt(json::Member(info, "Red")));
  r.Green = static_cast<uint8_t>(json::AsInt(json::Member(info, "Green")));
  r.Blue = static_cast<uint8_t>(json::AsInt(json::Member(info, "Blue")));
  return r;
}

// pad_ is declared after bus_ and view_ because it takes both in its constructor, so it is built
// after them and destroyed before them.
class MousePad : public ::testing::Test {
 protected:
  // ProfilePath only matches the file the pad writes once this name is set.
  MousePad() { pad_.SetProfileFileName(kProfileName); }

  // Gives the pad an open channel; bus_.Plug alone, as in the first test, leaves the channel
  // closed.
  void Attach() { test::AttachCommand(pad_, bus_, Attachment::MousePad); }
  std::string ProfilePath() const { return UserDataFolder("MousePad") + kProfileName + ".Json"; }
  // Profile 0's block at offset 0 of configuration memory.
  std::vector<uint8_t> DeviceBlock() const {
    return test::ConfigBytes(bus_, Product::MousePad, 0, LightImageByte::kSize);
  }

  test::ScopedXdgHome home_;
  test::CodedDataDir data_;
  // Built from data_.str(), so it must stay declared after data_.
  test::ScopedDataDir dataDir_{data_.str()};
  sim::VirtualBus bus_;
  RecordingView view_;
  PadUnderTest pad_{bus_, &view_};
};

TEST_F(MousePad, ReadAllOnAClosedChannelStillLoadsAndShowsTheProfile) {
  bus_.Plug(Attachment::MousePad);
  // Returns 1 although nothing reaches the device; the profile is still created, shown and turned
  // into the image.
  EXPECT_EQ(pad_.ReadAllFromDevice(), 1);

  EXPECT_TRUE(test::SentReports(bus_, Attachment::MousePad).empty());
  EXPECT_EQ(view_.ShownLightRecord(), FactoryLight());
  EXPECT_GE(view_.LightListsShown(), 1);
  EXPECT_EQ(LightOfFile(test::ProfileSection("MousePad", kProfileName)), FactoryLight())
      << "the user's profile file is made from the factory profile";
  const LightImage image = pad_.Image();
  // The image holds mode index 0, not the code 0x20 that the device block would carry.
  EXPECT_EQ(image[kEffect], 0);
  EXPECT_EQ(image[kSpeed], 2);
  EXPECT_EQ(image[kGreen], 160);
  EXPECT_TRUE(pad_.LightingThreadRunning());
}

TEST_F(MousePad, ReadAllOnAnOpenChannelReadsTheDeviceInformationInOneSession) {
  Attach();
  EXPECT_EQ(pad_.ReadAllFromDevice(), 1);
  // Begin, read and end make a single configuration session.
  EXPECT_EQ(test::SentCommands(bus_, Attachment::MousePad),
            (std::vector<uint8_t>{CommandCode::BeginConfig, CommandCode::ReadDeviceInfo,
                                  CommandCode::EndConfig}));
  const std::vector<uint8_t> info = bus_.ReadMemory(Product::MousePad, sim::Block::DeviceInfo);
  // The pad's copy must match the device information block byte for byte over the block's length.
  EXPECT_TRUE(std::equal(info.begin(), info.end(), pad_.Keys().DeviceInfo().begin()));
  EXPECT_EQ(view_.ShownLightRecord(), FactoryLight());
}

TEST_F(MousePad, ReadBackTranslatesTheBlockAndReportsTheProfileNumberWithoutTouchingTheProfile) {
  Attach();
  pad_.LoadProfile();
  const auto profileBefore = test::FileText(ProfilePath());
  ASSERT_TRUE(profileBefore);

  // Profile 1: its block at 1 x 25, mode 4 (code 0x24), speed byte 3 (speed 1).
  std::vector<uint8_t> block(26);
  // Distinct filler makes any byte the read drops or moves visible in the comparison below.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
  const std::vector<uint8_t> lighting = {0x77, 0x24, 2, 3, 1, 1, 9, 8, 7};
  std::copy(lighting.begin(), lighting.end(), block.begin());
  // Offset 0 holds the active profile number, which the read follows to the block at 25.
  ASSERT_TRUE(bus_.WriteMemory(Product::MousePad, sim::Block::Config, 0, {1}));
  ASSERT_TRUE(bus_.WriteMemory(Product::MousePad, sim::Block::Config, 25, block));

  std::vector<std::pair<intptr_t, intptr_t>> reported;
  // Records each ProfileNumber message as its (w, l) pair; other messages are ignored.
  DirectMessageSink sink([&](uint32_t message, intptr_t w, intptr_t l) -> intptr_t {
    if (message == Msg::ProfileNumber) reported.emplace_back(w, l);
    return 0;
  });
  pad_.SetMessageSink(&sink);
  // Raised first, so the check below proves that a successful read clears it.
  pad_.commandChannel().setLightHold(true);

  EXPECT_EQ(pad_.ReadConfigFromDevice(), 1);
  LightImage expected{};
  // Only the first 21 bytes reach the image; the profile byte comes from offset 0, 0x24 is decoded
  // to mode index 4, and speed byte 3 is decoded to speed 1.
  std::copy(block.begin(), block.begin() + 21, expected.begin());
  expected[kProfile] = 1;
  expected[kEffect] = 4;
  expected[kSpeed] = 1;
  EXPECT_EQ(pad_.Image(), expected);
  EXPECT_FALSE(pad_.commandChannel().lightHold());
  EXPECT_EQ(reported, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 0}}));
  // The read-back only reports; it never saves the profile file.
  EXPECT_EQ(test::FileText(ProfilePath()), profileBefore);

  // Closed: nothing read, the last known profile number reported again.
  pad_.commandChannel().setOpened(false);
  // A closed channel returns 0 but still sends a second ProfileNumber message carrying the last
  // profile number.
  EXPECT_EQ(pad_.ReadConfigFromDevice(), 0);
  EXPECT_EQ(pad_.Image(), expected);
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported.back().first, 1);

  // A refused read leaves the image as it was.
  pad_.commandChannel().setOpened(true);
  // The device block is changed first, so a read that slipped past the fault would show up as a
  // different image.
  ASSERT_TRUE(bus_.WriteMemory(Product::MousePad, sim::Block::Config, 25, {0, 0x21}));
  bus_.InjectFault(Attachment::MousePad, sim::Fault{sim::Fault::Kind::Status, 2, 0xFF});
  // With the injected status fault the read returns CommandResult::Refused.
  EXPECT_EQ(pad_.ReadConfigFromDevice(), CommandResult::Refused);
  EXPECT_EQ(pad_.Image(), expected);
}

TEST_F(MousePad, TheBlockCarriesTheModeCodeAndInvertedSpeedAndTwoWritesSendTheSameBytes) {
  Attach();
  pad_.LoadProfile();
  // What the firmware keeps in bytes 4 and 9 to 20 is read back and written back unchanged.
  std::vector<uint8_t> firmware(21, 0);
  firmware[kDirection] = 1;
  // Distinct values in bytes 9 to 20 show whether the write returns them untouched.
  for (std::size_t i = 9; i < firmware.size(); ++i) firmware[i] = static_cast<uint8_t>(0x30 + i);
  ASSERT_TRUE(bus_.WriteMemory(Product::MousePad, sim::Block::Config, 0, firmware));
  // The pad must read the block first so its image holds the firmware's bytes.
  ASSERT_EQ(pad_.ReadProfileBlock(), 1);

  ASSERT_EQ(pad_.ApplyLight(UserLight()), 1);
  // Clearing the log leaves only the two explicit writes in it.
  bus_.ClearFrameLog();
  EXPECT_EQ(pad_.WriteProfileBlock(ProfileBlockArgs{}), 1);
  EXPECT_EQ(pad_.WriteProfileBlock(ProfileBlockArgs{}), 1);

  std::vector<uint8_t> expected = firmware;
  expected[kProfile] = 0;
  expected[kEffect] = 0x22;  // mode 2's code
  expected[kLight] = 3;
  expected[kSpeed] = 3;  // speed 1
  expected[kMultiColor] = 0;
  expected[kRed] = 0x12;
  expected[kGreen] = 0x34;
  expected[kBlue] = 0x56;
  const auto writes = test::ConfigWrites(bus_, Attachment::MousePad);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 0);
  EXPECT_EQ(writes[0].data, expected);
  // Each write converts the stored index 2 to code 0x22 again, so a second write sends the same
  // bytes instead of converting an already converted code.
  EXPECT_EQ(writes[1].data, writes[0].data) << "the image keeps the mode index";
  EXPECT_EQ(DeviceBlock(), expected);
  EXPECT_EQ(test::SentCommands(bus_, Attachment::MousePad),
            (std::vector<uint8_t>{CommandCode::BeginConfig, CommandCode::WriteConfig,
                                  CommandCode::EndConfig, CommandCode::BeginConfig,
                                  CommandCode::WriteConfig, CommandCode::EndConfig}));

  // Profile 2's block goes to 2 x 64.
  bus_.ClearFrameLog();
  pad_.WriteProfileBlock(ProfileBlockArgs{2});
  EXPECT_EQ(test::ConfigWrites(bus_, Attachment::MousePad).at(0).offset, 128);
}

TEST_F(MousePad, ApplyLightStoresSavesAndSendsOrSaysWhyNot) {
  struct Case {
    const char* what;
    bool open;
    LightInfoRecord record;
    bool refuseWrite;
    int result;
    bool stored;
    bool sent;
  };
  LightInfoRecord badMode = UserLight();
  badMode.SelectItem = 9;  // the mode list has 9 modes
  LightInfoRecord badSpeed = UserLight();
  badSpeed.Speed = 5;
  LightInfoRecord badDirection = UserLight();
  badDirection.Fx = 2;
  // A closed channel or a refused write still stores the record in the file, model and view; only
  // an out-of-range record changes nothing.
  const Case cases[] = {
      {"connected", true, UserLight(), false, 1, true, true},
      {"channel closed", false, UserLight(), false, 0, true, false},
      {"write refused", true, UserLight(), true, CommandResult::Refused, true, false},
      {"mode out of range", true, badMode, false, 0, false, false},
      {"speed out of range", true, badSpeed, false, 0, false, false},
      {"direction out of range", true, badDirection, false, 0, false, false},
  };
  for (const Case& c : cases) {
    // A fresh home, bus, view and pad for each case keep one case's file and device memory out of
    // the next, while the fixture's data folder stays in force.
    test::ScopedXdgHome home;
    sim::VirtualBus bus;
    RecordingView view;
    CTarvelMousePadDevice pad(bus, &view);
    pad.SetProfileFileName(kProfileName);
    bus.Plug(Attachment::MousePad);
    if (c.open) test::AttachCommand(pad, bus, Attachment::MousePad);
    pad.LoadProfile();
    // Raised so that the check below shows it is cleared exactly when the record is stored.
    pad.commandChannel().setLightHold(true);
    const std::vector<uint8_t> blockBefore =
        test::ConfigBytes(bus, Product::MousePad, 0, LightImageByte::kSize);
    if (c.refuseWrite) {
      bus.InjectFault(Attachment::MousePad, sim::Fault{sim::Fault::Kind::Status, 2, 0xFF});
    }

    EXPECT_EQ(pad.ApplyLight(c.record), c.result) << c.what;
    const LightInfoRecord onFile = LightOfFile(test::ProfileSection("MousePad", kProfileName));
    EXPECT_EQ(onFile == c.record, c.stored) << c.what;
    EXPECT_EQ(pad.CurrentLight() == c.record, c.stored) << c.what;
    EXPECT_EQ(view.ShownLightRecord() == c.record, c.stored) << c.what;
    EXPECT_EQ(pad.commandChannel().lightHold(), !c.stored) << c.what;
    const std::vector<uint8_t> block =
        test::ConfigBytes(bus, Product::MousePad, 0, LightImageByte::kSize);
    // UserLight differs from the factory block, so "sent" is judged by whether the device block
    // changed at all.
    EXPECT_EQ(block != blockBefore, c.sent) << c.what;
    if (c.refuseWrite) {
      // A refused write must still end its configuration session.
      EXPECT_EQ(test::SentCommands(bus, Attachment::MousePad).back(), CommandCode::EndConfig)
          << "the session is closed after a refused write";
    }
  }
}

TEST_F(MousePad, AProfileNeverLoadedIsNotSavedOverAndALightRecordLoadsItFirst) {
  Attach();
  // The user's profile: a name and a lighting of its own.
  std::filesystem::create_directories(UserDataFolder("MousePad"));
  Json::Value document = JsonFileStore().ReadJson(
      (std::filesystem::path(data_.str()) / "DefaultData" / "MousePad.Json").string());
  document["profilename"] = "Mine";
  // The name and the red value make the user's file differ from the factory file, so a reset or
  // overwrite would show.
  document["Device"][0]["LightInfo"]["Red"] = 77;
  ASSERT_EQ(JsonFileStore().WriteJson(ProfilePath(), document), 0);
  const auto before = test::FileText(ProfilePath());

  EXPECT_EQ(pad_.ProfileName(), "Mine");
  // The pad has not loaded this profile, so saving returns 0 and leaves the file alone.
  EXPECT_EQ(pad_.SaveProfile(), 0) << "an empty model never replaces the user's profile";
  EXPECT_EQ(test::FileText(ProfilePath()), before);

  // ApplyLight loads the file first, so the name survives and only the lighting is replaced.
  EXPECT_EQ(pad_.ApplyLight(UserLight()), 1);
  const Json::Value after = JsonFileStore().ReadJson(ProfilePath());
  EXPECT_EQ(after["profilename"].asString(), "Mine");
  EXPECT_EQ(LightOfFile(after["Device"][0]), UserLight());
  EXPECT_TRUE(pad_.ProfileLoaded());
}

TEST_F(MousePad, ShowLightsPaintsThePictureAndSendsNothingToThePad) {
  Attach();
  bus_.ClearFrameLog();
  // LEDs 0 and 14 are the first and last of the 15 painted below.
  pad_.Lighting().SetLedColour(0, LedColour{1, 2, 3, 4});
  pad_.Lighting().SetLedColour(14, LedColour{255, 255, 255, 255});
  pad_.ShowLights();
  const std::vector<LedColour> painted = view_.Painted("light_");
  ASSERT_EQ(painted.size(), 15u);
  EXPECT_EQ(painted[0], (LedColour{1, 2, 3, 4}));
  EXPECT_EQ(painted[14], (LedColour{255, 255, 255, 255}));
  // The preview only paints the view; no report goes to the pad.
  EXPECT_TRUE(test::SentReports(bus_, Attachment::MousePad).empty());
}

TEST_F(MousePad, ThePreviewRunsTheImagesModeAtItsPaceOrTheSelectedLightEffectFile) {
  pad_.LoadProfile();
  // Sets the record and builds the model from it without attaching the pad, so only the preview
  // changes.
  const auto show = [&](uint8_t effect, uint8_t speed) {
    LightInfoRecord light = UserLight();
    light.SelectItem = effect;
    light.Speed = speed;
    pad_.SetLightInfo(light);
    pad_.ApplyProfileToModel();
  };
  struct Case {
    uint8_t effect, speed;
    int interval;
  };
  for (const Case& c : {Case{3, 1, 0}, Case{8, 0, 0}, Case{0, 1, 6}, Case{7, 4, 1},
                        Case{5, 0, 0} /* no effect file: dark and still */}) {
    show(c.effect, c.speed);
    // The expected interval comes from the pair of mode and speed; with no effect file, mode 5
    // stays at 0.
    EXPECT_EQ(pad_.LightingInterval(), c.interval) << "effect " << int{c.effect};
  }

  show(PadEffect::kStatic, 1);
  pad_.LightingStep();
  // Every one of the 15 LEDs takes the record's red, green and blue.
  EXPECT_EQ(pad_.LedColours(), std::vector<LedColour>(15, LedColour{0x12, 0x34, 0x56, 195}));

  // The light preset of mode 5 names an effect file in the pad's data folder.
  const std::string folder = UserDataFolder("MousePad");
  Json::Value presets;
  // Six presets, of which only index 5 names an effect file; the rest are left empty.
  for (int i = 0; i < 6; ++i) presets["LightInfo"][0][i]["Guid"] = i == 5 ? "pulse" : "";
  ASSERT_EQ(JsonFileStore().WriteJson(folder + "dulvo_light.config", presets), 0);
  Json::Value effect;
  effect["LEDEffectList"][0]["LEDREGMode"] = PadEffect::kStatic;
  effect["LEDEffectList"][0]["LEDBrightness"] = 4;
  effect["LEDEffectList"][0]["red"] = 200;
  effect["LEDEffectList"][0]["Time"] = 1000;
  effect["LEDEffectList"][0]["Cyle"] = 1;
  ASSERT_EQ(JsonFileStore().WriteJson(folder + "pulse.light", effect), 0);
  // Reloaded so the pad reads the preset list and the effect file written just now.
  pad_.LoadProfile();
  show(5, 0);
  ASSERT_EQ(pad_.LedEffects().size(), 1u);
  // With its effect file, mode 5 now runs at interval 1 instead of the 0 it had without one.
  EXPECT_EQ(pad_.LightingInterval(), 1);
  pad_.LightingStep();
  // LED 7, in the middle of the 15, takes the file's red of 200.
  EXPECT_EQ(pad_.LedColours()[7], (LedColour{200, 0, 0, 255}));
}

TEST_F(MousePad, AResyncRequestRereadsAfterHalfASecondAndTheStatusReadNeedsNoLinkQuery) {
  Attach();
  ASSERT_EQ(pad_.OpenNotifyInterface(sim::test::PathWith(bus_, Attachment::MousePad, "&col03"),
                                     DeviceTypeCode::MousePad),
            1);
  ASSERT_TRUE(bus_.Notify(Attachment::MousePad, kNotifyResync));
  ASSERT_TRUE(view_.WaitForTimer(ItemTimer::kResync));
  // The resync notification starts the resync timer at 500 ms rather than reading at once.
  EXPECT_EQ(view_.Timers().front(), (RecordingView::TimerStart{ItemTimer::kResync, 500}));

  bus_.ClearFrameLog();
  EXPECT_EQ(pad_.ReadStatus(), 1);
  // The status read goes out alone, with no session commands around it.
  EXPECT_EQ(test::SentCommands(bus_, Attachment::MousePad),
            std::vector<uint8_t>{CommandCode::ReadStatus});
  ASSERT_TRUE(view_.PowerStatus());
  EXPECT_EQ((*view_.PowerStatus())[0], 100);
}

TEST_F(MousePad, BuildPageHandsTheModeListToTheLightPanel) {
  pad_.BuildPage();
  EXPECT_EQ(view_.LightListsShown(), 1);
  // Nine codes, where index i maps to 0x20 + i; this is why SelectItem 9 is rejected and why 0x24
  // reads back as index 4.
  EXPECT_EQ(pad_.ModeCodes(),
            (std::vector<int32_t>{0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}));
}

TEST_F(MousePad, FactorySettingsReplaceTheProfileOnlyWhenTheFactoryFileCanBeRead) {
  Attach();
  pad_.LoadProfile();
  ASSERT_EQ(pad_.ApplyLight(UserLight()), 1);

  EXPECT_EQ(pad_.RestoreFactorySettings(1920, 1080).result, 1);
  EXPECT_EQ(LightOfFile(test::ProfileSection("MousePad", kProfileName)), FactoryLight());
  EXPECT_EQ(view_.ShownLightRecord(), FactoryLight());
  // The factory record's mode index 0 and speed 2 reach the device as code 0x20 and speed byte 2.
  EXPECT_EQ(DeviceBlock()[kEffect], 0x20);
  EXPECT_EQ(DeviceBlock()[kSpeed], 2);

  // Without a readable factory file the user's profile and the model stay as they are.
  ASSERT_EQ(pad_.ApplyLight(UserLight()), 1);
  const auto before = test::FileText(ProfilePath());
  std::filesystem::remove(std::filesystem::path(data_.str()) / "DefaultData" / "MousePad.Json");
  // Without the factory file the reload returns 0 and leaves the file, the record and the image's
  // index 2 as they were.
  EXPECT_EQ(pad_.LoadFactoryProfile(), 0);
  EXPECT_EQ(test::FileText(ProfilePath()), before);
  EXPECT_EQ(pad_.CurrentLight(), UserLight());
  EXPECT_EQ(pad_.Image()[kEffect], 2);
}

}  // namespace
}  // namespace skarvel

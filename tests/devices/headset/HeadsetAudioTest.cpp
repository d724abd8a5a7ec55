// The headset's audio side against the emulated audio library: start-up probe, read-back, every
// setter with its model change and failure rule, the equaliser and custom equalisers, a headset
// without audio, and the audio settings of a whole profile.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioProperties.h"
#include "audio/EmulatedAudioConfLib.h"
#include "devices/headset/TarvelHS6533Device.h"
#include "devices/mousepad/LightDeviceTestSupport.h"
#include "support/RecordingView.h"

namespace skarvel {
namespace {

using audio::EmulatedAudioConfLib;
using audio::PropertyAccess;
using audio::PropertyValue;
using sim::Attachment;
using sim::Product;
using test::RecordingView;
using FaultOn = EmulatedAudioConfLib::FaultOn;

// The profile file's name. The device saves to UserDataFolder("HD") plus this name plus ".Json",
// which is what ProfilePath builds.
constexpr char kProfileName[] = "2024_01_02_03_04_05_007";
// The emulated headset's two audio devices. Equaliser bands and the surround probe go to the
// output. Microphone, monitoring and voice properties go to the input.
constexpr auto kOutput = EmulatedAudioConfLib::kHeadsetOutput;
constexpr auto kInput = EmulatedAudioConfLib::kHeadsetInput;

// The factory audio settings (DefaultData/HD.Json).
HeadsetSystemStages FactoryStages() {
  // The field names match the keys under SystemSetStages that StagesOfFile reads back, so the two
  // can be compared field by field.
  HeadsetSystemStages s;
  s.MagicEnable = 0;
  s.MagicType = 1;
  s.EqType = 5;
  s.CustomEqSeletIndex = 0;
  s.MicInSelect = 1;
  s.MicInValue = 80;
  s.MicMoniterSelect = 0;
  s.MicMoniterValue = 50;
  return s;
}

// Reads a property straight from the emulated library, bypassing the device object. A failed Peek
// leaves -1000, which cannot pass for a real level. The optional channel is passed through; the
// tests read levels on channel -1.
float PeekLevel(const EmulatedAudioConfLib& library, const audio::DeviceDescriptor& device,
                std::string_view name, std::optional<int32_t> channel = std::nullopt) {
  PropertyValue value;
  float level = -1000.0F;
  if (library.Peek(device, name, value, channel) == 0) value.ToFloat(level);
  return level;
}

// Same as PeekLevel for whole-number properties, with -1000 left when the peek fails.
int32_t PeekNumber(const EmulatedAudioConfLib& library, const audio::DeviceDescriptor& device,
                   std::string_view name) {
  PropertyValue value;
  int32_t number = -1000;
  if (library.Peek(device, name, value) == 0) value.ToInt(number);
  return number;
}

// Returns the ten band properties of the output device in band order. EqSliderName turns a 0-based
// band into its property name: band 4 is EQ_Slider5 in the tests below.
std::vector<int32_t> PeekBands(const EmulatedAudioConfLib& library) {
  std::vector<int32_t> bands;
  for (int b = 0; b < 10; ++b)
    bands.push_back(PeekNumber(library, kOutput, audio::prop::EqSliderName(b)));
  return bands;
}

// Keeps only the write calls from the library's call log, in call order, so reads made by the
// device are not counted.
std::vector<EmulatedAudioConfLib::Call> Writes(const EmulatedAudioConfLib& library) {
  std::vector<EmulatedAudioConfLib::Call> writes;
  for (const auto& call : library.Calls()) {
    if (call.access == PropertyAccess::Write) writes.push_back(call);
  }
  return writes;
}

// Reads the profile from disk rather than from the object's model, so a test can tell what was
// really saved.
HeadsetSystemStages StagesOfFile(const std::string& profile) {
  const Json::Value section = test::ProfileSection("HD", profile);
  const Json::Value& s = json::Member(section, "SystemSetStages");
  HeadsetSystemStages v;
  v.MagicEnable = json::AsInt(json::Member(s, "MagicEnable"));
  v.MagicType = json::AsInt(json::Member(s, "MagicType"));
  v.EqType = json::AsInt(json::Member(s, "EqType"));
  v.CustomEqSeletIndex = json::AsInt(json::Member(s, "CustomEqSeletIndex"));
  v.MicInSelect = json::AsInt(json::Member(s, "MicInSelect"));
  v.MicInValue = json::AsInt(json::Member(s, "MicInValue"));
  v.MicMoniterSelect = json::AsInt(json::Member(s, "MicMoniterSelect"));
  v.MicMoniterValue = json::AsInt(json::Member(s, "MicMoniterValue"));
  return v;
}

// Takes the element at index of the array under key and collects each entry's value in order.
// EQHzValueInfo is indexed by preset number; CustomEQHzValueInfo is indexed by the custom
// equaliser's position.
std::vector<int32_t> BandsOfFile(const std::string& profile, const char* key, int index) {
  const Json::Value section = test::ProfileSection("HD", profile);
  const Json::Value& list = json::Element(json::Member(section, key), index);
  std::vector<int32_t> bands;
  for (Json::ArrayIndex b = 0; b < json::Size(list); ++b) {
    bands.push_back(json::AsInt(json::Member(list[b], "value")));
  }
  return bands;
}

// Presets count from 1 while table rows count from 0, so preset 3 reads kEqPresetBands[2].
std::vector<int32_t> Row(int preset) {
  const EqBandValues& row = kEqPresetBands[static_cast<std::size_t>(preset - 1)];
  return {row.begin(), row.end()};
}

// Each test gets its own home and data folders, its own bus and its own emulated library, which it
// shares with the device. Profile files and call logs therefore come from that test alone.
class HeadsetAudio : public ::testing::Test {
 protected:
  // The name is set before anything is loaded or saved, so every profile file of the test has this
  // name.
  HeadsetAudio() { headset_.SetProfileFileName(kProfileName); }

  // The object as the window starts it: controls bound (audio started), profile loaded.
  void Start() {
    // BindDeviceControls starts the audio side, and that is where the probe tested below runs.
    // LoadProfile then fills the model from the profile.
    headset_.BindDeviceControls();
    headset_.LoadProfile();
  }
  // Writes a chip setting behind the device object's back.
  void SetOnChip(const audio::DeviceDescriptor& device, std::string_view name, PropertyValue value,
                 std::optional<int32_t> second = std::nullopt) {
    // Writes behind the device object's back, so its model only learns the value when it reads the
    // chip again.
    ASSERT_EQ(library_->PropertyControl(device, name, value, second, PropertyAccess::Write), 0)
        << name;
  }
  // The tests compare this file's text before and after a call to show that nothing was saved.
  std::string ProfilePath() const { return UserDataFolder("HD") + kProfileName + ".Json"; }
  std::vector<int32_t> Sliders() const {
    std::vector<int32_t> values;
    // The ten slider controls of the recording view, which is how the panel shows the bands.
    for (int b = 0; b < 10; ++b)
      values.push_back(view_.Value("6533_eq_hz_slider_" + std::to_string(b)));
    return values;
  }

  // Members are initialised in declaration order. The folders therefore exist, and library_ is
  // built, before headset_ takes them in its initializer; on destruction headset_ goes first.
  test::ScopedXdgHome home_;
  test::CodedDataDir data_;
  test::ScopedDataDir dataDir_{data_.str()};
  sim::VirtualBus bus_;
  RecordingView view_;
  std::shared_ptr<EmulatedAudioConfLib> library_ = std::make_shared<EmulatedAudioConfLib>();
  CTarvelHS6533Device headset_{bus_, &view_, library_};
};

// ---- start-up ----

TEST(HeadsetAudioStart, TheProbeWritesANeutralValueOnlyWhereAReadFails) {
  struct Written {
    std::string name;
    bool input;
    PropertyValue value;
    std::optional<int32_t> second;
  };
  struct Case {
    std::string failingRead;
    std::vector<Written> writes;
  };
  // An empty name means no fault: with every read succeeding, the probe writes nothing. Each other
  // case fails one read. It expects that property to be written with a neutral value on the listed
  // device, followed in two cases by a second property (surround control, self-calibration).
  const Case cases[] = {
      {"", {}},
      {"XearSurrHP_Enable",
       {{"XearSurrHP_Enable", false, PropertyValue::Number(0), std::nullopt},
        {"VirtualSurroundEffectControl", false, PropertyValue::Number(0), 0}}},
      {"Enable_ENC_LFX",
       {{"Enable_ENC_LFX", true, PropertyValue::Number(0), std::nullopt},
        {"ENC_SELFCALIB", true, PropertyValue::Number(0), std::nullopt}}},
      {"VolumeControl", {{"VolumeControl", true, PropertyValue::Level(0), -1}}},
      {"EQ_Slider7", {{"EQ_Slider7", false, PropertyValue::Number(0), std::nullopt}}},
      {"RFX_ROOMSIZE", {{"RFX_ROOMSIZE", false, PropertyValue::Number(0), std::nullopt}}},
      {"AAVolumeScalarControl", {{"AAVolumeScalarControl", true, PropertyValue::Level(0), 0}}},
      {"MagicVoice_Selection",
       {{"MagicVoice_Selection", true, PropertyValue::Number(0), std::nullopt}}},
  };
  for (const Case& c : cases) {
    test::ScopedXdgHome home;
    sim::VirtualBus bus;
    auto library = std::make_shared<EmulatedAudioConfLib>();
    if (!c.failingRead.empty()) library->FailProperty(c.failingRead, FaultOn::Read);
    CTarvelHS6533Device headset(bus, nullptr, library);
    headset.BindDeviceControls();
    // Failed reads do not change the start state; they only add writes.
    EXPECT_EQ(headset.LastAudioStart().state, audio::AudioStartState::Started);

    const auto writes = Writes(*library);
    // ASSERT, so the loop below never indexes past the shorter list.
    ASSERT_EQ(writes.size(), c.writes.size()) << c.failingRead;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].name, c.writes[i].name);
      // The input flag selects the expected descriptor: true means the headset input, false the
      // output.
      EXPECT_EQ(writes[i].descriptor, c.writes[i].input ? kInput : kOutput) << writes[i].name;
      EXPECT_EQ(writes[i].value, c.writes[i].value) << writes[i].name;
      EXPECT_EQ(writes[i].second, c.writes[i].second) << writes[i].name;
    }
  }
}

TEST(HeadsetAudioStart, WithoutLibraryOrDevicesTheAudioIsIdleAndTheLightingWorks) {
  struct Case {
    const char* what;
    std::function<void(EmulatedAudioConfLib&)> arrange;
    audio::AudioStartState state;
    bool available;
    std::vector<std::string_view> messages;
  };
  // A missing library or no devices both leave audio unavailable, with no messages. A failing
  // ConfLibInit still counts as Started and available, but it records its message.
  const Case cases[] = {
      {"library missing",
       [](EmulatedAudioConfLib& l) { l.SetLibraryMissing(true); },
       audio::AudioStartState::LibraryMissing,
       false,
       {}},
      {"no devices",
       [](EmulatedAudioConfLib& l) { l.SetNoDevices(true); },
       audio::AudioStartState::NoDevice,
       false,
       {}},
      {"ConfLibInit fails",
       [](EmulatedAudioConfLib& l) { l.SetInitResult(1); },
       audio::AudioStartState::Started,
       true,
       {"ConfLibInit called failed!"}},
  };
  for (const Case& c : cases) {
    test::ScopedXdgHome home;
    // The data folder is the project directory, so the real default profile files are read.
    test::ScopedDataDir dataDir(SKARVEL_PROJECT_DIR);
    sim::VirtualBus bus;
    RecordingView view;
    auto library = std::make_shared<EmulatedAudioConfLib>();
    c.arrange(*library);
    CTarvelHS6533Device headset(bus, &view, library);
    headset.SetProfileFileName(kProfileName);
    headset.BindDeviceControls();
    test::AttachCommand(headset, bus, Attachment::Headset);
    // ReadAllFromDevice must succeed whatever the audio state.
    EXPECT_EQ(headset.ReadAllFromDevice(), 1) << c.what;

    EXPECT_EQ(headset.LastAudioStart().state, c.state) << c.what;
    EXPECT_EQ(headset.LastAudioStart().messages, c.messages) << c.what;
    EXPECT_EQ(headset.AudioAvailable(), c.available) << c.what;
    // With audio unavailable, every setter returns 0, makes no library call, and leaves the stages
    // at the factory values.
    if (!c.available) {
      library->ClearCalls();
      EXPECT_EQ(headset.SetMicVolume(50), 0) << c.what;
      EXPECT_EQ(headset.SelectVoice(2), 0) << c.what;
      EXPECT_EQ(headset.SelectEqPreset(3), 0) << c.what;
      EXPECT_TRUE(library->Calls().empty()) << c.what;
      EXPECT_EQ(headset.AudioStages(), FactoryStages()) << c.what;
    }

    // The lighting side does not depend on the audio side.
    LightInfoRecord light;
    // The lighting record is applied regardless of audio. Its Red value must appear at the red
    // byte of the config the bus holds for the headset.
    light.SelectItem = 3;
    light.Light = 4;
    light.Red = 99;
    EXPECT_EQ(headset.ApplyLight(light), 1) << c.what;
    EXPECT_EQ(test::ConfigBytes(bus, Product::Headset, 0, 9)[LightImageByte::kRed], 99) << c.what;
    bus.ClearFrameLog();
    // A full-white LED is pushed out through ShowLights. The bus reports 247 on each channel of
    // the first LED, not 255.
    headset.Lighting().SetLedColour(0, LedColour{255, 255, 255, 255});
    headset.ShowLights();
    EXPECT_EQ(bus.HeadsetLeds(0x22)[0], (sim::Rgb{247, 247, 247})) << c.what;
  }
}

// ---- read-back ----

TEST_F(HeadsetAudio, ReadAudioStateTakesTheChipsMicrophoneMonitoringAndVoice) {
  Start();
  // The chip's mute 1 becomes MicInSelect 0, and AAMute 0 below becomes MicMoniterSelect 1: each
  // select field is the inverse of the chip's mute.
  SetOnChip(kInput, "MuteControl", PropertyValue::Number(1));
  // Levels are fractions on the chip and percentages in the model: 0.35 reads back as MicInValue
  // 35, and 0.2 as MicMoniterValue 20.
  SetOnChip(kInput, "VolumeScalarControl", PropertyValue::Level(0.35F), -1);
  SetOnChip(kInput, "AAMuteControl", PropertyValue::Number(0));
  SetOnChip(kInput, "AAVolumeScalarControl", PropertyValue::Level(0.2F), 0);
  SetOnChip(kInput, "Enable_MAGICVOICE", PropertyValue::Number(1));
  SetOnChip(kInput, "MagicVoice_Selection", PropertyValue::Number(2));
  headset_.ReadAudioState();

  HeadsetSystemStages expected = FactoryStages();
  expected.MicInSelect = 0;
  expected.MicInValue = 35;
  expected.MicMoniterSelect = 1;
  expected.MicMoniterValue = 20;
  expected.MagicEnable = 1;
  expected.MagicType = 3;  // the chip's voice 2 is the third voice
  EXPECT_EQ(headset_.AudioStages(), expected);
  const HeadsetVolumeReadout& mic = headset_.MicVolumeReadout();
  EXPECT_TRUE(mic.available);
  EXPECT_FLOAT_EQ(mic.maximum, 23.5F);
  EXPECT_FLOAT_EQ(mic.minimum, -12.0F);
  EXPECT_FLOAT_EQ(mic.step, 0.5F);
  EXPECT_EQ(FormatVolumeLevel(mic.level), "0.50");
  EXPECT_TRUE(view_.IsEnabled("6533_MicMoniter_slider"));
  EXPECT_EQ(StagesOfFile(kProfileName), FactoryStages()) << "reading back does not save";
}

TEST_F(HeadsetAudio, WithoutTheFeatureBitOrMonitoringThoseValuesAreNotRead) {
  library_->SetFeatureText(kInput, "15,1,0,0,16,0,4,0");  // no voice changer bit
  // When the GetAAMaxVol read fails, monitoring counts as unavailable. Its model values stay at 0
  // and 50 even though the chip says unmuted, and both monitoring controls are disabled.
  library_->FailProperty("GetAAMaxVol", FaultOn::Read);
  Start();
  SetOnChip(kInput, "Enable_MAGICVOICE", PropertyValue::Number(1));
  SetOnChip(kInput, "AAMuteControl", PropertyValue::Number(0));
  headset_.ReadAudioState();
  EXPECT_EQ(headset_.AudioStages().MagicEnable, 0);
  EXPECT_EQ(headset_.AudioStages().MicMoniterSelect, 0);
  EXPECT_EQ(headset_.AudioStages().MicMoniterValue, 50);
  EXPECT_FALSE(headset_.MonitorVolumeReadout().available);
  EXPECT_FALSE(view_.IsEnabled("6533_MicMoniter_option"));
  EXPECT_FALSE(view_.IsEnabled("6533_MicMoniter_slider"));
}

// ---- setters ----

struct SetterCase {
  const char* what;
  std::function<int(CTarvelHS6533Device&)> call;
  std::string property;  // on the input device unless it is a band
  std::optional<int32_t> number;
  std::optional<float> level;
  std::function<int32_t(const HeadsetSystemStages&)> field;
  int32_t expected;
};

std::vector<SetterCase> SetterCases() {
  using S = HeadsetSystemStages;
  // Voices count from 1 in the model and from 0 on the chip, so SelectVoice(4) writes 3. Volumes
  // are percentages in the model and fractions on the chip, so 35 becomes 0.35. Muting writes 1
  // and sets the select field to 0.
  return {
      {"mic volume", [](auto& h) { return h.SetMicVolume(35); }, "VolumeScalarControl",
       std::nullopt, 0.35F, [](const S& s) { return s.MicInValue; }, 35},
      {"mic mute", [](auto& h) { return h.SetMicMute(true); }, "MuteControl", 1, std::nullopt,
       [](const S& s) { return s.MicInSelect; }, 0},
      {"monitor volume", [](auto& h) { return h.SetMonitorVolume(60); }, "AAVolumeScalarControl",
       std::nullopt, 0.6F, [](const S& s) { return s.MicMoniterValue; }, 60},
      {"monitor on", [](auto& h) { return h.SetMonitorMute(false); }, "AAMuteControl", 0,
       std::nullopt, [](const S& s) { return s.MicMoniterSelect; }, 1},
      {"voice changer on", [](auto& h) { return h.SetVoiceChanger(true); }, "Enable_MAGICVOICE", 1,
       std::nullopt, [](const S& s) { return s.MagicEnable; }, 1},
      {"first voice", [](auto& h) { return h.SelectVoice(1); }, "MagicVoice_Selection", 0,
       std::nullopt, [](const S& s) { return s.MagicType; }, 1},
      {"fourth voice", [](auto& h) { return h.SelectVoice(4); }, "MagicVoice_Selection", 3,
       std::nullopt, [](const S& s) { return s.MagicType; }, 4},
  };
}

TEST_F(HeadsetAudio, EachSetterReachesTheChipThenChangesTheModelAndSavesTheProfile) {
  Start();
  // All cases run on one object in sequence, so each setter starts from what the previous ones
  // left. The view checks after the loop see the combined result, for example voice 4 rather than
  // voice 1.
  for (const SetterCase& c : SetterCases()) {
    EXPECT_EQ(c.call(headset_), 1) << c.what;
    if (c.number) {
      EXPECT_EQ(PeekNumber(*library_, kInput, c.property), *c.number) << c.what;
    } else {
      EXPECT_NEAR(PeekLevel(*library_, kInput, c.property, -1), *c.level, 1e-6) << c.what;
    }
    EXPECT_EQ(c.field(headset_.AudioStages()), c.expected) << c.what;
    // A successful setter has already saved, so the profile on disk holds the new value too.
    EXPECT_EQ(c.field(StagesOfFile(kProfileName)), c.expected) << c.what;
  }
  EXPECT_EQ(view_.Value("6533_MicIn_slider"), 35);
  EXPECT_FALSE(view_.Selected("6533_MicIn_option"));
  EXPECT_TRUE(view_.Selected("6533_MicMoniter_option"));
  EXPECT_TRUE(view_.Selected("magic_option_4"));
  EXPECT_FALSE(view_.Selected("magic_option_1"));
}

TEST_F(HeadsetAudio, ASetterWhoseLibraryWriteFailsChangesNeitherModelNorProfile) {
  Start();
  for (const SetterCase& c : SetterCases()) {
    // Faults are cleared for each case, so only the current setter's property fails. The model,
    // file text and mic readout are captured first to show that the failed write leaves all three
    // untouched.
    library_->ClearFaults();
    library_->FailProperty(c.property, FaultOn::Write);
    const HeadsetSystemStages before = headset_.AudioStages();
    const auto file = test::FileText(ProfilePath());
    const HeadsetVolumeReadout mic = headset_.MicVolumeReadout();
    EXPECT_EQ(c.call(headset_), 0) << c.what;
    EXPECT_EQ(headset_.AudioStages(), before) << c.what;
    EXPECT_EQ(test::FileText(ProfilePath()), file) << c.what;
    EXPECT_EQ(headset_.MicVolumeReadout(), mic) << c.what;
  }
  // The echo goes off with the voice changer; when it cannot, the switch is not taken either.
  library_->ClearFaults();
  library_->FailProperty("Enable_MICECHO", FaultOn::Write);
  EXPECT_EQ(headset_.SetVoiceChanger(true), 0);
  EXPECT_EQ(headset_.AudioStages().MagicEnable, 0);
}

TEST_F(HeadsetAudio, OutOfRangeValuesReachNeitherChipNorModel) {
  Start();
  // The call log is cleared after start-up, so only writes made by the calls below count.
  library_->ClearCalls();
  // Each value lies one step outside a range: volume 0 to 100, voice 1 to 4, band 0 to 9. All are
  // refused before any write.
  EXPECT_EQ(headset_.SetMicVolume(101), 0);
  EXPECT_EQ(headset_.SetMonitorVolume(-1), 0);
  EXPECT_EQ(headset_.SelectVoice(0), 0);
  EXPECT_EQ(headset_.SelectVoice(5), 0);
  EXPECT_EQ(headset_.SetEqBand(10, 3), 0);
  EXPECT_EQ(headset_.SetEqBand(-1, 3), 0);
  EXPECT_TRUE(Writes(*library_).empty());
  EXPECT_EQ(headset_.AudioStages(), FactoryStages());
}

TEST_F(HeadsetAudio, TheVoiceChangerSwitchesTheEchoOffAndTheVoicesWithIt) {
  Start();
  // The echo is set on the chip first, so the test can see the voice changer switch it off.
  SetOnChip(kInput, "Enable_MICECHO", PropertyValue::Number(1));
  EXPECT_EQ(headset_.SetVoiceChanger(true), 1);
  EXPECT_EQ(PeekNumber(*library_, kInput, "Enable_MICECHO"), 0);
  EXPECT_TRUE(view_.IsEnabled("magic_option_layout"));
  EXPECT_TRUE(view_.Selected("magic_enable_option"));

  // The echo is set on again, to show that switching the changer off leaves it alone.
  SetOnChip(kInput, "Enable_MICECHO", PropertyValue::Number(1));
  EXPECT_EQ(headset_.SetVoiceChanger(false), 1);
  EXPECT_EQ(PeekNumber(*library_, kInput, "Enable_MAGICVOICE"), 0);
  EXPECT_EQ(PeekNumber(*library_, kInput, "Enable_MICECHO"), 1) << "switching off leaves the echo";
  EXPECT_FALSE(view_.IsEnabled("magic_option_layout"));
  EXPECT_EQ(StagesOfFile(kProfileName).MagicEnable, 0);
}

// ---- equaliser ----

TEST_F(HeadsetAudio, APresetGoesToTheChipTheSlidersAndTheProfile) {
  Start();
  EXPECT_EQ(headset_.SelectEqPreset(3), 1);
  // Selecting a preset also switches on the graphic equaliser of the output device.
  EXPECT_EQ(PeekNumber(*library_, kOutput, "Enable_EQ_GFX"), 1);
  EXPECT_EQ(PeekBands(*library_), Row(3));
  EXPECT_EQ(Sliders(), Row(3));
  // Of the thirteen options, only option 3 is marked.
  for (int n = 1; n <= 13; ++n) {
    EXPECT_EQ(view_.Selected("6533_eq_option_" + std::to_string(n)), n == 3) << n;
  }
  // The custom equaliser controls are disabled while a built-in preset is chosen.
  EXPECT_FALSE(view_.IsEnabled("custom_eq_option_layout"));
  EXPECT_EQ(StagesOfFile(kProfileName).EqType, 3);
  // The preset's bands are also stored in the profile, at the entry with the preset's number.
  EXPECT_EQ(BandsOfFile(kProfileName, "EQHzValueInfo", 3), Row(3));

  EXPECT_EQ(headset_.SelectEqPreset(12), 1);
  EXPECT_EQ(PeekBands(*library_), Row(12));
}

TEST_F(HeadsetAudio, PresetNumbersOutsideTheListChangeNothing) {
  Start();
  const auto file = test::FileText(ProfilePath());
  library_->ClearCalls();
  // Values on both sides of the valid range 1 to 13 are refused with no write, no model change and
  // no save.
  for (int n : {0, 14, -1, 100}) {
    EXPECT_EQ(headset_.SelectEqPreset(n), 0) << n;
  }
  EXPECT_TRUE(Writes(*library_).empty());
  EXPECT_EQ(headset_.AudioStages(), FactoryStages());
  EXPECT_EQ(test::FileText(ProfilePath()), file);
}

TEST_F(HeadsetAudio, APresetTheChipRefusesPartWayChangesNothing) {
  Start();
  // The write of EQ_Slider5 fails part way through the bands. The preset is not taken: EqType
  // stays at the factory 5, the file is unchanged, and option 3 is not marked.
  library_->FailProperty("EQ_Slider5", FaultOn::Write);
  const auto file = test::FileText(ProfilePath());
  EXPECT_EQ(headset_.SelectEqPreset(3), 0);
  EXPECT_EQ(headset_.AudioStages().EqType, 5);
  EXPECT_EQ(test::FileText(ProfilePath()), file);
  EXPECT_FALSE(view_.Selected("6533_eq_option_3"));
}

TEST_F(HeadsetAudio, ABandGoesToTheChipOnlyAndSwitchesThePanelToTheCustomEqualiser) {
  Start();
  ASSERT_EQ(headset_.SelectEqPreset(3), 1);
  const auto file = test::FileText(ProfilePath());
  // Band index 4 is the chip's EQ_Slider5, because bands are 0-based in the call and 1-based in
  // property names. The value goes to the chip and the view only. The panel marks option 13, the
  // custom entry, while the model keeps EqType 3 and nothing is saved.
  EXPECT_EQ(headset_.SetEqBand(4, -7), 1);
  EXPECT_EQ(PeekNumber(*library_, kOutput, "EQ_Slider5"), -7);
  EXPECT_EQ(view_.Value("6533_eq_hz_slider_4"), -7);
  EXPECT_TRUE(view_.Selected("6533_eq_option_13"));
  EXPECT_FALSE(view_.Selected("6533_eq_option_3"));
  EXPECT_TRUE(view_.IsEnabled("custom_eq_option_layout"));
  EXPECT_EQ(headset_.AudioStages().EqType, 3);
  EXPECT_EQ(test::FileText(ProfilePath()), file);
}

TEST_F(HeadsetAudio, CustomEqualisersAreSavedAppliedAndDeleted) {
  Start();
  const EqBandValues bass = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const EqBandValues voice = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10};
  const EqBandValues loud = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  const auto list = [](const EqBandValues& b) { return std::vector<int32_t>(b.begin(), b.end()); };

  EXPECT_EQ(headset_.SaveCustomEq("Bass", bass), 1);
  EXPECT_EQ(headset_.SaveCustomEq("Voice", voice), 1);
  EXPECT_EQ(headset_.SaveCustomEq("Bass", loud), 1) << "a saved name gets the new bands";
  // A name of spaces only is refused.
  EXPECT_EQ(headset_.SaveCustomEq("  ", std::nullopt), 0);
  // Saving Bass again replaced its bands but kept its place, so the list stays in the order of
  // first saving.
  EXPECT_EQ(headset_.CustomEqNames(), (std::vector<std::string>{"Bass", "Voice"}));
  EXPECT_EQ(BandsOfFile(kProfileName, "CustomEQHzValueInfo", 0), list(loud));
  EXPECT_EQ(BandsOfFile(kProfileName, "CustomEQHzValueInfo", 1), list(voice));

  library_->ClearCalls();
  // Only positions 0 and 1 exist, so 2 and -1 write nothing.
  EXPECT_EQ(headset_.ApplyCustomEq(2), 0);
  EXPECT_EQ(headset_.ApplyCustomEq(-1), 0);
  EXPECT_TRUE(Writes(*library_).empty());
  // Applying position 1 (Voice) writes its bands to the chip and view, and saves it as the
  // selected custom equaliser with EqType 13.
  EXPECT_EQ(headset_.ApplyCustomEq(1), 1);
  EXPECT_EQ(PeekBands(*library_), list(voice));
  EXPECT_EQ(Sliders(), list(voice));
  EXPECT_TRUE(view_.Selected("6533_eq_option_13"));
  EXPECT_EQ(StagesOfFile(kProfileName).CustomEqSeletIndex, 1);
  EXPECT_EQ(StagesOfFile(kProfileName).EqType, 13);

  // Preset 13 plays the selected custom equaliser.
  ASSERT_EQ(headset_.SelectEqPreset(2), 1);
  EXPECT_EQ(headset_.SelectEqPreset(13), 1);
  EXPECT_EQ(PeekBands(*library_), list(voice));

  // Deleting the first moves the second (and its selection) down.
  EXPECT_EQ(headset_.DeleteCustomEq(0), 1);
  EXPECT_EQ(headset_.CustomEqNames(), std::vector<std::string>{"Voice"});
  EXPECT_EQ(BandsOfFile(kProfileName, "CustomEQHzValueInfo", 0), list(voice));
  EXPECT_EQ(StagesOfFile(kProfileName).CustomEqSeletIndex, 0);
  // Only one custom equaliser remains, so position 1 no longer exists.
  EXPECT_EQ(headset_.DeleteCustomEq(1), 0);

  // Without bands: the sliders' values. The list of names follows, the new one chosen.
  view_.SetText("custom_eq_name_edit", "Page", TextKind::kLiteral);
  for (int b = 0; b < 10; ++b) view_.SetValue("6533_eq_hz_slider_" + std::to_string(b), b);
  EXPECT_EQ(headset_.SaveCustomEq("Page", std::nullopt), 1);
  EXPECT_EQ(BandsOfFile(kProfileName, "CustomEQHzValueInfo", 1),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A successful save empties the name edit.
  EXPECT_EQ(view_.Text("custom_eq_name_edit"), "");
  EXPECT_EQ(view_.Items("custom_eq_name_combo"),
            (std::pair<std::vector<std::string>, int>({"Voice", "Page"}, 1)));
}

// ---- whole profiles ----

TEST_F(HeadsetAudio, ReadAllShowsTheProfileWithTheChipsMicrophoneState) {
  // The headset is attached and audio started, but the profile is not loaded first. The preset and
  // bands shown come from the profile that ReadAllFromDevice reads; the mute comes from the chip.
  test::AttachCommand(headset_, bus_, Attachment::Headset);
  headset_.BindDeviceControls();
  SetOnChip(kInput, "MuteControl", PropertyValue::Number(1));
  EXPECT_EQ(headset_.ReadAllFromDevice(), 1);
  EXPECT_TRUE(view_.Selected("6533_eq_option_5")) << "the profile's preset";
  EXPECT_EQ(Sliders(), Row(5));
  EXPECT_FALSE(view_.Selected("6533_MicIn_option")) << "the chip's mute";
  EXPECT_TRUE(view_.Selected("magic_option_1"));
  EXPECT_FALSE(view_.Selected("magic_enable_option"));
  EXPECT_FALSE(view_.IsEnabled("magic_option_layout"));
  // Reading everything also starts the lighting thread.
  EXPECT_TRUE(headset_.LightingThreadRunning());
}

TEST_F(HeadsetAudio, AWholeProfileSendsItsLightingAndItsAudioSettings) {
  test::AttachCommand(headset_, bus_, Attachment::Headset);
  Start();
  // A profile saved earlier: preset 4, microphone muted at 60, voice changer on with voice 2.
  HeadsetSystemStages stages = FactoryStages();
  stages.EqType = 4;
  stages.MicInValue = 60;
  stages.MicInSelect = 0;
  stages.MagicEnable = 1;
  stages.MagicType = 2;
  // The stages are set on the profile object, saved and reloaded, so the apply below sends what is
  // on disk.
  headset_.HeadsetProfile().SetSystemSetStages(stages);
  ASSERT_EQ(headset_.SaveProfile(), 1);
  headset_.LoadProfile();
  bus_.ClearFrameLog();

  EXPECT_EQ(headset_.ApplyWholeProfile(1920, 1080).result, 1);
  EXPECT_EQ(PeekBands(*library_), Row(4));
  // MicInValue 60 reaches the chip as 0.6, MicInSelect 0 as mute 1, and MagicType 2 as chip voice
  // 1. The lighting goes out as a single config write.
  EXPECT_NEAR(PeekLevel(*library_, kInput, "VolumeScalarControl", -1), 0.6F, 1e-6);
  EXPECT_EQ(PeekNumber(*library_, kInput, "MuteControl"), 1);
  EXPECT_EQ(PeekNumber(*library_, kInput, "Enable_MAGICVOICE"), 1);
  EXPECT_EQ(PeekNumber(*library_, kInput, "MagicVoice_Selection"), 1);
  EXPECT_EQ(test::ConfigWrites(bus_, Attachment::Headset).size(), 1u);

  // Factory settings: the factory profile's preset 5 and voice changer off.
  EXPECT_EQ(headset_.RestoreFactorySettings(1920, 1080).result, 1);
  EXPECT_EQ(PeekBands(*library_), Row(5));
  EXPECT_EQ(PeekNumber(*library_, kInput, "Enable_MAGICVOICE"), 0);
  // A factory restore overwrites the saved file as well as the model.
  EXPECT_EQ(StagesOfFile(kProfileName), FactoryStages());
  EXPECT_EQ(headset_.AudioStages(), FactoryStages());
}

// ---- the page's audio controls ----

TEST(HeadsetAudioPanel, OnlyPresetsAndVoicesThatExistAreMarked) {
  RecordingView view;
  HeadsetAudioPanel panel(view);
  const auto selectedOf = [&view](const std::string& prefix, int count) {
    std::vector<int> selected;
    for (int i = 1; i <= count; ++i) {
      if (view.Selected(prefix + std::to_string(i))) selected.push_back(i);
    }
    return selected;
  };
  // Marking 13 selects only option 13. The value 14 is outside the list, so marking it clears
  // every mark and ChosenPreset becomes 0.
  panel.MarkEqPreset(13);
  EXPECT_EQ(selectedOf("6533_eq_option_", 13), std::vector<int>{13});
  EXPECT_EQ(panel.ChosenPreset(), 13);
  panel.MarkEqPreset(14);
  EXPECT_TRUE(selectedOf("6533_eq_option_", 13).empty());
  EXPECT_EQ(panel.ChosenPreset(), 0);

  // Voices 1 to 4 exist. Voice 5 is outside that range, so it clears the marks.
  panel.ShowVoice(2);
  EXPECT_EQ(selectedOf("magic_option_", 4), std::vector<int>{2});
  panel.ShowVoice(5);
  EXPECT_TRUE(selectedOf("magic_option_", 4).empty());
  EXPECT_TRUE(view.NotifiedSelections().empty()) << "the panel raises no change events";
}

}  // namespace
}  // namespace skarvel

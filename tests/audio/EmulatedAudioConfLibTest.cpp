/*
 * Tests the emulated audio configuration library through its PropertyControl entry point, using
 * the library's own headset output and input descriptors. The tests cover which property names
 * each device answers, the kind of value a read returns, and write/read round trips, including
 * conversions between scalar and dB volume. They also check that refused writes and failed reads
 * leave every stored value alone. Further cases cover injected faults, device listing, state that
 * survives a new init, and the bounded call log. The fixture lists devices in SetUp and wraps
 * PropertyControl as Write and Read. Snapshot uses Peek to capture both devices' full state as
 * text, so whole-state comparisons are possible.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioConfLibFactory.h"
#include "audio/AudioProperties.h"
#include "audio/EmulatedAudioConfLib.h"

namespace skarvel::audio {
namespace {

using Emulated = EmulatedAudioConfLib;
// Every fixture test addresses only these two descriptors; any other descriptor is expected to
// give kNoDevice.
constexpr DeviceDescriptor kOut = Emulated::kHeadsetOutput;
constexpr DeviceDescriptor kIn = Emulated::kHeadsetInput;

class EmulatedLibraryTest : public ::testing::Test {
 protected:
  // Without a device list, PropertyControl answers kNoDevice for both headset descriptors, as
  // DevicesAnswerOnlyOnceListed shows, so every fixture test depends on this call.
  void SetUp() override { library.CreateDeviceList(); }

  // The value is taken by copy, so a write can never alter the caller's PropertyValue. For volume
  // properties, `second` selects a channel (-1 for all, 0 or 1). For VirtualSurroundEffectControl,
  // it carries a second value, where 40 is accepted and 101 refused.
  int Write(const DeviceDescriptor& device, std::string_view name, PropertyValue value,
            std::optional<int32_t> second = std::nullopt) {
    return library.PropertyControl(device, name, value, second, PropertyAccess::Write);
  }
  // The value is passed by reference, so a successful read fills it in.
  // AFailedReadLeavesTheCallersValue relies on a failed read leaving it exactly as passed.
  int Read(const DeviceDescriptor& device, std::string_view name, PropertyValue& value,
           std::optional<int32_t> second = std::nullopt) {
    return library.PropertyControl(device, name, value, second, PropertyAccess::Read);
  }
  // Every stored value of both devices, as text, to see that nothing changed.
  std::vector<std::string> Snapshot() const {
    // Each entry records the result code as well as the value, so a property that starts or stops
    // answering also makes two snapshots differ.
    std::vector<std::string> values;
    for (const DeviceDescriptor& device : {kOut, kIn}) {
      for (std::string_view name : AllNames()) {
        // Reading both with no channel and with channel 1 catches a refused write that changed a
        // single channel, not just the all-channel value.
        for (std::optional<int32_t> channel : {std::optional<int32_t>(), std::optional(1)}) {
          PropertyValue value;
          // Peek is called on the const fixture, so the snapshot is taken without going through
          // the Read wrapper.
          const int result = library.Peek(device, name, value, channel);
          values.push_back(std::string(name) + "=" + std::to_string(result) + ":" + value.ToText());
        }
      }
    }
    return values;
  }
  // The fixed names plus one slider name per EQ band give kEqBandCount more entries, so tests that
  // loop over this list also cover each band.
  static std::vector<std::string> AllNames() {
    std::vector<std::string> names;
    for (std::string_view name : {prop::kSupportFeature,
                                  prop::kMaxVol,
                                  prop::kMinVol,
                                  prop::kVolStep,
                                  prop::kAAMaxVol,
                                  prop::kAAMinVol,
                                  prop::kAAVolStep,
                                  prop::kVolumeControl,
                                  prop::kVolumeScalarControl,
                                  prop::kMuteControl,
                                  prop::kAAVolumeControl,
                                  prop::kAAVolumeScalarControl,
                                  prop::kAAMuteControl,
                                  prop::kEnableEq,
                                  prop::kEnableRoomEffect,
                                  prop::kRoomEnvironment,
                                  prop::kRoomSize,
                                  prop::kSurroundEnable,
                                  prop::kSurroundRoom,
                                  prop::kSurroundMode,
                                  prop::kVirtualSurroundEffect,
                                  prop::kEnableMagicVoice,
                                  prop::kMagicVoiceSelection,
                                  prop::kEnableMicEcho,
                                  prop::kEnableNoiseCancel,
                                  prop::kNoiseSelfCalibration}) {
      names.emplace_back(name);
    }
    for (int band = 0; band < prop::kEqBandCount; ++band) names.push_back(prop::EqSliderName(band));
    return names;
  }

  Emulated library;
};

// Names fall into three groups: served by both devices, served only by the input, and everything
// else (EQ, room, surround), which only the output serves.
TEST_F(EmulatedLibraryTest, EveryNameIsServedByExactlyOneSideOrBoth) {
  const std::vector<std::string> both = {
      std::string(prop::kSupportFeature), std::string(prop::kMaxVol),
      std::string(prop::kMinVol),         std::string(prop::kVolStep),
      std::string(prop::kVolumeControl),  std::string(prop::kVolumeScalarControl),
      std::string(prop::kMuteControl)};
  const std::vector<std::string> inputOnly = {std::string(prop::kAAMaxVol),
                                              std::string(prop::kAAMinVol),
                                              std::string(prop::kAAVolStep),
                                              std::string(prop::kAAVolumeControl),
                                              std::string(prop::kAAVolumeScalarControl),
                                              std::string(prop::kAAMuteControl),
                                              std::string(prop::kEnableMagicVoice),
                                              std::string(prop::kMagicVoiceSelection),
                                              std::string(prop::kEnableMicEcho),
                                              std::string(prop::kEnableNoiseCancel),
                                              std::string(prop::kNoiseSelfCalibration)};
  auto in = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (const std::string& name : AllNames()) {
    // A name is served by the output when it is shared or not input-only. For example, kEnableEq
    // is in neither list, so the output serves it and the input answers kUnsupported.
    const bool output = in(both, name) || !in(inputOnly, name);
    const bool input = in(both, name) || in(inputOnly, name);
    PropertyValue value;
    EXPECT_EQ(Read(kOut, name, value), output ? 0 : AudioResult::kUnsupported) << name;
    EXPECT_EQ(Read(kIn, name, value), input ? 0 : AudioResult::kUnsupported) << name;
  }
  PropertyValue value;
  // The input has no EQ at all, so any slider name, in range or not, is refused there.
  EXPECT_EQ(Read(kIn, "EQ_Slider11", value), AudioResult::kUnsupported);
  // A lower-case spelling of VolumeControl is refused, so name matching is case-sensitive.
  EXPECT_EQ(Read(kIn, "volumecontrol", value), AudioResult::kUnsupported) << "names are exact";
}

// Each property reads back in one kind: the feature list as Text, limits and volumes as Level
// floats, and switches such as mute as Number.
TEST_F(EmulatedLibraryTest, ReadsAnswerInTheKindOfEachProperty) {
  PropertyValue value;
  ASSERT_EQ(Read(kIn, prop::kSupportFeature, value), 0);
  EXPECT_EQ(value.kind(), PropertyValue::Kind::Text);
  ASSERT_EQ(Read(kIn, prop::kMaxVol, value), 0);
  // The input's volume range runs from -12.0 to 23.5 dB, which the scalar/dB round trips below
  // depend on.
  EXPECT_EQ(value, PropertyValue::Level(23.5F));
  ASSERT_EQ(Read(kIn, prop::kMinVol, value), 0);
  EXPECT_EQ(value, PropertyValue::Level(-12.0F));
  ASSERT_EQ(Read(kIn, prop::kAAVolStep, value), 0);
  EXPECT_EQ(value, PropertyValue::Level(1.5F));
  ASSERT_EQ(Read(kIn, prop::kAAMuteControl, value), 0);
  EXPECT_EQ(value, PropertyValue::Number(1)) << "monitoring starts muted";
  // Channel -1 addresses all channels, and the output's volume starts at -12.0 dB.
  ASSERT_EQ(Read(kOut, prop::kVolumeControl, value, -1), 0);
  EXPECT_EQ(value, PropertyValue::Level(-12.0F));
}

// Writing one property and reading another lets a case check how a value written as scalar shows
// up in dB, and the reverse.
struct RoundTrip {
  const char* label;
  DeviceDescriptor device;
  std::string name;
  PropertyValue written;
  std::optional<int32_t> second;
  std::string readName;  // read back from this property
  std::optional<int32_t> readSecond;
  PropertyValue expected;
};

TEST_F(EmulatedLibraryTest, WrittenValuesReadBack) {
  // Worked numbers for the input's -12 to 23.5 dB range and a 1.5 dB step. Scalar 0.55 gives -12 +
  // 0.55 × 35.5 = 7.525, which is 13.02 steps and rounds to 13, so 7.5 dB. A write of 7.3 dB is
  // 12.87 steps, which also rounds to 13, so 7.5 dB. A Text "-13" on a slider is parsed and reads
  // back as Number -13.
  const RoundTrip cases[] = {
      {"mute",
       kIn,
       "MuteControl",
       PropertyValue::Number(1),
       {},
       "MuteControl",
       {},
       PropertyValue::Number(1)},
      {"monitor unmute",
       kIn,
       "AAMuteControl",
       PropertyValue::Number(0),
       {},
       "AAMuteControl",
       {},
       PropertyValue::Number(0)},
      {"lowest band",
       kOut,
       "EQ_Slider1",
       PropertyValue::Number(-20),
       {},
       "EQ_Slider1",
       {},
       PropertyValue::Number(-20)},
      {"highest band",
       kOut,
       "EQ_Slider10",
       PropertyValue::Number(20),
       {},
       "EQ_Slider10",
       {},
       PropertyValue::Number(20)},
      {"band as text",
       kOut,
       "EQ_Slider5",
       PropertyValue::Text("-13"),
       {},
       "EQ_Slider5",
       {},
       PropertyValue::Number(-13)},
      {"voice",
       kIn,
       "MagicVoice_Selection",
       PropertyValue::Number(3),
       {},
       "MagicVoice_Selection",
       {},
       PropertyValue::Number(3)},
      {"room",
       kOut,
       "RFX_ENVIRONMENT",
       PropertyValue::Number(25),
       {},
       "RFX_ENVIRONMENT",
       {},
       PropertyValue::Number(25)},
      {"surround pair",
       kOut,
       "VirtualSurroundEffectControl",
       PropertyValue::Number(1),
       40,
       "VirtualSurroundEffectControl",
       {},
       PropertyValue::Number(1)},
      {"scalar volume", kIn, "VolumeScalarControl", PropertyValue::Level(0.55F), -1,
       "VolumeScalarControl", -1, PropertyValue::Level(0.55F)},
      {"scalar shows in dB on the step", kIn, "VolumeScalarControl", PropertyValue::Level(0.55F),
       -1, "VolumeControl", -1, PropertyValue::Level(7.5F)},
      {"dB rounds to the step", kIn, "VolumeControl", PropertyValue::Level(7.3F), -1,
       "VolumeControl", 0, PropertyValue::Level(7.5F)},
      {"dB at the top is scalar 1",
       kIn,
       "VolumeControl",
       PropertyValue::Level(23.5F),
       {},
       "VolumeScalarControl",
       {},
       PropertyValue::Level(1.0F)},
      {"monitor level on channel 0", kIn, "AAVolumeControl", PropertyValue::Level(-34.5F), 0,
       "AAVolumeScalarControl", 0, PropertyValue::Level(0.0F)},
      {"one headphone channel", kOut, "VolumeScalarControl", PropertyValue::Level(0.25F), 1,
       "VolumeScalarControl", 1, PropertyValue::Level(0.25F)},
  };
  // The kinds must match exactly, but values are compared as floats within 1e-5, because dB and
  // scalar conversions do not land on exact binary values.
  for (const RoundTrip& c : cases) {
    ASSERT_EQ(Write(c.device, c.name, c.written, c.second), 0) << c.label;
    PropertyValue value;
    ASSERT_EQ(Read(c.device, c.readName, value, c.readSecond), 0) << c.label;
    EXPECT_EQ(value.kind(), c.expected.kind()) << c.label;
    float got = 0.0F;
    float want = 1.0F;
    ASSERT_TRUE(value.ToFloat(got) && c.expected.ToFloat(want)) << c.label;
    EXPECT_NEAR(got, want, 1e-5) << c.label;
  }
}

// A write to one channel changes only that channel. A read with no channel reports channel 0's
// value, which is why `all` still shows 1.0 after channel 1 became 0.5.
TEST_F(EmulatedLibraryTest, AChannelWriteLeavesTheOtherChannels) {
  ASSERT_EQ(Write(kOut, prop::kVolumeScalarControl, PropertyValue::Level(1.0F), -1), 0);
  ASSERT_EQ(Write(kOut, prop::kVolumeScalarControl, PropertyValue::Level(0.5F), 1), 0);
  PropertyValue left;
  PropertyValue all;
  ASSERT_EQ(Read(kOut, prop::kVolumeScalarControl, left, 0), 0);
  ASSERT_EQ(Read(kOut, prop::kVolumeScalarControl, all), 0);
  EXPECT_EQ(left, PropertyValue::Level(1.0F));
  EXPECT_EQ(all, PropertyValue::Level(1.0F)) << "all channels read as the first";
}

struct Refusal {
  const char* label;
  DeviceDescriptor device;
  std::string name;
  PropertyValue value;
  std::optional<int32_t> second;
  int result;
};

// These cases cover range errors, channels the device lacks, an empty value, text without a
// number, read-only limits, unknown names, names the other device owns, and an unknown descriptor.
// Each must return its own code. The before/after snapshot then proves that no case stored
// anything, not even on one channel.
TEST_F(EmulatedLibraryTest, RefusedWritesChangeNothing) {
  const Refusal cases[] = {
      {"band above range",
       kOut,
       "EQ_Slider2",
       PropertyValue::Number(21),
       {},
       AudioResult::kInvalidValue},
      {"band below range",
       kOut,
       "EQ_Slider2",
       PropertyValue::Number(-21),
       {},
       AudioResult::kInvalidValue},
      {"voice 4",
       kIn,
       "MagicVoice_Selection",
       PropertyValue::Number(4),
       {},
       AudioResult::kInvalidValue},
      {"mute 2", kIn, "MuteControl", PropertyValue::Number(2), {}, AudioResult::kInvalidValue},
      {"scalar above 1", kIn, "VolumeScalarControl", PropertyValue::Level(1.5F), -1,
       AudioResult::kInvalidValue},
      {"scalar below 0", kIn, "VolumeScalarControl", PropertyValue::Level(-0.1F), -1,
       AudioResult::kInvalidValue},
      {"dB above the top", kIn, "VolumeControl", PropertyValue::Level(24.0F), -1,
       AudioResult::kInvalidValue},
      {"channel the microphone lacks", kIn, "VolumeControl", PropertyValue::Level(0.0F), 1,
       AudioResult::kInvalidValue},
      {"channel below -1", kOut, "VolumeControl", PropertyValue::Level(0.0F), -2,
       AudioResult::kInvalidValue},
      {"surround second value", kOut, "VirtualSurroundEffectControl", PropertyValue::Number(1), 101,
       AudioResult::kInvalidValue},
      {"empty value", kOut, "Enable_EQ_GFX", PropertyValue(), {}, AudioResult::kInvalidValue},
      {"text without a number",
       kOut,
       "Enable_EQ_GFX",
       PropertyValue::Text("on"),
       {},
       AudioResult::kInvalidValue},
      {"limit is read-only",
       kIn,
       "GetMaxVol",
       PropertyValue::Level(40.0F),
       {},
       AudioResult::kReadOnly},
      {"features are read-only",
       kIn,
       "GetSupportFeature",
       PropertyValue::Text("1"),
       {},
       AudioResult::kReadOnly},
      {"no such property",
       kIn,
       "Enable_TURBO",
       PropertyValue::Number(1),
       {},
       AudioResult::kUnsupported},
      {"equaliser on the microphone",
       kIn,
       "Enable_EQ_GFX",
       PropertyValue::Number(1),
       {},
       AudioResult::kUnsupported},
      {"monitoring on the headphones",
       kOut,
       "AAMuteControl",
       PropertyValue::Number(0),
       {},
       AudioResult::kUnsupported},
      {"unknown device",
       {9, 1, 0, 1},
       "MuteControl",
       PropertyValue::Number(1),
       {},
       AudioResult::kNoDevice},
  };
  // The snapshot is taken once before all the cases, so a stray write from any single case shows
  // up in the final comparison.
  const std::vector<std::string> before = Snapshot();
  for (const Refusal& c : cases) {
    EXPECT_EQ(Write(c.device, c.name, c.value, c.second), c.result) << c.label;
  }
  EXPECT_EQ(Snapshot(), before);
}

// Both failures, a channel the input lacks and an input-only property read on the output, must
// leave the caller's Text "kept" untouched.
TEST_F(EmulatedLibraryTest, AFailedReadLeavesTheCallersValue) {
  PropertyValue value = PropertyValue::Text("kept");
  EXPECT_NE(Read(kIn, prop::kVolumeControl, value, 3), 0);
  EXPECT_NE(Read(kOut, prop::kMagicVoiceSelection, value), 0);
  EXPECT_EQ(value, PropertyValue::Text("kept"));
}

// A fault is keyed by property name and direction and holds on every device. A read fault returns
// the code it was given (0x77), while a write fault with no code returns kFailed. A faulted write
// stores nothing, but a read fault leaves writes working, so the mute value of 1 written during
// the fault is still there after ClearFaults.
TEST_F(EmulatedLibraryTest, FaultsHitOnlyWhatTheyName) {
  library.FailProperty(prop::kMuteControl, Emulated::FaultOn::Read, 0x77);
  library.FailProperty(prop::kEnableEq, Emulated::FaultOn::Write);
  PropertyValue value;

  EXPECT_EQ(Read(kIn, prop::kMuteControl, value), 0x77);
  EXPECT_EQ(Write(kIn, prop::kMuteControl, PropertyValue::Number(1)), 0) << "writes still work";
  EXPECT_EQ(Write(kOut, prop::kEnableEq, PropertyValue::Number(1)), AudioResult::kFailed);
  EXPECT_EQ(Read(kOut, prop::kEnableEq, value), 0);
  EXPECT_EQ(value, PropertyValue::Number(0)) << "the failed write changed nothing";
  EXPECT_EQ(Read(kOut, prop::kMuteControl, value), 0x77) << "a fault holds on every device";

  library.ClearFaults();
  EXPECT_EQ(Read(kIn, prop::kMuteControl, value), 0);
  EXPECT_EQ(value, PropertyValue::Number(1));
}

// A library that has not listed its devices reports none at all: PropertyControl gives kNoDevice
// and the output count is 0. The count starts at 9 so that the check proves the call overwrote it.
TEST_F(EmulatedLibraryTest, DevicesAnswerOnlyOnceListed) {
  Emulated fresh;
  PropertyValue value;
  EXPECT_EQ(
      fresh.PropertyControl(kIn, prop::kMuteControl, value, std::nullopt, PropertyAccess::Read),
      AudioResult::kNoDevice);
  uint32_t count = 9;
  EXPECT_EQ(fresh.GetDeviceCount(DataFlow::Output, count), 0);
  EXPECT_EQ(count, 0u);

  fresh.CreateDeviceList();
  DeviceDescriptor descriptor{};
  EXPECT_EQ(fresh.GetDeviceById(DataFlow::Input, 0, descriptor), 0);
  EXPECT_EQ(descriptor, kIn);
  // Index 1 is past the single input device. The failed lookup must leave the descriptor from the
  // previous call untouched.
  EXPECT_EQ(fresh.GetDeviceById(DataFlow::Input, 1, descriptor), AudioResult::kNoDevice);
  EXPECT_EQ(descriptor, kIn);

  // With SetNoDevices on, listing again removes the devices, so the same read falls back to
  // kNoDevice.
  fresh.SetNoDevices(true);
  fresh.CreateDeviceList();
  EXPECT_EQ(
      fresh.PropertyControl(kIn, prop::kMuteControl, value, std::nullopt, PropertyAccess::Read),
      AudioResult::kNoDevice);
}

// Stored values live past ConfLibInit and a new device list, so a restart does not reset the EQ
// bands or the voice switch.
TEST_F(EmulatedLibraryTest, StateOutlivesANewStart) {
  ASSERT_EQ(Write(kOut, "EQ_Slider4", PropertyValue::Number(-8)), 0);
  ASSERT_EQ(Write(kIn, prop::kEnableMagicVoice, PropertyValue::Number(1)), 0);

  EXPECT_EQ(library.ConfLibInit(), 0);
  library.CreateDeviceList();

  PropertyValue band;
  PropertyValue voice;
  ASSERT_EQ(Read(kOut, "EQ_Slider4", band), 0);
  ASSERT_EQ(Read(kIn, prop::kEnableMagicVoice, voice), 0);
  EXPECT_EQ(band, PropertyValue::Number(-8));
  EXPECT_EQ(voice, PropertyValue::Number(1));
}

// Each PropertyControl call is logged with its name, access, value, second argument, descriptor
// and result, including refused writes. A read logs the value it answered: here 1, because
// monitoring starts muted.
TEST_F(EmulatedLibraryTest, TheCallLogKeepsWhatWasAskedAndAnswered) {
  ASSERT_EQ(Write(kIn, prop::kAAVolumeScalarControl, PropertyValue::Level(0.5F), 0), 0);
  PropertyValue value;
  ASSERT_EQ(Read(kIn, prop::kAAMuteControl, value), 0);
  EXPECT_NE(Write(kOut, "EQ_Slider1", PropertyValue::Number(99)), 0);

  const std::vector<Emulated::Call> calls = library.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, prop::kAAVolumeScalarControl);
  EXPECT_EQ(calls[0].access, PropertyAccess::Write);
  EXPECT_EQ(calls[0].value, PropertyValue::Level(0.5F));
  EXPECT_EQ(calls[0].second, std::optional<int32_t>(0));
  EXPECT_EQ(calls[1].value, PropertyValue::Number(1)) << "a read logs its answer";
  EXPECT_EQ(calls[2].descriptor, kOut);
  EXPECT_EQ(calls[2].result, AudioResult::kInvalidValue);

  // After more reads than the limit, the log holds exactly kCallLogLimit entries instead of
  // growing without bound.
  for (std::size_t i = 0; i < Emulated::kCallLogLimit + 5; ++i)
    Read(kIn, prop::kMuteControl, value);
  EXPECT_EQ(library.Calls().size(), Emulated::kCallLogLimit);
  library.ClearCalls();
  EXPECT_TRUE(library.Calls().empty());
}

// The factory gives the emulated library for true and another implementation for false. That other
// implementation's Load returns 1 in this environment.
TEST(AudioFactoryTest, EmulatedForDemoAndAlsaOtherwise) {
  auto emulated = CreateAudioConfLib(true);
  auto real = CreateAudioConfLib(false);
  ASSERT_TRUE(emulated && real);
  EXPECT_NE(dynamic_cast<Emulated*>(emulated.get()), nullptr);
  EXPECT_EQ(dynamic_cast<Emulated*>(real.get()), nullptr);
  EXPECT_EQ(real->Load(), 1);
}

}  // namespace
}  // namespace skarvel::audio

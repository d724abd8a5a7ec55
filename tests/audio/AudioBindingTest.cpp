/*
 * Tests AudioBinding over the emulated library, which records each property call so that its order
 * and count can be checked. Start runs init, builds the device list, chooses one output and one
 * input device, and then reads a feature list for each chosen device. Start reports what went
 * wrong as messages rather than stopping, except when the library is missing or no output device
 * exists. The later tests cover the choice rules, how the feature text fills a record's feature0,
 * feature4 and feature6, and how Property forwards to the record's device.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioBinding.h"
#include "audio/AudioProperties.h"
#include "audio/EmulatedAudioConfLib.h"

namespace skarvel::audio {
namespace {

using Emulated = EmulatedAudioConfLib;

// Chosen descriptors are compared against this value, and Has*Device is expected to agree with the
// comparison.
constexpr DeviceDescriptor kZero{};

// Names of the properties the library was asked for, in order.
std::vector<std::string> CalledNames(const Emulated& library) {
  // Each recorded call adds one name, whether or not it succeeded.
  std::vector<std::string> names;
  for (const Emulated::Call& call : library.Calls()) names.push_back(call.name);
  return names;
}

TEST(AudioStartTest, FindsTheHeadsetsDevicesAndTheirFeatures) {
  auto library = std::make_shared<Emulated>();
  AudioBinding binding(library);

  const AudioStartResult result = binding.Start();

  EXPECT_EQ(result.state, AudioStartState::Started);
  EXPECT_EQ(result.initResult, 0);
  EXPECT_EQ(result.outputCount, 1u);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_TRUE(binding.HasOutputDevice());
  EXPECT_TRUE(binding.HasInputDevice());
  EXPECT_EQ(binding.outputDevice().descriptor, Emulated::kHeadsetOutput);
  EXPECT_EQ(binding.inputDevice().descriptor, Emulated::kHeadsetInput);
  // Items 0, 4 and 6 of the emulated lists; the input's item 0 offers the voice changer.
  EXPECT_EQ(binding.outputDevice(), (AudioDeviceRecord{Emulated::kHeadsetOutput, 15, 32, 8}));
  EXPECT_EQ(binding.inputDevice(), (AudioDeviceRecord{Emulated::kHeadsetInput, 131087, 16, 4}));
  EXPECT_NE(binding.inputDevice().feature0 & prop::kVoiceChangerFeatureBit, 0);
  // Features of the input device are read before those of the output device.
  ASSERT_EQ(library->Calls().size(), 2u);
  EXPECT_EQ(library->Calls()[0].descriptor, Emulated::kHeadsetInput);
  EXPECT_EQ(library->Calls()[1].descriptor, Emulated::kHeadsetOutput);
  EXPECT_EQ(library->initCalls(), 1);
  EXPECT_EQ(library->deviceListCalls(), 1);
}

// A failed init adds its message but does not stop the start: devices are still listed and their
// features still read.
TEST(AudioStartTest, FailingInitIsReportedAndTheStartGoesOn) {
  auto library = std::make_shared<Emulated>();
  library->SetInitResult(AudioResult::kFailed);
  AudioBinding binding(library);

  const AudioStartResult result = binding.Start();

  EXPECT_EQ(result.initResult, AudioResult::kFailed);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0], "ConfLibInit called failed!");
  EXPECT_EQ(result.state, AudioStartState::Started);
  EXPECT_EQ(binding.inputDevice().descriptor, Emulated::kHeadsetInput);
  EXPECT_EQ(binding.outputDevice().feature6, 8);
}

// An output count of zero ends Start as NoDevice. Both records stay default and no feature read
// happens.
TEST(AudioStartTest, NoOutputDeviceEndsTheSequenceBeforeDiscovery) {
  auto library = std::make_shared<Emulated>();
  library->SetNoDevices(true);
  AudioBinding binding(library);

  const AudioStartResult result = binding.Start();

  EXPECT_EQ(result.state, AudioStartState::NoDevice);
  EXPECT_EQ(result.outputCount, 0u);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_FALSE(binding.HasOutputDevice());
  EXPECT_EQ(binding.outputDevice(), AudioDeviceRecord{});
  EXPECT_EQ(binding.inputDevice(), AudioDeviceRecord{});
  EXPECT_TRUE(library->Calls().empty()) << "no feature read without devices";
}

// The missing library is found before init, and Property then answers kNotLoaded without reaching
// the library. A binding given a null pointer reports the same state.
TEST(AudioStartTest, MissingLibraryMakesNoCallAtAll) {
  auto library = std::make_shared<Emulated>();
  library->SetLibraryMissing(true);
  AudioBinding binding(library);

  const AudioStartResult result = binding.Start();

  EXPECT_EQ(result.state, AudioStartState::LibraryMissing);
  EXPECT_FALSE(binding.Loaded());
  EXPECT_EQ(library->initCalls(), 0);
  EXPECT_EQ(library->deviceListCalls(), 0);
  PropertyValue value = PropertyValue::Number(1);
  EXPECT_EQ(binding.Property(AudioDeviceRecord{Emulated::kHeadsetInput}, prop::kMuteControl, value,
                             std::nullopt, PropertyAccess::Write),
            AudioResult::kNotLoaded);
  EXPECT_TRUE(library->Calls().empty());

  AudioBinding none(nullptr);
  EXPECT_EQ(none.Start().state, AudioStartState::LibraryMissing);
}

// An init result of 7 also counts as a failure. Messages keep their order: the init failure first,
// then one per short feature list, input before output. The records keep only their descriptors.
TEST(AudioStartTest, ShortFeatureListsAreReportedAfterTheInitFailure) {
  auto library = std::make_shared<Emulated>();
  library->SetInitResult(7);
  library->SetFeatureText(Emulated::kHeadsetInput, "1,2,3");
  library->SetFeatureText(Emulated::kHeadsetOutput, "");
  AudioBinding binding(library);

  const AudioStartResult result = binding.Start();

  const std::vector<std::string_view> expected = {
      "ConfLibInit called failed!", "UpdateAPOAvailable failed!", "UpdateAPOAvailable failed!"};
  EXPECT_EQ(result.messages, expected);
  EXPECT_EQ(binding.inputDevice(), AudioDeviceRecord{Emulated::kHeadsetInput});
  EXPECT_EQ(binding.outputDevice(), AudioDeviceRecord{Emulated::kHeadsetOutput});
}

// The second Start must clear the first start's features. With the feature read now failing, the
// input record holds only its descriptor instead of the earlier values.
TEST(AudioStartTest, ASecondStartForgetsTheFeaturesOfTheFirst) {
  auto library = std::make_shared<Emulated>();
  AudioBinding binding(library);
  binding.Start();
  ASSERT_NE(binding.inputDevice().feature0, 0);

  library->FailProperty(prop::kSupportFeature);
  const AudioStartResult again = binding.Start();

  EXPECT_EQ(again.state, AudioStartState::Started);
  EXPECT_TRUE(again.messages.empty()) << "a failed read shows nothing";
  EXPECT_EQ(binding.inputDevice(), AudioDeviceRecord{Emulated::kHeadsetInput});
}

// This feature text puts 1, 5 and 7 at items 0, 4 and 6, which the discovery test checks through
// feature4.
Emulated::DeviceSpec Output(uint32_t id, uint32_t type, uint32_t flag) {
  return {DataFlow::Output, {id, type, 0, flag}, "1,0,0,0,5,0,7"};
}

// This feature text puts 2, 6 and 8 at items 0, 4 and 6, which the discovery test checks through
// feature6.
Emulated::DeviceSpec Input(uint32_t id, uint32_t type, uint32_t flag) {
  return {DataFlow::Input, {id, type, 0, flag}, "2,0,0,0,6,0,8"};
}

struct DiscoveryCase {
  const char* label;
  std::vector<Emulated::DeviceSpec> devices;
  DeviceDescriptor output;  // zeros: none chosen
  DeviceDescriptor input;
};

// An output needs its flag set, and its type is preferred in the order 1, 12, 7, 4 whatever the
// list order. Other output types are never chosen. The input is the first of type 2, flag or not.
TEST(AudioDiscoveryTest, ChoosesOutputByTypeAndFlagAndInputByType) {
  const DiscoveryCase cases[] = {
      {"type 1 wins over type 12 listed first",
       {Output(10, 12, 1), Output(11, 1, 1), Input(20, 2, 1)},
       {11, 1, 0, 1},
       {20, 2, 0, 1}},
      {"an output without the flag is never chosen",
       {Output(10, 1, 0), Input(20, 2, 1)},
       kZero,
       {20, 2, 0, 1}},
      {"12 before 7 before 4",
       {Output(10, 4, 1), Output(11, 7, 1), Output(12, 12, 1)},
       {12, 12, 0, 1},
       kZero},
      {"7 before 4", {Output(10, 4, 1), Output(11, 7, 1)}, {11, 7, 0, 1}, kZero},
      {"4 with the flag after 1 without it",
       {Output(10, 1, 0), Output(11, 4, 1)},
       {11, 4, 0, 1},
       kZero},
      {"other output types are ignored", {Output(10, 2, 1), Output(11, 3, 1)}, kZero, kZero},
      {"first input of type 2, flag or not",
       {Output(10, 1, 1), Input(20, 1, 1), Input(21, 2, 0), Input(22, 2, 1)},
       {10, 1, 0, 1},
       {21, 2, 0, 0}},
      {"no input of type 2", {Output(10, 1, 1), Input(20, 3, 1)}, {10, 1, 0, 1}, kZero},
  };
  for (const DiscoveryCase& c : cases) {
    // Each case gets a new library built from its own device list, so no choice carries over
    // between cases.
    auto library = std::make_shared<Emulated>(c.devices);
    AudioBinding binding(library);
    binding.Start();
    EXPECT_EQ(binding.outputDevice().descriptor, c.output) << c.label;
    EXPECT_EQ(binding.inputDevice().descriptor, c.input) << c.label;
    EXPECT_EQ(binding.HasOutputDevice(), c.output != kZero) << c.label;
    EXPECT_EQ(binding.HasInputDevice(), c.input != kZero) << c.label;
    // A chosen device carries its features; one not chosen stays all zeros.
    EXPECT_EQ(binding.outputDevice().feature4, c.output != kZero ? 5 : 0) << c.label;
    EXPECT_EQ(binding.inputDevice().feature6, c.input != kZero ? 8 : 0) << c.label;
  }
}

struct FeatureReadCase {
  const char* label;
  std::optional<std::string> text;  // nullopt: the read fails
  AudioDeviceRecord expected;
  std::string_view message;
};

// At least seven non-empty items replace feature0, feature4 and feature6 with items 0, 4 and 6.
// For example, "9,8,7,6,5,4,3,2,1" gives 9, 5 and 3. Fewer items keep the record and return the
// message. A failed read keeps the record, returns no message and passes on the library's code.
TEST(AudioFeaturesTest, SevenItemsReplaceFeaturesAndAnythingElseKeepsThem) {
  const AudioDeviceRecord before{Emulated::kHeadsetInput, 11, 44, 66};
  const FeatureReadCase cases[] = {
      {"seven numbers", "1,0,0,0,5,0,7", {Emulated::kHeadsetInput, 1, 5, 7}, ""},
      {"more than seven", "9,8,7,6,5,4,3,2,1", {Emulated::kHeadsetInput, 9, 5, 3}, ""},
      {"empty pieces do not count", "1,,0,0,0,5,0,7,", {Emulated::kHeadsetInput, 1, 5, 7}, ""},
      {"three numbers", "1,2,3", before, "UpdateAPOAvailable failed!"},
      {"six numbers and empty pieces", "1,2,,3,4,5,6,,", before, "UpdateAPOAvailable failed!"},
      {"empty text", "", before, "UpdateAPOAvailable failed!"},
      {"garbage items read as 0", "a,b,c,d,e,f,g", {Emulated::kHeadsetInput, 0, 0, 0}, ""},
      {"failed read", std::nullopt, before, ""},
  };
  for (const FeatureReadCase& c : cases) {
    auto library = std::make_shared<Emulated>();
    if (c.text) {
      library->SetFeatureText(Emulated::kHeadsetInput, *c.text);
    } else {
      // The feature read now fails on read with code 9, which the result's libraryResult must
      // carry.
      library->FailProperty(prop::kSupportFeature, Emulated::FaultOn::Read, 9);
    }
    AudioBinding binding(library);
    binding.Start();
    // Starting from a non-zero record shows which cases overwrite it and which keep it.
    AudioDeviceRecord record = before;

    const FeatureReadResult result = binding.ReadFeatures(record);

    EXPECT_EQ(record, c.expected) << c.label;
    EXPECT_EQ(result.message, c.message) << c.label;
    // The result is updated only when the text was read and held enough items.
    EXPECT_EQ(result.updated, c.message.empty() && c.text.has_value()) << c.label;
    EXPECT_EQ(result.libraryResult, c.text ? 0 : 9) << c.label;
  }
}

// A library that claims billions of devices and describes every one of them.
class BoastingLibrary : public AudioConfLib {
 public:
  int Load() override { return 1; }
  int ConfLibInit() override { return 0; }
  void CreateDeviceList() override {}
  int GetDeviceCount(DataFlow, uint32_t& count) override {
    // The count claimed is the largest uint32_t.
    count = 0xFFFFFFFF;
    return 0;
  }
  int GetDeviceById(DataFlow, uint32_t, DeviceDescriptor& descriptor) override {
    ++described;
    // Type 3 is neither a chosen output type nor input type 2, so however many devices are walked,
    // none is chosen.
    descriptor = {1, 3, 0, 1};
    return 0;
  }
  int PropertyControl(const DeviceDescriptor&, std::string_view, PropertyValue&,
                      std::optional<int32_t>, PropertyAccess) override {
    return AudioResult::kUnsupported;
  }
  uint32_t described = 0;
};

TEST(AudioDiscoveryTest, AnAbsurdDeviceCountIsWalkedOnlySoFar) {
  auto library = std::make_shared<BoastingLibrary>();
  AudioBinding binding(library);

  const AudioStartResult result = binding.Start();

  EXPECT_EQ(result.state, AudioStartState::Started);
  // The walk stops at kMaxDevicesWalked for each direction, so exactly twice that many devices are
  // described in all.
  EXPECT_EQ(library->described, 2 * AudioBinding::kMaxDevicesWalked);
  EXPECT_FALSE(binding.HasOutputDevice());
}

TEST(AudioPropertyTest, TheGenericCallReachesTheRecordsDevice) {
  auto library = std::make_shared<Emulated>();
  AudioBinding binding(library);
  binding.Start();
  // The feature reads of Start are dropped here, so the final check sees only this test's four
  // Property calls.
  library->ClearCalls();

  PropertyValue voice = PropertyValue::Number(2);
  EXPECT_EQ(binding.Property(binding.inputDevice(), prop::kMagicVoiceSelection, voice, std::nullopt,
                             PropertyAccess::Write),
            0);
  PropertyValue read;
  EXPECT_EQ(binding.Property(binding.inputDevice(), prop::kMagicVoiceSelection, read, std::nullopt,
                             PropertyAccess::Read),
            0);
  // The read gives back the value that the write stored on the same device.
  EXPECT_EQ(read, PropertyValue::Number(2));
  // The output device has no voice changer, and a record of no device reaches nothing.
  EXPECT_EQ(binding.Property(binding.outputDevice(), prop::kMagicVoiceSelection, voice,
                             std::nullopt, PropertyAccess::Write),
            AudioResult::kUnsupported);
  EXPECT_EQ(binding.Property(AudioDeviceRecord{}, prop::kMagicVoiceSelection, voice, std::nullopt,
                             PropertyAccess::Write),
            AudioResult::kNoDevice);
  EXPECT_EQ(CalledNames(*library),
            std::vector<std::string>(4, std::string(prop::kMagicVoiceSelection)));
}

}  // namespace
}  // namespace skarvel::audio

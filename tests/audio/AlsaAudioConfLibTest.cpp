/*
 * Tests the ALSA side of the audio configuration library in steps: parsing usbid text, finding the
 * headset's card in a fake /proc/asound tree, mapping each property to a mixer role and operation,
 * choosing mixer elements, and converting between scalar and raw levels. ProcAsound builds the
 * fake tree in a temporary folder. AlsaLibraryTest points the library's procRoot at that tree, so
 * the lookup never reads the real /proc. The library tests always call AudioBinding::Start before
 * Property, because the device records that Property takes come from Start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AlsaAudioConfLib.h"
#include "audio/AlsaCards.h"
#include "audio/AudioBinding.h"
#include "audio/AudioProperties.h"
#include "platform/Diagnostics.h"
#include "support/TempDir.h"

namespace skarvel::audio {
namespace {

namespace fs = std::filesystem;
using alsa::MixerElementInfo;
using alsa::MixerOp;
using alsa::MixerRole;
using alsa::MixerRoute;
using alsa::UsbId;

// The id that every headset card in these trees carries. It is also the default
// AlsaOptions().headset, as the catalogue test checks.
constexpr UsbId kHeadset{0x0C76, 0x1630};
// Card numbers far above what a test machine has, so that no real mixer is ever reached.
constexpr int kFixtureCard = 27;

// The cases expect exactly two four-digit hex groups joined by a colon, in either letter case,
// with at most a trailing line end. A three-digit second group, another separator, trailing words,
// non-hex letters or empty text all give nullopt.
TEST(AlsaUsbIdTest, ParsesTheProcFormOnly) {
  struct Case {
    const char* text;
    std::optional<UsbId> id;
  };
  const Case cases[] = {
      {"0c76:1630\n", kHeadset},
      {"0C76:1630", kHeadset},
      {"046d:0a44\r\n", UsbId{0x046D, 0x0A44}},
      {"0c76:163", std::nullopt},
      {"0c76-1630", std::nullopt},
      {"0c76:1630 extra", std::nullopt},
      {"zz76:1630", std::nullopt},
      {"", std::nullopt},
  };
  // The text is streamed after the check so that a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(alsa::ParseUsbId(c.text), c.id) << c.text;
}

// A /proc/asound tree in a temporary folder.
class ProcAsound {
 public:
  // Makes cardN with one subfolder per stream name. The default gives one playback folder (pcm0p)
  // and one capture folder (pcm0c).
  void Card(int number, const std::string& usbid,
            std::vector<std::string> streams = {"pcm0p", "pcm0c"}) {
    const fs::path folder = root() / ("card" + std::to_string(number));
    fs::create_directories(folder);
    // An empty id writes no usbid file at all, which is how a built-in card is shown.
    if (!usbid.empty()) std::ofstream(folder / "usbid") << usbid;
    for (const std::string& stream : streams) fs::create_directories(folder / stream);
  }
  void Write(const fs::path& relative, const std::string& text) {
    // Parent folders are created first, so odd paths such as "card99999/usbid" can be made without
    // going through Card.
    fs::create_directories((root() / relative).parent_path());
    std::ofstream(root() / relative) << text;
  }
  // Nothing creates this folder until Card or Write runs. A fresh ProcAsound therefore has no
  // root, which the first lookup case relies on.
  fs::path root() const { return dir_.path() / "asound"; }

 private:
  // Every path of the tree lies under this folder.
  test::TempDir dir_;
};

TEST(AlsaCardLookupTest, FindsOnlyTheHeadsetsCard) {
  {
    ProcAsound proc;  // no root folder at all: no sound support
    EXPECT_FALSE(alsa::FindUsbCard(proc.root(), kHeadset));
  }
  {
    ProcAsound proc;
    proc.Card(0, "");  // a built-in card has no usbid
    proc.Card(1, "046d:0a44\n");
    // This card's id differs from the headset's only in its last digit, so it must not match.
    proc.Card(2, "0c76:1631\n");
    proc.Write("cards", " 0 [PCH            ]: HDA-Intel\n");
    EXPECT_FALSE(alsa::FindUsbCard(proc.root(), kHeadset)) << "other ids";
  }
  {
    ProcAsound proc;
    proc.Card(0, "");
    proc.Card(1, "046d:0a44\n");
    // Cards 12 and 3 both match. Card 3 must win because 3 is less than 12, although "card12"
    // sorts before "card3" as text. The Headset symlink points at card3 but is not a cardN name.
    proc.Card(12, "0c76:1630\n", {"pcm0p"});
    proc.Card(3, "0c76:1630\n", {"pcm0p", "pcm0c", "pcm1c"});
    fs::create_directory_symlink("card3", proc.root() / "Headset");
    const std::optional<alsa::SoundCard> card = alsa::FindUsbCard(proc.root(), kHeadset);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->number, 3) << "the lowest number, by number not by name";
    EXPECT_TRUE(card->playback);
    EXPECT_TRUE(card->capture);
  }
  {
    ProcAsound proc;
    // Only pcm0p counts as a stream here. "pcmXc" is not taken as capture and midi0 is neither
    // kind, so capture must come out false.
    proc.Card(5, "0c76:1630\n", {"pcm0p", "pcmXc", "midi0"});
    const std::optional<alsa::SoundCard> card = alsa::FindUsbCard(proc.root(), kHeadset);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->playback);
    EXPECT_FALSE(card->capture);
  }
}

// Each entry below is a shape the scan must pass over: a FIFO, an oversized id, a folder named
// usbid, a three-part id, a card without an id, and names that are not a valid cardN.
TEST(AlsaCardLookupTest, StrangeTreesNeitherBlockNorMatch) {
  ProcAsound proc;
  proc.Card(0, "");
  // A pipe where the id should be: opening it for reading must not wait for a writer.
  ASSERT_EQ(::mkfifo((proc.root() / "card0" / "usbid").c_str(), 0600), 0);
  // 1 << 16 gives an id of 65536 'x' characters, far longer than a real id.
  proc.Card(1, std::string(1 << 16, 'x'));
  proc.Card(2, "");
  fs::create_directories(proc.root() / "card2" / "usbid");  // a folder, not a file
  proc.Card(3, "0c76:1630:ffff\n");
  proc.Card(4, "");
  proc.Write("card99999/usbid", "0c76:1630\n");  // more digits than a card number has
  proc.Write("cardX/usbid", "0c76:1630\n");
  proc.Write("card/usbid", "0c76:1630\n");

  EXPECT_FALSE(alsa::FindUsbCard(proc.root(), kHeadset));
  // Direct reads of the FIFO, the folder and a missing file must each give nothing rather than an
  // error or a hang.
  EXPECT_FALSE(alsa::ReadCardUsbId(proc.root(), 0));
  EXPECT_FALSE(alsa::ReadCardUsbId(proc.root(), 2));
  EXPECT_FALSE(alsa::ReadCardUsbId(proc.root(), 4));
}

// On input, the plain names route to Microphone and the AA names route to Monitor. On output, only
// the plain volume and mute names route, to Speaker; the AA names, the effect switches, EQ sliders
// and the empty name get no route.
TEST(AlsaRoutingTest, OnlyVolumesMutesAndLimitsReachTheMixer) {
  struct Case {
    DataFlow flow;
    std::string_view name;
    std::optional<MixerRoute> route;
  };
  const Case cases[] = {
      {DataFlow::Input, prop::kVolumeControl, MixerRoute{MixerRole::Microphone, MixerOp::Level}},
      {DataFlow::Input, prop::kVolumeScalarControl,
       MixerRoute{MixerRole::Microphone, MixerOp::Scalar}},
      {DataFlow::Input, prop::kMuteControl, MixerRoute{MixerRole::Microphone, MixerOp::Mute}},
      {DataFlow::Input, prop::kMaxVol, MixerRoute{MixerRole::Microphone, MixerOp::MaxLevel}},
      {DataFlow::Input, prop::kMinVol, MixerRoute{MixerRole::Microphone, MixerOp::MinLevel}},
      {DataFlow::Input, prop::kVolStep, MixerRoute{MixerRole::Microphone, MixerOp::LevelStep}},
      {DataFlow::Input, prop::kAAVolumeControl, MixerRoute{MixerRole::Monitor, MixerOp::Level}},
      {DataFlow::Input, prop::kAAVolumeScalarControl,
       MixerRoute{MixerRole::Monitor, MixerOp::Scalar}},
      {DataFlow::Input, prop::kAAMuteControl, MixerRoute{MixerRole::Monitor, MixerOp::Mute}},
      {DataFlow::Input, prop::kAAMaxVol, MixerRoute{MixerRole::Monitor, MixerOp::MaxLevel}},
      {DataFlow::Input, prop::kAAVolStep, MixerRoute{MixerRole::Monitor, MixerOp::LevelStep}},
      {DataFlow::Output, prop::kVolumeControl, MixerRoute{MixerRole::Speaker, MixerOp::Level}},
      {DataFlow::Output, prop::kMuteControl, MixerRoute{MixerRole::Speaker, MixerOp::Mute}},
      {DataFlow::Output, prop::kAAMuteControl, std::nullopt},
      {DataFlow::Output, prop::kAAMinVol, std::nullopt},
      {DataFlow::Input, prop::kSupportFeature, std::nullopt},
      {DataFlow::Output, prop::kEnableEq, std::nullopt},
      {DataFlow::Output, "EQ_Slider1", std::nullopt},
      {DataFlow::Output, prop::kVirtualSurroundEffect, std::nullopt},
      {DataFlow::Input, prop::kEnableMagicVoice, std::nullopt},
      {DataFlow::Input, prop::kEnableNoiseCancel, std::nullopt},
      {DataFlow::Input, "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(alsa::RouteProperty(c.flow, c.name), c.route) << c.name;
}

// Each expected result is the index of the chosen element in the list, and -1 means none. The
// elements are given as a name plus four capability flags.
TEST(AlsaMixerElementTest, ChoosesTheElementOfEachRole) {
  // The mixer the USB audio driver makes for the headset's chip.
  const std::vector<MixerElementInfo> headset = {
      {"Speaker", true, true, false, false},
      {"Mic", true, true, true, true},
      {"Auto Gain Control", false, true, false, false},
  };
  // In the headset list, Speaker takes "Speaker" and both Microphone and Monitor take "Mic", since
  // one element can serve two roles.
  EXPECT_EQ(alsa::ChooseMixerElement(headset, MixerRole::Speaker), 0);
  EXPECT_EQ(alsa::ChooseMixerElement(headset, MixerRole::Microphone), 1);
  EXPECT_EQ(alsa::ChooseMixerElement(headset, MixerRole::Monitor), 1);

  const std::vector<MixerElementInfo> other = {
      {"Sidetone", true, true, false, false},
      {"Headphone", true, true, false, false},
      {"Capture", false, false, true, true},
  };
  // In the second list, Speaker takes "Headphone" and Monitor takes "Sidetone". Microphone falls
  // back to "Capture", which has only the last two flags set.
  EXPECT_EQ(alsa::ChooseMixerElement(other, MixerRole::Speaker), 1);
  EXPECT_EQ(alsa::ChooseMixerElement(other, MixerRole::Monitor), 0);
  EXPECT_EQ(alsa::ChooseMixerElement(other, MixerRole::Microphone), 2) << "any capture volume";

  const std::vector<MixerElementInfo> playbackOnly = {{"PCM", true, true, false, false}};
  // An element with only the first two flags set serves neither the microphone nor the monitor
  // role.
  EXPECT_EQ(alsa::ChooseMixerElement(playbackOnly, MixerRole::Microphone), -1);
  EXPECT_EQ(alsa::ChooseMixerElement(playbackOnly, MixerRole::Monitor), -1);
  EXPECT_EQ(alsa::ChooseMixerElement({}, MixerRole::Speaker), -1);
}

TEST(AlsaScalarTest, ScalarsSpreadLinearlyOverTheRawRange) {
  // Worked cases: 0.555 over 0..100 gives 55.5, which rounds to 56. A scalar of 2.0 clamps to the
  // top of the range. An empty range 7..7 gives its only value.
  EXPECT_EQ(alsa::RawOfScalar(0.0F, -10, 90), -10);
  EXPECT_EQ(alsa::RawOfScalar(1.0F, -10, 90), 90);
  EXPECT_EQ(alsa::RawOfScalar(0.555F, 0, 100), 56) << "rounded to the nearest";
  EXPECT_EQ(alsa::RawOfScalar(2.0F, 0, 100), 100);
  EXPECT_EQ(alsa::RawOfScalar(0.5F, 7, 7), 7);
  // Worked cases: (40 - (-10)) / (90 - (-10)) = 50 / 100 = 0.5. A raw value past the maximum
  // clamps to 1.0, and a range of one value gives 0.
  EXPECT_FLOAT_EQ(alsa::ScalarOfRaw(40, -10, 90), 0.5F);
  EXPECT_FLOAT_EQ(alsa::ScalarOfRaw(500, 0, 100), 1.0F);
  EXPECT_FLOAT_EQ(alsa::ScalarOfRaw(3, 3, 3), 0.0F);
  // Every seventh raw step of 0..7680 must survive a round trip through a float scalar, which
  // checks that rounding never drifts by a step.
  for (long raw = 0; raw <= 7680; raw += 7) {
    EXPECT_EQ(alsa::RawOfScalar(alsa::ScalarOfRaw(raw, 0, 7680), 0, 7680), raw);
  }
}

class AlsaLibraryTest : public ::testing::Test {
 protected:
  // Each call builds a new library that reads the fixture's tree, with every other option left at
  // its default.
  std::shared_ptr<AlsaAudioConfLib> Library() {
    AlsaOptions options;
    options.procRoot = proc.root();
    return std::make_shared<AlsaAudioConfLib>(options);
  }
  ProcAsound proc;
};

TEST_F(AlsaLibraryTest, TheHeadsetsIdsComeFromTheCatalogue) {
  EXPECT_EQ(AlsaOptions().headset, kHeadset);
  EXPECT_EQ(AlsaOptions().procRoot, fs::path("/proc/asound"));
}

// Only a card with another id exists, so Start ends in NoDevice without any message.
TEST_F(AlsaLibraryTest, WithoutTheCardTheAudioSideStaysIdle) {
  proc.Card(0, "046d:0a44\n");
  AudioBinding binding(Library());

  const AudioStartResult result = binding.Start();

  EXPECT_EQ(result.state, AudioStartState::NoDevice);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_FALSE(binding.HasOutputDevice());
}

// Card 0 has no usbid and is skipped. Both records take the fixture's card number as their first
// descriptor field and carry no features.
TEST_F(AlsaLibraryTest, TheHeadsetsCardGivesOneDeviceEachWay) {
  proc.Card(0, "");
  proc.Card(kFixtureCard, "0c76:1630\n");
  auto library = Library();
  AudioBinding binding(library);

  const AudioStartResult result = binding.Start();

  EXPECT_EQ(result.state, AudioStartState::Started);
  EXPECT_EQ(result.initResult, 0);
  EXPECT_TRUE(result.messages.empty()) << "the feature list is unavailable, not short";
  // The conversion to uint32_t matches the descriptor's field type in the expected records.
  const uint32_t card = kFixtureCard;
  EXPECT_EQ(binding.outputDevice(), (AudioDeviceRecord{{card, 1, 0, 1}}));
  EXPECT_EQ(binding.inputDevice(), (AudioDeviceRecord{{card, 2, 1, 1}}));
  uint32_t count = 0;
  EXPECT_EQ(library->GetDeviceCount(DataFlow::Input, count), 0);
  EXPECT_EQ(count, 1u);
}

// Every case is something the mixer cannot do. Each call must answer kUnsupported and leave the
// value as it was, for reads and writes alike, and for both devices.
TEST_F(AlsaLibraryTest, WhatTheMixerCannotServeIsRefused) {
  proc.Card(kFixtureCard, "0c76:1630\n");
  auto library = Library();
  AudioBinding binding(library);
  ASSERT_EQ(binding.Start().state, AudioStartState::Started);

  struct Case {
    bool input;
    std::string name;
    PropertyAccess access;
  };
  const Case cases[] = {
      {true, std::string(prop::kSupportFeature), PropertyAccess::Read},
      {false, std::string(prop::kEnableEq), PropertyAccess::Write},
      {false, prop::EqSliderName(9), PropertyAccess::Write},
      {false, std::string(prop::kEnableRoomEffect), PropertyAccess::Read},
      {false, std::string(prop::kRoomEnvironment), PropertyAccess::Write},
      {false, std::string(prop::kRoomSize), PropertyAccess::Write},
      {false, std::string(prop::kSurroundEnable), PropertyAccess::Read},
      {false, std::string(prop::kSurroundRoom), PropertyAccess::Write},
      {false, std::string(prop::kSurroundMode), PropertyAccess::Write},
      {false, std::string(prop::kVirtualSurroundEffect), PropertyAccess::Write},
      {true, std::string(prop::kEnableMagicVoice), PropertyAccess::Write},
      {true, std::string(prop::kMagicVoiceSelection), PropertyAccess::Read},
      {true, std::string(prop::kEnableMicEcho), PropertyAccess::Write},
      {true, std::string(prop::kEnableNoiseCancel), PropertyAccess::Write},
      {true, std::string(prop::kNoiseSelfCalibration), PropertyAccess::Write},
      {false, std::string(prop::kAAMuteControl), PropertyAccess::Read},
      {false, std::string(prop::kAAMaxVol), PropertyAccess::Read},
  };
  for (const Case& c : cases) {
    // The value is preset so that any write by a refused call would show.
    PropertyValue value = PropertyValue::Number(0);
    const AudioDeviceRecord record = c.input ? binding.inputDevice() : binding.outputDevice();
    EXPECT_EQ(binding.Property(record, c.name, value, std::nullopt, c.access),
              AudioResult::kUnsupported)
        << c.name;
    EXPECT_EQ(value, PropertyValue::Number(0)) << c.name;
  }
}

TEST_F(AlsaLibraryTest, AMixerPropertyWithoutAWorkingCardFails) {
  proc.Card(kFixtureCard, "0c76:1630\n");
  auto library = Library();
  AudioBinding binding(library);
  ASSERT_EQ(binding.Start().state, AudioStartState::Started);

  std::vector<std::string> lines;
  ScopedDiagnosticSink sink([&](std::string_view line) { lines.emplace_back(line); });
  // The fixture names a card the system does not have: its mixer cannot be opened. Only reads,
  // so that a machine that did have such a card is left untouched.
  for (std::string_view name : {prop::kVolumeControl, prop::kMuteControl, prop::kAAMaxVol}) {
    // The text preset must survive the failed read unchanged.
    PropertyValue value = PropertyValue::Text("kept");
    EXPECT_EQ(binding.Property(binding.inputDevice(), name, value, -1, PropertyAccess::Read),
              AudioResult::kFailed)
        << name;
    EXPECT_EQ(value, PropertyValue::Text("kept")) << name;
  }
  // The diagnostic line may appear anywhere among the collected lines. It names the fixture's card
  // number.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "audio: the mixer of card 27 cannot be opened"),
            lines.end());
  // Volume limits cannot be written, whatever the card.
  PropertyValue limit = PropertyValue::Level(3.0F);
  EXPECT_EQ(binding.Property(binding.inputDevice(), prop::kMaxVol, limit, std::nullopt,
                             PropertyAccess::Write),
            AudioResult::kReadOnly);
}

// Property checks the record's card against the tree at call time, not only against what Start
// saw.
TEST_F(AlsaLibraryTest, ACardThatChangedOrWasNeverListedIsNoDevice) {
  proc.Card(kFixtureCard, "0c76:1630\n");
  auto library = Library();
  AudioBinding binding(library);
  ASSERT_EQ(binding.Start().state, AudioStartState::Started);
  const AudioDeviceRecord input = binding.inputDevice();

  PropertyValue value;
  // This record's card is one number above the listed card, so it was never found by Start.
  const AudioDeviceRecord stranger{{kFixtureCard + 1, 2, 1, 1}};
  EXPECT_EQ(
      binding.Property(stranger, prop::kMuteControl, value, std::nullopt, PropertyAccess::Read),
      AudioResult::kNoDevice);

  // The headset was pulled and another USB card took its number.
  proc.Write("card" + std::to_string(kFixtureCard) + "/usbid", "046d:0a44\n");
  // The record came from Start, but the card's usbid now names another device, so the call gives
  // kNoDevice.
  EXPECT_EQ(binding.Property(input, prop::kMuteControl, value, std::nullopt, PropertyAccess::Read),
            AudioResult::kNoDevice);

  // A fresh list no longer has it.
  library->CreateDeviceList();
  // The count is preset to 1 so that the reset to zero after the new scan shows.
  uint32_t count = 1;
  EXPECT_EQ(library->GetDeviceCount(DataFlow::Output, count), 0);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace skarvel::audio

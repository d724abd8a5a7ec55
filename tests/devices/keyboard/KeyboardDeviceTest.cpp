// The keyboard object against the virtual keyboard: what reaches the keyboard's memory and the
// profile file, and what the page shows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "KeyboardRig.h"
#include "devices/EventBlock.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Block;
using test::KeyboardRig;

// Drives a KeyboardRig's device object against its virtual keyboard and checks the outcome in
// three places: the keyboard's memory blocks and sent command codes, the JSON profile section, and
// the RecordingView. Many tests attach, call ReadDeviceState to learn the key-slot and light maps,
// then LoadProfile, and only then make the read, write or lighting call under test. StoredBlock
// supplies a config block whose untouched bytes can be told apart. Lighting tests step the
// device's Pass by hand and advance the rig's clock instead of sleeping, and notification tests
// wait on delivered notifications and stop the threads at the end.
constexpr std::size_t kSlots = 144;  // the virtual keyboard's key slots

// Reads the whole file as bytes. A path that cannot be opened gives an empty string, which still
// compares equal before and after.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Key table entries are 3 bytes each, so slot s spans bytes 3s to 3s+2. There is no bounds check,
// so the table must hold the slot.
std::array<uint8_t, 3> SlotBytes(const std::vector<uint8_t>& table, std::size_t slot) {
  return {table[3 * slot], table[3 * slot + 1], table[3 * slot + 2]};
}
std::array<uint8_t, 3> Bytes(const KeyAssignment& a) {
  return {a.type, a.param1, a.param2};
}

// ---- key slots and lights ----

TEST(KeyboardDeviceState, EveryKeyFindsTheFirstSlotWithItsDefaultAndTheLightOfThatSlot) {
  KeyboardRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  const std::vector<uint8_t> table = rig.Memory(Block::KeyTable);
  const std::vector<uint8_t> lights = rig.Memory(Block::KeyLightMap);
  const std::vector<uint8_t>& slotOf = rig.device.Keys().SlotMap();
  const std::vector<uint8_t> ledOf = rig.device.LedOfKey();
  ASSERT_EQ(slotOf.size(), kKeyboardLogicalKeys);
  for (std::size_t key = 0; key < kKeyboardLogicalKeys; ++key) {
    const auto wanted = Bytes(KeyboardKeyDefaults[key]);
    // 255 stands for "no slot". A key whose default bytes appear in none of the 144 slots must map
    // to 255 and get light 255 as well.
    std::size_t first = 255;
    // The scan stops at the first match, so bytes repeated in the table resolve to the lowest
    // slot.
    for (std::size_t s = 0; s < kSlots && first == 255; ++s) {
      if (SlotBytes(table, s) == wanted) first = s;
    }
    EXPECT_EQ(slotOf[key], first) << "key " << key;
    EXPECT_EQ(ledOf[key], first == 255 ? 255 : lights[first]) << "key " << key;
  }
  // The virtual keyboard puts the light of a key at its own number; keys that share a default
  // share the first one's slot and light.
  EXPECT_EQ(ledOf[64], 64);
  EXPECT_EQ(ledOf[19], 18);
  EXPECT_EQ(ledOf[150], 18);
}

TEST(KeyboardDeviceState, KeysWithTheEmptyDefaultShareTheFirstEmptySlotOrHaveNone) {
  KeyboardRig rig;
  rig.AttachWired();
  std::vector<uint8_t> table = rig.Memory(Block::KeyTable);
  // Slots 5 and 9 hold (0x20, 0, 0); wherever else it was becomes a key this keyboard lacks.
  for (std::size_t s = 0; s < kSlots; ++s) {
    if (SlotBytes(table, s) == std::array<uint8_t, 3>{0x20, 0, 0}) {
      table[3 * s + 2] = 0x70;  // F21
    }
  }
  // Offsets 15 and 27 are the first bytes of slots 5 and 9 (3 × 5 and 3 × 9).
  const std::vector<uint8_t> empty = {0x20, 0, 0};
  std::copy(empty.begin(), empty.end(), table.begin() + 15);
  std::copy(empty.begin(), empty.end(), table.begin() + 27);
  rig.Poke(Block::KeyTable, 0, table);
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  // These six keys all share the empty default. With both slots 5 and 9 empty, each takes the
  // lower one, 5.
  for (int key : {18, 19, 20, 104, 126, 169}) {
    EXPECT_EQ(rig.device.Keys().SlotMap()[static_cast<std::size_t>(key)], 5) << "key " << key;
  }

  // Bytes 17 and 29 are the third bytes of slots 5 and 9. Once they change, no slot holds the
  // empty default, so these keys get no slot and no light (255).
  table[15 + 2] = 0x71;
  table[27 + 2] = 0x72;
  rig.Poke(Block::KeyTable, 0, table);
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  for (int key : {18, 19, 20, 104, 126, 169}) {
    EXPECT_EQ(rig.device.Keys().SlotMap()[static_cast<std::size_t>(key)], 255) << "key " << key;
    EXPECT_EQ(rig.device.LedOfKey()[static_cast<std::size_t>(key)], 255) << "key " << key;
  }
}

// ---- the profile block ----

// A block for profile 0 whose firmware bytes are all different.
std::vector<uint8_t> StoredBlock(uint8_t effect) {
  std::vector<uint8_t> block(KeyboardBlockByte::kSize, 0);
  // 0x80 + i makes every byte distinct, so a test can tell a byte copied from the block from one
  // the code set.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x80 + i);
  block[KeyboardBlockByte::kProfile] = 0;
  block[KeyboardBlockByte::kEffect] = effect;
  block[KeyboardBlockByte::kLight] = 3;
  block[KeyboardBlockByte::kSpeed] = 1;  // speed 3
  block[KeyboardBlockByte::kFx] = 1;
  block[KeyboardBlockByte::kMultiColor] = 0;
  block[KeyboardBlockByte::kRed] = 0x12;
  block[KeyboardBlockByte::kGreen] = 0x34;
  block[KeyboardBlockByte::kBlue] = 0x56;
  block[KeyboardBlockByte::kZZCCLedMode] = 1;
  block[KeyboardBlockByte::kWFlag] = 1;
  block[KeyboardBlockByte::kKey6Flag] = 0;
  block[KeyboardBlockByte::kWinFlag] = 1;
  block[KeyboardBlockByte::kPollingRate] = 3;
  block[KeyboardBlockByte::kCustomGroup] = 2;
  return block;
}

TEST(KeyboardProfileBlockRead, TheBlockReachesTheModelAndTheProfileFile) {
  KeyboardRig rig;
  rig.AttachWired();
  rig.Poke(Block::Config, 0, StoredBlock(8));
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  // The block carries no repeat setting, so Repeat is taken before the read to show that it
  // survives.
  const uint16_t repeat = rig.device.SystemStages().Repeat;
  ASSERT_EQ(rig.device.ReadProfileBlock(), 1);

  const LightInfoRecord light = rig.device.CurrentLight();
  EXPECT_EQ(light.SelectItem, 8);
  EXPECT_EQ(light.Light, 3);
  EXPECT_EQ(light.Speed, 3);
  EXPECT_EQ(light.Fx, 1);
  EXPECT_EQ(light.MultiColor, 0);
  EXPECT_EQ((std::array<uint8_t, 3>{light.Red, light.Green, light.Blue}),
            (std::array<uint8_t, 3>{0x12, 0x34, 0x56}));
  EXPECT_EQ(light.ZZCCLedMode, 1);
  EXPECT_EQ(light.CustomGroup, 2);
  EXPECT_EQ(rig.device.DeviceLight().SelectItem, 8);
  const KeyboardSystemStages& system = rig.device.SystemStages();
  EXPECT_EQ(system.WFlag, 1);
  EXPECT_EQ(system.Key6Flag, 0);
  EXPECT_EQ(system.WinFlag, 1);
  EXPECT_EQ(system.Repeat, repeat) << "the rest stays";
  // kZero16 is cleared in the image even though StoredBlock put 0x80 + kZero16 there.
  EXPECT_EQ(rig.device.BlockImage()[KeyboardBlockByte::kZero16], 0);

  const Json::Value section = rig.ProfileSection();
  EXPECT_EQ(section["LightInfo"]["SelectItem"].asInt(), 8);
  EXPECT_EQ(section["LightInfo"]["CustomGroup"].asInt(), 2);
  EXPECT_EQ(section["SystemStages"]["WinFlag"].asInt(), 1);
  EXPECT_EQ(section["SystemStages"]["WFlag"].asInt(), 1);
}

TEST(KeyboardProfileBlockRead, TheBlockOfTheCurrentProfileIsReadAtItsStride) {
  KeyboardRig rig;
  rig.AttachWired();
  std::vector<uint8_t> block = StoredBlock(5);
  // The block for profile 2 sits at 2 × kStride. Byte 0 of the config block names profile 2 as
  // current, so the read must look at that stride.
  rig.Poke(Block::Config, 2 * KeyboardBlockByte::kStride, block);
  rig.Poke(Block::Config, 0, {2});
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  ASSERT_EQ(rig.device.ReadProfileBlock(), 1);
  const KeyboardBlock image = rig.device.BlockImage();
  EXPECT_EQ(image[0], 2) << "byte 0 is the profile number";
  // The expected image is the stored block with profile byte 2 and kZero16 cleared; every other
  // byte is as written.
  block[0] = 2;
  block[KeyboardBlockByte::kZero16] = 0;
  EXPECT_TRUE(std::equal(block.begin(), block.end(), image.begin()));
  EXPECT_EQ(rig.device.CurrentLight().SelectItem, 5);
}

TEST(KeyboardProfileBlockRead, AComputerDrivenBlockLeavesTheShownEffectUnchanged) {
  KeyboardRig rig;
  rig.AttachWired();
  rig.WriteProfile([](Json::Value& s) { s["LightInfo"]["SelectItem"] = 29; });
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  // The block's effect is kComputerDrivenEffect. The read keeps the profile's SelectItem 29 for
  // both the shown and the previewed effect, but takes the other light fields from the block.
  rig.Poke(Block::Config, 0, StoredBlock(kComputerDrivenEffect));
  ASSERT_EQ(rig.device.ReadProfileBlock(), 1);
  EXPECT_EQ(rig.device.CurrentLight().SelectItem, 29);
  EXPECT_EQ(rig.device.DeviceLight().SelectItem, 29) << "the preview keeps rendering it";
  EXPECT_EQ(rig.device.CurrentLight().Light, 3) << "the other fields come from the block";
  EXPECT_EQ(rig.ProfileSection()["LightInfo"]["SelectItem"].asInt(), 29);
}

TEST(KeyboardProfileBlockRead, WithoutAnOpenChannelOrABlockNothingChanges) {
  KeyboardRig rig;
  rig.WriteProfile([](Json::Value& s) {
    s["LightInfo"]["SelectItem"] = 11;
    s["SystemStages"]["WinFlag"] = 0;
  });
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  const std::string before = FileText(rig.ProfilePath());
  const LightInfoRecord light = rig.device.CurrentLight();
  const KeyboardSystemStages system = rig.device.SystemStages();

  EXPECT_EQ(rig.device.ReadProfileBlock(), 0) << "channel closed";
  // Open, but the keyboard refuses the block read.
  rig.AttachWired();
  rig.Poke(Block::Config, 0, StoredBlock(3));
  // Status 2 makes the keyboard refuse the read, and ReadProfileBlock then returns a negative
  // value rather than 0.
  rig.bus.InjectFault(Attachment::KeyboardWired, sim::Fault{sim::Fault::Kind::Status, 2});
  EXPECT_LT(rig.device.ReadProfileBlock(), 0);

  // Neither failure touches the model, the system stages or the profile file, which is compared
  // byte for byte.
  EXPECT_EQ(rig.device.CurrentLight(), light);
  EXPECT_EQ(rig.device.SystemStages(), system);
  EXPECT_EQ(FileText(rig.ProfilePath()), before);
}

TEST(KeyboardProfileBlockWrite, EveryByteOfTheBlockReachesTheKeyboard) {
  KeyboardRig rig;
  rig.AttachWired();
  std::vector<uint8_t> stored = StoredBlock(4);
  // Both flags start at 0 so the ChangeOption calls below visibly set them.
  stored[KeyboardBlockByte::kWFlag] = 0;
  stored[KeyboardBlockByte::kWinFlag] = 0;
  rig.Poke(Block::Config, 0, stored);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  ASSERT_EQ(rig.device.ReadProfileBlock(), 1);

  // Each change is sent at once, before ApplyLight, so the final block must hold all of them
  // together.
  EXPECT_EQ(rig.device.ChangeOption(KeyboardOption::kWinLock, true).sent, 1);
  EXPECT_EQ(rig.device.ChangeOption(KeyboardOption::kKey6, true).sent, 1);
  EXPECT_EQ(rig.device.ChangeReportRate(2, 0, 0).sent, 1);
  LightInfoRecord light;
  light.SelectItem = 13;
  light.Light = 2;
  light.Speed = 1;
  light.Fx = 1;
  light.MultiColor = 1;
  light.Red = 0x21;
  light.Green = 0x43;
  light.Blue = 0x65;
  light.ZZCCLedMode = 3;
  light.CustomGroup = 4;
  const KeyboardSettingResult applied = rig.device.ApplyLight(light);
  EXPECT_EQ(applied, (KeyboardSettingResult{true, 1, 1}));

  // The expected 26 bytes are profile 0, effect 13, light 2, speed byte 3 for Speed 1, and then
  // the light fields. Where no setter writes, StoredBlock's own 0x80 + i bytes remain (0x89 to
  // 0x8F, 0x91, 0x97, 0x98), so the write starts from the image read earlier. Byte 16, kZero16, is
  // cleared.
  const std::vector<uint8_t> expected = {
      0,    13,   2,    3, 1,    1, 0x21, 0x43, 0x65, 0x89, 0x8A, 0x8B, 0x8C,
      0x8D, 0x8E, 0x8F, 0, 0x91, 3, 0,    1,    1,    2,    0x97, 0x98, 4,
  };
  EXPECT_EQ(rig.Memory(Block::Config, 0, KeyboardBlockByte::kSize), expected);

  // Effects 29 and 30 both go to the keyboard as effect byte 254, while the profile keeps the
  // model's number, here the last one, 30.
  for (uint8_t effect : {uint8_t{29}, uint8_t{30}}) {
    light.SelectItem = effect;
    rig.device.ApplyLight(light);
    EXPECT_EQ(rig.Memory(Block::Config, KeyboardBlockByte::kEffect, 1), std::vector<uint8_t>{254})
        << int{effect};
  }
  const Json::Value section = rig.ProfileSection();
  EXPECT_EQ(section["LightInfo"]["SelectItem"].asInt(), 30);
  EXPECT_EQ(section["SystemStages"]["WinFlag"].asInt(), 1);
  EXPECT_EQ(section["SystemStages"]["Key6Flag"].asInt(), 1);
  EXPECT_EQ(section["SystemStages"]["PollingRate"].asInt(), 2);
}

// ---- store-and-send and store-only ----

TEST(KeyboardSettings, OptionsAndReportRateAreStoredAndSentRepeatSettingsOnlyStored) {
  KeyboardRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.LoadProfile(), 1);

  rig.bus.ClearFrameLog();
  // Stored and sent: exactly one WriteConfig frame goes out, and both the memory and the profile
  // show the flag.
  EXPECT_EQ(rig.device.ChangeOption(KeyboardOption::kWFlag, true),
            (KeyboardSettingResult{true, 1, 1}));
  EXPECT_EQ(rig.CountSent(CommandCode::WriteConfig), 1);
  EXPECT_EQ(rig.Memory(Block::Config, KeyboardBlockByte::kWFlag, 1), std::vector<uint8_t>{1});
  EXPECT_EQ(rig.ProfileSection()["SystemStages"]["WFlag"].asInt(), 1);
  EXPECT_TRUE(rig.view.Selected("wflag_option"));

  rig.bus.ClearFrameLog();
  // The repeat settings end in 0. They are stored in the profile and selected in the view, but no
  // frame is sent.
  EXPECT_EQ(rig.device.StoreRepeatDelay(2), (KeyboardSettingResult{true, 1, 0}));
  EXPECT_EQ(rig.device.StoreRepeatRate(20), (KeyboardSettingResult{true, 1, 0}));
  EXPECT_TRUE(rig.SentCodes().empty()) << "repeat settings stay on the computer";
  EXPECT_EQ(rig.ProfileSection()["SystemStages"]["RepeatDelay"].asInt(), 2);
  EXPECT_EQ(rig.ProfileSection()["SystemStages"]["Repeat"].asInt(), 20);
  EXPECT_TRUE(rig.view.Selected("repeat_delay_check_2"));
  EXPECT_FALSE(rig.view.Selected("repeat_delay_check_0"));

  // Out of range: refused, nothing stored or sent.
  for (int bad : {-1, 4, 5}) {
    EXPECT_FALSE(rig.device.ChangeReportRate(bad, 0, 0).accepted) << bad;
    EXPECT_FALSE(rig.device.StoreRepeatDelay(bad).accepted) << bad;
  }
  EXPECT_TRUE(rig.SentCodes().empty());

  // Not connected: stored, and the result says nothing was sent.
  rig.device.commandChannel().setOpened(false);
  EXPECT_EQ(rig.device.ChangeReportRate(1, 0, 0), (KeyboardSettingResult{true, 1, 0}));
  EXPECT_EQ(rig.ProfileSection()["SystemStages"]["PollingRate"].asInt(), 1);
}

TEST(KeyboardSettings, AStoreBeforeAnyLoadLoadsTheProfileInsteadOfWritingAnEmptyOne) {
  KeyboardRig rig;
  rig.WriteProfile([](Json::Value& s) { s["SystemStages"]["Repeat"] = 17; });
  // StoreRepeatDelay runs before any LoadProfile. The Repeat written as 17 must still read 17
  // afterwards, with all 126 KeyList entries intact.
  EXPECT_TRUE(rig.device.StoreRepeatDelay(1).accepted);
  const Json::Value section = rig.ProfileSection();
  EXPECT_EQ(section["SystemStages"]["Repeat"].asInt(), 17);
  EXPECT_EQ(section["KeyList"].size(), 126u) << "the rest of the profile is kept";
}

TEST(KeyboardPanels, SystemOptionsOutOfRangeSelectTheFirstChoice) {
  KeyboardRig rig;
  rig.WriteProfile([](Json::Value& s) {
    // PollingRate 5 and RepeatDelay 9 are out of range and fall back to option 0 and check 0.
    // Key6Flag 2 counts as set.
    s["SystemStages"]["PollingRate"] = 5;
    s["SystemStages"]["RepeatDelay"] = 9;
    s["SystemStages"]["WinFlag"] = 1;
    s["SystemStages"]["WFlag"] = 0;
    s["SystemStages"]["Key6Flag"] = 2;
    s["SystemStages"]["Repeat"] = 25;
  });
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  // RefreshPanels must clear text typed into the repeat box.
  rig.view.SetText("repeat_input_richedit", "typed", TextKind::kLiteral);
  rig.device.RefreshPanels();
  EXPECT_TRUE(rig.view.Selected("polling_rate_option_0"));
  for (int i = 1; i < 4; ++i)
    EXPECT_FALSE(rig.view.Selected("polling_rate_option_" + std::to_string(i)));
  EXPECT_TRUE(rig.view.Selected("repeat_delay_check_0"));
  EXPECT_TRUE(rig.view.Selected("winlockflag_option"));
  EXPECT_FALSE(rig.view.Selected("wflag_option"));
  EXPECT_TRUE(rig.view.Selected("6flag_option"));
  EXPECT_EQ(rig.view.Value("repeat_rate_slider"), 25);
  EXPECT_EQ(rig.view.Text("repeat_input_richedit"), "");
  // The delay label is set as a language key, not as literal text.
  EXPECT_EQ(rig.view.Text("repeat_delay_time_label1"), "Repeat_Delay_Time");
  EXPECT_EQ(rig.view.TextKindOf("repeat_delay_time_label1"), TextKind::kLanguageKey);
  ASSERT_TRUE(rig.view.ShownLightRecord().has_value());
  EXPECT_EQ(rig.view.LightListsShown(), 1);
}

TEST(KeyboardPanels, TheLightAndKeyPagesMarkKey110) {
  KeyboardRig rig;
  // Key 110's button is set on the light page, cleared on the key page and left alone on the
  // others. On device_function_switch the tab is 0 for light and 3 for system; on
  // device_key_function_switch it is 1 for keys.
  rig.device.SwitchFunction(FunctionType::kLight);
  EXPECT_EQ(rig.view.KeyButtonState(110), 1);
  EXPECT_EQ(rig.view.Tab("device_function_switch"), 0);
  rig.device.SwitchFunction(FunctionType::kKey);
  EXPECT_EQ(rig.view.KeyButtonState(110), 0);
  EXPECT_EQ(rig.view.Tab("device_key_function_switch"), 1);
  rig.device.SwitchFunction(FunctionType::kSystem);
  EXPECT_EQ(rig.view.KeyButtonState(110), 0) << "other pages leave it";
  EXPECT_EQ(rig.view.Tab("device_function_switch"), 3);
}

// ---- light frames ----

class KeyboardFrames : public ::testing::Test {
 protected:
  // Shared setup: attach by cable or receiver, read the key map, load the profile, and apply the
  // effect at Light 4 with colour data (0x10, 0x80, 0xFF). Clearing the log last leaves only the
  // frames the test itself causes.
  void Start(bool wired, uint8_t effect) {
    if (wired) {
      rig.AttachWired();
    } else {
      rig.AttachReceiver();
    }
    ASSERT_EQ(rig.device.ReadDeviceState(), 1);
    ASSERT_EQ(rig.device.LoadProfile(), 1);
    LightInfoRecord light;
    light.SelectItem = effect;
    light.Light = 4;
    rig.device.ApplyLight(light);
    const std::array<int32_t, 6> colour = {0x10, 0x80, 0xFF, 0, 0, 0};
    rig.device.SetColourData(colour);
    rig.bus.ClearFrameLog();
  }
  // Frame chunks the bus counted for the keyboard, used to tell a streamed frame from none.
  uint32_t FrameChunks() const { return rig.bus.Counters(sim::Product::Keyboard).lightFrameChunks; }

  KeyboardRig rig;
};

TEST_F(KeyboardFrames, ColourDataStreamsOneScaledFrameOverTheCable) {
  Start(true, KeyboardEffect::kColourData);
  rig.device.Pass();
  EXPECT_GT(FrameChunks(), 0u);
  // The frame holds 3 bytes for each of the 144 light positions. Key 64 is looked up at its light
  // position, not at its key number.
  const std::vector<uint8_t> frame = rig.Memory(Block::LightFrame, 0, kSlots * 3);
  const std::size_t a = rig.device.LedOfKey()[64];
  // Each component is scaled by 255/256: 0x10 → 15, 0x80 → 127 and 0xFF → 254.
  EXPECT_EQ((std::vector<uint8_t>{frame[3 * a], frame[3 * a + 1], frame[3 * a + 2]}),
            (std::vector<uint8_t>{0x10 * 255 / 256, 0x80 * 255 / 256, 0xFF * 255 / 256}));
  EXPECT_EQ(frame[3 * 130], 0) << "a position no key has";
  // The picture shows the unscaled colour at full brightness, 255.
  EXPECT_EQ(rig.view.Painted("light_")[64], (LedColour{0x10, 0x80, 0xFF, 255}));
  // Away from the light page the picture's keys are dark; the frame is not.
  rig.device.SwitchFunction(FunctionType::kKey);
  rig.device.Pass();
  // On another page, every one of the kKeyboardLedCount LEDs is painted as a default LedColour.
  EXPECT_EQ(rig.view.Painted("light_"), std::vector<LedColour>(kKeyboardLedCount));
  rig.device.SwitchFunction(FunctionType::kLight);
  // The repaint timer paints again without sending the frame a second time.
  const uint32_t chunks = FrameChunks();
  rig.device.ShowLights();
  EXPECT_EQ(FrameChunks(), chunks);
}

TEST_F(KeyboardFrames, MusicBarsAreWhatTheFrameCarries) {
  Start(true, KeyboardEffect::kMusic);
  AudioLightInfoRecord audio;
  // Bars mode with only a green foreground.
  audio.AudioMode = kAudioModeBars;
  audio.FgColorG = 0xFF;
  rig.device.SetAudioLight(audio);
  // The capture hands 25 levels and zeros up to 500: a full bar in every column.
  std::vector<int32_t> levels(500, 0);
  std::fill(levels.begin(), levels.begin() + 25, 2000);
  rig.device.SetAudioLevels(levels);
  rig.device.Pass();
  const std::vector<uint8_t> frame = rig.Memory(Block::LightFrame, 0, kSlots * 3);
  for (int key : {0, 64, 105, 124}) {
    const std::size_t p = rig.device.LedOfKey()[static_cast<std::size_t>(key)];
    // A full bar's green of 254, scaled by 255/256, gives 253, and keys 0, 64, 105 and 124 all
    // show it.
    EXPECT_EQ((std::vector<uint8_t>{frame[3 * p], frame[3 * p + 1], frame[3 * p + 2]}),
              (std::vector<uint8_t>{0, 254 * 255 / 256, 0}))
        << "key " << key;
  }
  // Quiet music: only the bottom row of each column stays up, fading.
  std::fill(levels.begin(), levels.begin() + 25, 100);
  rig.device.SetAudioLevels(levels);
  // Thirty passes give the fading upper rows time to reach 0, while the bottom row stays above
  // 200.
  for (int i = 0; i < 30; ++i) rig.device.Pass();
  const std::vector<uint8_t> later = rig.Memory(Block::LightFrame, 0, kSlots * 3);
  EXPECT_GT(later[3 * rig.device.LedOfKey()[105] + 1], 200) << "bottom row";
  EXPECT_EQ(later[3 * rig.device.LedOfKey()[0] + 1], 0) << "top row";
}

TEST_F(KeyboardFrames, ThroughTheReceiverNoFrameIsEverSent) {
  Start(false, KeyboardEffect::kMusic);
  // Through the receiver, five passes produce no WriteLightFrame at all, not even refused ones.
  for (int i = 0; i < 5; ++i) rig.device.Pass();
  EXPECT_EQ(FrameChunks(), 0u);
  EXPECT_EQ(rig.CountSent(CommandCode::WriteLightFrame), 0);
}

TEST_F(KeyboardFrames, OnlyTheComputerRenderedEffectsStreamFrames) {
  // Wave sends no frames across passes. Switching to Music starts frames on the very next pass.
  Start(true, KeyboardEffect::kWave);
  for (int i = 0; i < 5; ++i) rig.device.Pass();
  EXPECT_EQ(rig.CountSent(CommandCode::WriteLightFrame), 0);
  LightInfoRecord light;
  light.SelectItem = KeyboardEffect::kMusic;
  light.Light = 4;
  rig.device.ApplyLight(light);
  rig.device.Pass();
  EXPECT_GT(rig.CountSent(CommandCode::WriteLightFrame), 0);
}

TEST_F(KeyboardFrames, AFrameTheKeyboardRefusesHoldsTheStreamFor200Ms) {
  Start(true, KeyboardEffect::kColourData);
  // Status 1 refuses the frame on the first pass. The rig's clock only moves when advanced, so the
  // pause edge is exact: at 199 ms the stream is still paused, and at 200 ms it resumes.
  rig.bus.InjectFault(Attachment::KeyboardWired, sim::Fault{sim::Fault::Kind::Status, 1});
  rig.device.Pass();
  EXPECT_EQ(FrameChunks(), 0u) << "refused";
  // Attempts so far; a retry during the pause would raise this count.
  const int attempts = rig.CountSent(CommandCode::WriteLightFrame);
  rig.clock->Advance(std::chrono::milliseconds(199));
  rig.device.Pass();
  EXPECT_EQ(rig.CountSent(CommandCode::WriteLightFrame), attempts) << "still paused";
  rig.clock->Advance(std::chrono::milliseconds(1));
  rig.device.Pass();
  EXPECT_GT(FrameChunks(), 0u) << "the stream goes on";
}

TEST(KeyboardReadAll, ReadsTheKeyboardLoadsTheProfileShowsItAndStartsTheLighting) {
  KeyboardRig rig;
  rig.AttachWired();
  rig.Poke(Block::Config, 0, StoredBlock(9));
  // A single call reads the key map, loads the profile, carries block effect 9 into the model and
  // the view, and starts the lighting thread. StopThreads must then report success.
  EXPECT_EQ(rig.device.ReadAllFromDevice(), 1);
  EXPECT_TRUE(rig.device.Keys().Known());
  EXPECT_TRUE(rig.device.ProfileLoaded());
  EXPECT_EQ(rig.device.DeviceLight().SelectItem, 9);
  ASSERT_TRUE(rig.view.ShownLightRecord().has_value());
  EXPECT_EQ(rig.view.ShownLightRecord()->SelectItem, 9);
  EXPECT_TRUE(rig.view.Selected("winlockflag_option"));
  EXPECT_TRUE(rig.device.LightingThreadRunning());
  EXPECT_TRUE(rig.device.StopThreads());
}

// ---- per-key colours ----

TEST(KeyboardColours, TheCustomEffectReadsItsGroupByLightPosition) {
  KeyboardRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  // 432 bytes, one per component per position. Because i × 5 wraps at 256, the stored values vary
  // across the page.
  std::vector<uint8_t> page(kSlots * 3);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 5);
  // Colour groups are 512 bytes apart, so group 2 starts at 1024, matching kCustomGroup 2 in the
  // block.
  rig.Poke(Block::KeyColors, 2 * 512, page);
  std::vector<uint8_t> block = StoredBlock(KeyboardEffect::kCustom);
  block[KeyboardBlockByte::kCustomGroup] = 2;
  rig.Poke(Block::Config, 0, block);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  ASSERT_EQ(rig.device.ReadProfileBlock(), 1);

  const std::vector<LedColour> leds = rig.device.LedColours();
  const Json::Value group = rig.ProfileSection()["CustomLightMode"]["LightColorInfo"][2];
  for (int key : {0, 64, 125}) {
    const std::size_t p = rig.device.LedOfKey()[static_cast<std::size_t>(key)];
    // Each key's colour is read at its light position p with brightness 255, and the same colour
    // is written to group 2 in the profile.
    const LedColour expected{page[3 * p], page[3 * p + 1], page[3 * p + 2], 255};
    EXPECT_EQ(leds[static_cast<std::size_t>(key)], expected) << "key " << key;
    EXPECT_EQ(group[key]["Red"].asInt(), expected.red) << "key " << key;
    EXPECT_EQ(group[key]["Blue"].asInt(), expected.blue) << "key " << key;
  }
}

TEST(KeyboardColours, AClickedKeyTakesTheColourIntoTheChosenGroupAndTheKeyboard) {
  KeyboardRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  LightInfoRecord light;
  light.SelectItem = KeyboardEffect::kWave;
  light.Red = 0xAB;
  light.Green = 0xCD;
  light.Blue = 0xEF;
  light.CustomGroup = 1;
  rig.device.ApplyLight(light);
  EXPECT_EQ(rig.device.SetKeyColour(64), 0) << "only in the custom effect";

  light.SelectItem = KeyboardEffect::kCustom;
  rig.device.ApplyLight(light);
  rig.view.SetPanelCustomGroup(1);
  EXPECT_EQ(rig.device.SetKeyColour(126), 0) << "beyond the LEDs";
  EXPECT_EQ(rig.device.SetKeyColour(64), 1);
  const std::size_t p = rig.device.LedOfKey()[64];
  // Group 1 starts at offset 512, so the key's colour lands at 512 + 3p, where p is its light
  // position.
  EXPECT_EQ(rig.Memory(Block::KeyColors, 512 + 3 * p, 3), (std::vector<uint8_t>{0xAB, 0xCD, 0xEF}));
  const Json::Value stored = rig.ProfileSection()["CustomLightMode"]["LightColorInfo"][1][64];
  EXPECT_EQ(stored["Green"].asInt(), 0xCD);
}

TEST(KeyboardColours, GroupColoursAreScaledByEachKeysBrightness) {
  KeyboardRig rig;
  rig.WriteProfile([](Json::Value& s) {
    Json::Value& group = s["CustomLightMode"]["LightColorInfo"][0];
    // All 126 keys of group 0 get brightness (Alpha) 128.
    for (Json::ArrayIndex k = 0; k < 126; ++k) {
      group[k]["Red"] = 200;
      group[k]["Green"] = 100;
      group[k]["Blue"] = 50;
      group[k]["Alpha"] = 128;
    }
    s["LightInfo"]["CustomGroup"] = 0;
  });
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  EXPECT_EQ(rig.device.WriteGroupColours(), 1);
  const std::size_t p = rig.device.LedOfKey()[10];
  // Sent colours are scaled by Alpha/256, so 200, 100, 50 at 128 become 100, 50, 25.
  EXPECT_EQ(rig.Memory(Block::KeyColors, 3 * p, 3), (std::vector<uint8_t>{100, 50, 25}));
  // The model keeps the unscaled colour together with brightness 128.
  EXPECT_EQ(rig.device.Lighting().GetLedColour(10), (LedColour{200, 100, 50, 128}));
}

// ---- notifications ----

TEST(KeyboardNotifications, KeyPressesOverTheCableDriveTheReactivePreview) {
  KeyboardRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  LightInfoRecord light;
  light.SelectItem = KeyboardEffect::kReactive;
  light.Light = 4;
  light.Blue = 0xFF;
  rig.device.ApplyLight(light);
  // Opening the cable interface's notifications must return 1.
  ASSERT_EQ(rig.device.OpenNotifyInterface(rig.NotifyPath(Attachment::KeyboardWired), 1), 1);

  const uint8_t slot = rig.device.Keys().SlotMap()[64];
  // The bus presses the key by its slot, found through the slot map, not by its key number.
  ASSERT_TRUE(rig.bus.PressKey(slot));
  ASSERT_TRUE(rig.device.WaitForNotifications(1));
  for (int i = 0; i < 3; ++i) rig.device.Pass();
  // After three passes, key 64 shows blue at brightness 45×255/256 = 44, while its neighbour 65
  // stays dark.
  EXPECT_EQ(rig.device.Lighting().GetLedColour(64), (LedColour{0, 0, 0xFF, 45 * 255 / 256}));
  EXPECT_EQ(rig.device.Lighting().GetLedColour(65).brightness, 0);

  ASSERT_TRUE(rig.bus.ReleaseKey(slot));
  ASSERT_TRUE(rig.device.WaitForNotifications(2));
  rig.device.Pass();
  // After the release, the brightness is 40×255/256 = 39.
  EXPECT_EQ(rig.device.Lighting().GetLedColour(64).brightness, 40 * 255 / 256);

  // The receiver's listener does not take key presses.
  rig.device.Deliver(static_cast<uint16_t>(0x0500 | rig.device.Keys().SlotMap()[65]),
                     NotifySource::kReceiver);
  rig.device.Pass();
  EXPECT_EQ(rig.device.Lighting().GetLedColour(65).brightness, 0);
  // The threads are stopped before the rig goes out of scope.
  rig.device.StopThreads();
}

TEST(KeyboardNotifications, ProfileSwitchesAndResyncRequests) {
  KeyboardRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  ASSERT_EQ(rig.device.OpenNotifyInterface(rig.NotifyPath(Attachment::KeyboardWired), 1), 1);

  // The keyboard switches to profile 3 on its own. The notification updates the block's profile
  // byte and the device profile number right away.
  ASSERT_TRUE(rig.bus.SwitchProfile(sim::Product::Keyboard, 3));
  ASSERT_TRUE(rig.device.WaitForNotifications(1));
  EXPECT_EQ(rig.device.BlockImage()[KeyboardBlockByte::kProfile], 3);
  EXPECT_EQ(rig.device.DeviceProfileNumber(), 3);
  const int shown = rig.view.LightListsShown();
  // The panel refresh is posted to the UI thread and runs only when the view runs its pending
  // tasks.
  EXPECT_GE(rig.view.RunPendingTasks(), 1);
  EXPECT_EQ(rig.view.LightListsShown(), shown + 1) << "the panels were refreshed on the UI thread";

  ASSERT_TRUE(rig.bus.Notify(Attachment::KeyboardWired, kNotifyResyncWithProfile));
  ASSERT_TRUE(rig.device.WaitForNotifications(2));
  EXPECT_EQ(rig.device.LastNotification(), kNotifyResyncWithProfile);
  // A resync request starts the kResync timer with 50.
  EXPECT_EQ(rig.view.Timers().back(), (test::RecordingView::TimerStart{ItemTimer::kResync, 50}));
  // The first re-read after the request reselects the profile and resets the last notification to
  // 0, so the second re-read does not reselect.
  rig.device.ReadConfigFromDevice();
  EXPECT_EQ(rig.view.ProfileReselections(), 1);
  EXPECT_EQ(rig.device.LastNotification(), 0);
  rig.device.ReadConfigFromDevice();
  EXPECT_EQ(rig.view.ProfileReselections(), 1) << "a plain re-read keeps the profile";
  rig.device.StopThreads();
}

// ---- keys and macros ----

TEST(KeyboardMacros, AWholeProfileWritesTheBlockTheMacrosInOrderOfUseAndTheKeyTable) {
  KeyboardRig rig;
  rig.AttachWired();
  // Macro 0 gets two events and macro 1 gets three.
  rig.MakeMacros({2, 3});
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  // param1 names the macro: key 64 uses macro 1, key 65 uses macro 0, and key 66 names macro 2,
  // which does not exist.
  ASSERT_TRUE(rig.device.StoreKeyAssignment(64, {0x70, 1, 0}).accepted);
  ASSERT_TRUE(rig.device.StoreKeyAssignment(65, {0x71, 0, 3}).accepted);
  ASSERT_TRUE(rig.device.StoreKeyAssignment(66, {0x70, 2, 0}).accepted);  // no macro 2
  rig.bus.ClearFrameLog();

  const ProfileApplyResult result = rig.device.ApplyWholeProfile(1920, 1080);
  // Result 1, no message, and -1 meaning no overflow.
  EXPECT_EQ(result, (ProfileApplyResult{1, "", -1}));

  const std::vector<uint8_t> codes = rig.SentCodes();
  const auto at = [&](uint8_t code) {
    return std::find(codes.begin(), codes.end(), code) - codes.begin();
  };
  // at() returns codes.size() for a missing code, so these checks prove the config block, the
  // macros and the key table were all sent, in that order.
  EXPECT_LT(at(CommandCode::WriteConfig), at(CommandCode::WriteMacroBlock));
  EXPECT_LT(at(CommandCode::WriteMacroBlock), at(CommandCode::WriteKeyTable));
  EXPECT_LT(at(CommandCode::WriteKeyTable), static_cast<std::ptrdiff_t>(codes.size()));

  const std::vector<uint8_t> table = rig.Memory(Block::KeyTable);
  const std::vector<uint8_t>& slotOf = rig.device.Keys().SlotMap();
  // Macros are renumbered by order of use: key 64's macro 1 becomes 0 and key 65's macro 0 becomes
  // 1. Key 66 falls back to its default both in the table and in the model.
  EXPECT_EQ(SlotBytes(table, slotOf[64]), (std::array<uint8_t, 3>{0x70, 0, 0}));
  EXPECT_EQ(SlotBytes(table, slotOf[65]), (std::array<uint8_t, 3>{0x71, 1, 3}));
  EXPECT_EQ(SlotBytes(table, slotOf[66]), Bytes(KeyboardKeyDefaults[66]));
  EXPECT_EQ(rig.device.KeyList()[66].current, KeyboardKeyDefaults[66]) << "the model follows";

  // The macro area: macro 1 (3 events) first, then macro 0 (2 events).
  const std::vector<uint8_t> area = rig.Memory(Block::MacroArea, 0, 16 + 4 + 4 + 12 + 8);
  // The area starts with the header bytes 0xAA, 0x55. Byte 2 holds 48 = 16 + 12 + 4 × 5 event
  // bytes and byte 4 holds the count of 2 macros. The two macros' offsets sit at bytes 16 and 18.
  EXPECT_EQ(area[0], 0xAA);
  EXPECT_EQ(area[1], 0x55);
  EXPECT_EQ(area[2], 16 + 12 + 4 * 5);
  EXPECT_EQ(area[4], 2);
  const std::size_t first = area[16];
  const std::size_t second = area[18];
  // Each macro starts with its event count, and its first event's key byte sits 4 + 3 bytes in.
  EXPECT_EQ(area[first], 3);
  EXPECT_EQ(area[first + 4 + 3], 0x05) << "macro 1's key";
  EXPECT_EQ(area[second], 2);
  EXPECT_EQ(area[second + 4 + 3], 0x04) << "macro 0's key";
}

TEST(KeyboardMacros, MacrosThatDoNotFitStopTheOrderWithTheOverflow) {
  KeyboardRig rig;
  rig.AttachWired();
  // One macro of 1100 events, which key 64 uses.
  rig.MakeMacros({1100});
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  ASSERT_TRUE(rig.device.StoreKeyAssignment(64, {0x70, 0, 0}).accepted);
  rig.bus.ClearFrameLog();
  // 16 + 6 + 4400 = 4422 bytes against 32 x 128 = 4096.
  const ProfileApplyResult result = rig.device.ApplyWholeProfile(1920, 1080);
  // Overflow is (4422 − 4096) / 4 + 1 = 81 + 1 = 82 with integer division, reported with
  // message_text_16 and result 0.
  EXPECT_EQ(result, (ProfileApplyResult{0, "message_text_16", (4422 - 4096) / 4 + 1}));
  // Neither the macros nor the key table are sent once the macros do not fit.
  EXPECT_EQ(rig.CountSent(CommandCode::WriteMacroBlock), 0);
  EXPECT_EQ(rig.CountSent(CommandCode::WriteKeyTable), 0);
}

TEST(KeyboardMacros, FactorySettingsReachTheProfileAndTheKeyboard) {
  KeyboardRig rig;
  rig.AttachWired();
  rig.WriteProfile([](Json::Value& s) {
    s["KeyList"][64]["Assignment"] = 0x200005;  // A sends B
    s["SystemStages"]["WinFlag"] = 1;
  });
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  // The profile's assignment reaches key 64's slot as (0x20, 0, 0x05).
  ASSERT_EQ(rig.device.WriteKeyTableFromProfile(0), 1);
  EXPECT_EQ(SlotBytes(rig.Memory(Block::KeyTable), rig.device.Keys().SlotMap()[64]),
            (std::array<uint8_t, 3>{0x20, 0, 0x05}));

  rig.bus.ClearFrameLog();
  // Restoring puts the default back in key 64's slot and WinFlag 0 in both the keyboard and the
  // profile.
  EXPECT_EQ(rig.device.RestoreFactorySettings(1920, 1080).result, 1);
  EXPECT_EQ(SlotBytes(rig.Memory(Block::KeyTable), rig.device.Keys().SlotMap()[64]),
            Bytes(KeyboardKeyDefaults[64]));
  EXPECT_EQ(rig.Memory(Block::Config, KeyboardBlockByte::kWinFlag, 1), std::vector<uint8_t>{0});
  EXPECT_EQ(rig.ProfileSection()["SystemStages"]["WinFlag"].asInt(), 0);
  const std::vector<uint8_t> codes = rig.SentCodes();
  // Here the key table goes out before the config block, the reverse of ApplyWholeProfile's order.
  EXPECT_LT(std::find(codes.begin(), codes.end(), CommandCode::WriteKeyTable),
            std::find(codes.begin(), codes.end(), CommandCode::WriteConfig));
}

}  // namespace
}  // namespace skarvel

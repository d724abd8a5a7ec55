// The mouse object against the virtual mouse: reading it back, the key table with its macros,
// the macro and recoil areas, the profile block, the link checks and faults, the order of a
// whole profile, and the mouse's notifications. Asserted on the mouse's memory and the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "MouseRig.h"
#include "devices/EventBlock.h"
#include "platform/DataPaths.h"
#include "shoot/ShootPatterns.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Block;
using sim::Product;
using test::kScreenH;
using test::kScreenW;
using test::MouseRig;

constexpr std::size_t kSlotsOfMouse = 16;

// Copies the three bytes of one key table slot; slot n starts at byte 3 × n, so slot 5 is bytes 15
// to 17. There is no bounds check, so the table must hold at least 3 × slot + 3 bytes.
std::vector<uint8_t> Slot(const std::vector<uint8_t>& table, std::size_t slot) {
  return {table[3 * slot], table[3 * slot + 1], table[3 * slot + 2]};
}
// Puts an assignment in the same type, param1, param2 order that a key table slot uses, so
// Slot(...) == Bytes(...) compares a slot with an assignment byte for byte.
std::vector<uint8_t> Bytes(const KeyAssignment& a) {
  return {a.type, a.param1, a.param2};
}

// Consecutive repeats folded into one: the order of commands, whatever their chunk counts.
std::vector<uint8_t> Folded(const std::vector<uint8_t>& codes) {
  // For example, the frame codes {0x01, 0x06, 0x06, 0x02} fold to {0x01, 0x06, 0x02}. Repeats that
  // are not next to each other stay, so {1, 2, 1} is unchanged, and an empty log gives an empty
  // result.
  std::vector<uint8_t> folded;
  for (uint8_t c : codes) {
    if (folded.empty() || folded.back() != c) folded.push_back(c);
  }
  return folded;
}

// Stores the record and then applies the profile to the model. The tests call this before writing
// the block or stepping the preview, so that what those steps read carries the new record.
void SetProfileLight(CTarvelMouseDevice& device, const LightInfoRecord& light) {
  device.SetLightInfo(light);
  device.ApplyProfileToModel();
}

// ---- reading the mouse back ----

TEST(MouseRead, ReadAllFindsTheButtonsLoadsTheProfileAndShowsIt) {
  // The rig's default data folder is the project's, so the factory profile comes from its
  // mouse.Json.
  MouseRig rig;
  rig.AttachWired();
  // A result of 1 means the whole read succeeded; everything checked below depends on it.
  EXPECT_EQ(rig.device.ReadAllFromDevice(), 1);

  // The virtual mouse keeps its buttons in an order of its own.
  EXPECT_EQ(rig.device.Keys().SlotMap(),
            (std::vector<uint8_t>{1, 3, 0, 5, 4, 8, 9, 7, 12, 14, 11}));
  // The scale read from the device information; its third field, 55, is the slider maximum used
  // just below.
  EXPECT_EQ(rig.device.Scale(), (SensitivityScale{0x3325, 100, 55, 200}));
  // Each of the five stages gets the same ranges: slider 0 to 55, and an edit field 100 times
  // that, 0 to 5500.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rig.view.Range("DPI_slider_" + std::to_string(i)), std::make_pair(0, 55));
    EXPECT_EQ(rig.view.Range("DPI_edit_" + std::to_string(i)), std::make_pair(0, 5500));
  }
  // The profile file was made from the factory profile and its stages are on the page.
  ASSERT_TRUE(std::filesystem::exists(rig.ProfilePath()));
  // Eleven keys, one for each entry in the slot map above.
  EXPECT_EQ(rig.device.KeyList().size(), 11u);
  // Stage 2 stores 14. On this coarse scale, slider position n below 48 shows 200 + 100 n, so 14
  // shows 1600. Stage 4 stores 48, which shows 5000.
  EXPECT_EQ(rig.view.Value("DPI_slider_2"), 14);
  EXPECT_EQ(rig.view.Text("DPI_edit_2"), "1600");
  EXPECT_EQ(rig.view.Text("DPI_edit_4"), "5000");
  // Stage 3's colour 255, 255, 0 is shown as 0xFFFFFF00: a full alpha byte followed by red, green
  // and blue.
  EXPECT_EQ(rig.view.Colour("DPI_color_option_3"), 0xFFFFFF00u);
  // The factory block's active stage is 1, and report rate 0 selects the first polling option.
  EXPECT_TRUE(rig.view.Selected("DPI_select_check_1"));
  EXPECT_TRUE(rig.view.Selected("polling_rate_option_0"));
  EXPECT_EQ(rig.view.Value("scroll_speed_slider"), 3);
  // The mouse model's mode list has ten effects.
  EXPECT_EQ(rig.device.ModeCodes().size(), 10u);
  EXPECT_GE(rig.view.LightListsShown(), 1);
  EXPECT_TRUE(rig.device.LightingThreadRunning());

  // The light lists are the model's: another model index gives another mode list.
  rig.device.SelectModelIndex(kLightModelKeyboard);
  rig.device.LoadLightPresets();
  EXPECT_EQ(rig.device.ModeCodes().size(), 31u);
}

// The slot map is rebuilt by scanning the table from slot 0 for each button's factory bytes. Here
// slot 1, the left button's usual slot, gets an unrelated entry, and the left default is placed in
// slots 2 and 5.
TEST(MouseRead, TheFirstSlotHoldingAButtonsFactoryAssignmentIsItsSlot) {
  MouseRig rig;
  rig.AttachWired();
  std::vector<uint8_t> table = rig.Memory(Block::KeyTable);
  const std::vector<uint8_t> left = Bytes(MouseButtonDefaults[0]);
  // An assignment that matches no button's factory bytes in this test, so slot 1 no longer
  // identifies any button.
  const std::vector<uint8_t> spare = {0x20, 0, 0x04};
  std::copy(spare.begin(), spare.end(), table.begin() + 3 * 1);  // the left button's own slot
  std::copy(left.begin(), left.end(), table.begin() + 3 * 2);
  std::copy(left.begin(), left.end(), table.begin() + 3 * 5);  // the forward button's slot
  // Written straight into the virtual mouse's memory, bypassing the device object, so that only
  // the next read can notice it.
  ASSERT_TRUE(rig.bus.WriteMemory(Product::Mouse, Block::KeyTable, 0, table));

  // The scan finds the left default at slot 2 before slot 5. The forward button's own slot 5 now
  // holds the left default, so the forward button gets no slot at all.
  EXPECT_EQ(rig.device.ReadDeviceState(), 1);
  EXPECT_EQ(rig.device.Keys().SlotMap()[0], 2);
  EXPECT_EQ(rig.device.Keys().SlotMap()[3], kNoSlotMouse) << "forward's default is gone";
}

TEST(MouseRead, NoUsableLinkReadsNothing) {
  MouseRig rig;
  // With nothing attached, the read fails and the key table stays unknown.
  EXPECT_EQ(rig.device.ReadDeviceState(), 0);
  EXPECT_FALSE(rig.device.Keys().Known());

  rig.AttachReceiver();
  // The receiver answers, but the mouse behind it is made unreachable.
  rig.bus.SetDeviceReachable(Attachment::MouseReceiver, false);
  // Clearing the log first makes SentCodes hold only the frames of the read below.
  rig.bus.ClearFrameLog();
  EXPECT_EQ(rig.device.ReadDeviceState(), 0);
  // The link query, 0xAA, is the only frame sent; no memory block is requested once the link check
  // fails.
  EXPECT_EQ(rig.SentCodes(), (std::vector<uint8_t>{0xAA})) << "only the link was asked";
}

// ---- key table and macros ----

class MouseKeys : public ::testing::Test {
 protected:
  // Every test here needs the slot map and the key list from a full read before it assigns or
  // writes keys.
  void SetUp() override {
    rig_.AttachWired();
    ASSERT_EQ(rig_.device.ReadAllFromDevice(), 1);
  }
  // Assigns logical button `button`, stored in the profile.
  void Assign(int button, KeyAssignment a) {
    // This only stores the assignment in the profile; nothing reaches the mouse until a key table
    // write.
    ASSERT_TRUE(rig_.device.StoreKeyAssignment(button, a).accepted);
  }
  // Reads the mouse's memory at the button's slot, using the slot map learned in SetUp.
  std::vector<uint8_t> SlotOfButton(int button) const {
    return Slot(rig_.Memory(Block::KeyTable), rig_.device.Keys().SlotMap()[button]);
  }

  MouseRig rig_;
};

// The macro area holds only the macros that keys use, in the order of the keys. A key's param1 on
// the mouse is the macro's place in that area, not its list index.
TEST_F(MouseKeys, MacrosAreNumberedByTheirPlaceInTheMacroAreaInKeyOrder) {
  // Six macros with 1 to 6 events, so macro 5 has 6 events and macro 2 has 3, matching the
  // MacroEvents calls below.
  rig_.MakeMacros({1, 2, 3, 4, 5, 6});
  Assign(3, {0x70, 5, 1});
  Assign(4, {0x71, 2, 0});
  Assign(7, {0x70, 5, 3});  // macro 5 again: the same place

  // Button 3 plays macro 5 first, then button 4 plays macro 2, and button 7's repeat of macro 5 is
  // dropped: {5, 2}.
  const std::vector<int> used = rig_.device.UsedMacros();
  EXPECT_EQ(used, (std::vector<int>{5, 2}));
  // 0 means the macros were written without fault.
  EXPECT_EQ(rig_.device.WriteMacros(used), 0);
  EXPECT_EQ(rig_.device.WriteKeyTableFromProfile(0), 1);

  // Macro 5 is at place 0 and macro 2 at place 1. The param2 values, 1, 0 and 3, pass through
  // unchanged.
  EXPECT_EQ(SlotOfButton(3), (std::vector<uint8_t>{0x70, 0, 1}));
  EXPECT_EQ(SlotOfButton(4), (std::vector<uint8_t>{0x71, 1, 0}));
  EXPECT_EQ(SlotOfButton(7), (std::vector<uint8_t>{0x70, 0, 3}));
  // An untouched button keeps its factory bytes.
  EXPECT_EQ(SlotOfButton(0), Bytes(MouseButtonDefaults[0]));
  // The profile keeps the macros' list indices.
  EXPECT_EQ(rig_.device.KeyList()[4].current, (KeyAssignment{0x71, 2, 0}));

  const std::vector<std::vector<MacroEvent>> entries = {test::MacroEvents(5, 6),
                                                        test::MacroEvents(2, 3)};
  // The expected area is built from the same entries in the same order, so the header, offsets and
  // events must all match.
  const std::vector<uint8_t> block = BuildEventBlock(entries);
  EXPECT_EQ(rig_.Memory(Block::MacroArea, 0, block.size()), block);
  // The first offset's low byte is 20: a 16-byte header plus two 2-byte offsets.
  EXPECT_EQ(block[16], 20) << "macro 5 comes first, right after the offsets";
}

// Seven macros have list indices 0 to 6, so an assignment to macro 7 plays nothing that exists.
TEST_F(MouseKeys, AKeyPlayingAMacroTheListDoesNotHaveGetsItsDefaultBack) {
  rig_.MakeMacros({1, 1, 1, 1, 1, 1, 1});
  Assign(3, {0x70, 7, 0});  // 7 macros: indices 0 to 6
  // The invalid macro is not counted as used, so it takes no room in the macro area.
  EXPECT_TRUE(rig_.device.UsedMacros().empty());
  EXPECT_EQ(rig_.device.WriteKeyTableFromProfile(0), 1);
  EXPECT_EQ(SlotOfButton(3), Bytes(MouseButtonDefaults[3]));
  // The profile is corrected as well as the mouse's table.
  EXPECT_EQ(rig_.device.KeyList()[3].current, MouseButtonDefaults[3]);
}

// Deleting macro 2 leaves indices 0 and 1. Key 3's macro 1 survives, while key 4's macro 2, with
// type 0x71, no longer exists.
TEST_F(MouseKeys, RepairGivesKeysOfDeletedMacrosTheirDefaults) {
  rig_.MakeMacros({1, 1, 1});
  Assign(3, {0x70, 1, 0});
  Assign(4, {0x71, 2, 0});
  // A separate library on the same folder edits the macro list file behind the device's back.
  MacroLibrary library;
  library.SetFolder(rig_.Folder());
  library.LoadList();
  ASSERT_TRUE(library.DeleteMacro(2));  // two macros left: index 2 is gone

  rig_.device.RepairMacroKeys();
  EXPECT_EQ(rig_.device.KeyList()[3].current, (KeyAssignment{0x70, 1, 0}));
  EXPECT_EQ(rig_.device.KeyList()[4].current, MouseButtonDefaults[4]);
  // The repair also refreshes the key list shown on the page.
  ASSERT_TRUE(rig_.view.ShownKeyList().has_value());
  EXPECT_EQ((*rig_.view.ShownKeyList())[4].current, MouseButtonDefaults[4]);
}

TEST_F(MouseKeys, AMacroListThatCannotBeReadMakesEveryMacroKeyItsDefault) {
  rig_.MakeMacros({2, 2});
  Assign(5, {0x70, 1, 0});
  // Removing macro.config leaves no readable macro list.
  std::filesystem::remove(rig_.Folder() + "macro.config");
  EXPECT_TRUE(rig_.device.UsedMacros().empty());
  rig_.bus.ClearFrameLog();
  // Asked for macro 1 anyway, the write reports no fault (0) but sends no 0x15 frame, the code the
  // macro area travels under, so the mouse's area is left alone.
  EXPECT_EQ(rig_.device.WriteMacros({1}), 0);
  const std::vector<uint8_t> codes = rig_.SentCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x15), 0);
  EXPECT_EQ(rig_.device.WriteKeyTableFromProfile(0), 1);
  // The key that played a macro falls back to its factory assignment on the mouse.
  EXPECT_EQ(SlotOfButton(5), Bytes(MouseButtonDefaults[5]));
}

TEST(MouseMacros, MacrosThatDoNotFitTheMacroAreaAreNotWritten) {
  struct Case {
    int events;
    int result;
  };
  // Two macros with 60 events each take 16 + 2 × (2 + 4) + 2 × 60 × 4 = 508 bytes, which fits in
  // 512. With 61 events each they need 516, so the write returns 2.
  for (const Case c : {Case{60, 0}, Case{61, 2}}) {
    SCOPED_TRACE(c.events);
    MouseRig rig;
    rig.AttachWired();
    // A macro area of 4 x 128 bytes.
    ASSERT_TRUE(rig.bus.WriteMemory(Product::Mouse, Block::DeviceInfo, 6, {4}));
    ASSERT_EQ(rig.device.ReadAllFromDevice(), 1);
    // Both macros get the same event count, and keys 3 and 4 play macros 0 and 1 so that both are
    // used.
    rig.MakeMacros({c.events, c.events});
    ASSERT_TRUE(rig.device.StoreKeyAssignment(3, {0x70, 0, 0}).accepted);
    ASSERT_TRUE(rig.device.StoreKeyAssignment(4, {0x70, 1, 0}).accepted);
    // A snapshot taken before the write, to prove that a refused write leaves no partial area
    // behind.
    const std::vector<uint8_t> before = rig.Memory(Block::MacroArea);
    rig.bus.ClearFrameLog();

    EXPECT_EQ(rig.device.WriteMacros(rig.device.UsedMacros()), c.result);
    const std::vector<uint8_t> after = rig.Memory(Block::MacroArea);
    if (c.result == 0) {
      // Bytes 2 and 3 of the area hold its total size, low byte first.
      EXPECT_EQ(after[2] | after[3] << 8, 508) << "16 + 12 + 480 bytes";
    } else {
      EXPECT_EQ(after, before);
      const auto codes = rig.SentCodes();
      // Too large an area is refused before any macro frame is sent.
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x15), 0);
    }
  }
}

// LoadProfile alone does not read the mouse, so the key table is still unknown when the write
// starts.
TEST(MouseKeyTable, ATableNeverReadFromTheMouseIsReadBeforeItIsWrittenOver) {
  MouseRig rig;
  rig.AttachWired();
  const std::vector<uint8_t> before = rig.Memory(Block::KeyTable);
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  ASSERT_FALSE(rig.device.Keys().Known());
  EXPECT_EQ(rig.device.WriteKeyTableFromProfile(0), 1);
  // The write reads the table first; writing over an unread table could wipe slots that the slot
  // map never found.
  EXPECT_EQ(rig.Memory(Block::KeyTable), before)
      << "the factory key list on the factory table: nothing changes, no slot is wiped";
}

// No mouse is attached: the rule is checked on the loaded profile alone.
TEST(MouseKeyTable, TheLastLeftButtonKeepsItsFunction) {
  MouseRig rig;
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  EXPECT_TRUE(rig.device.IsLastLeftButton(0));
  // Key 0 is the only left button, so it may not be given another function (0).
  EXPECT_EQ(rig.device.AssignKey(0, {0x10, 0x02, 0}), 0);
  // Once key 3 is also a left button, key 0 is free, and key 3 becomes the last one.
  EXPECT_EQ(rig.device.AssignKey(3, kMouseLeftButton), 1);
  EXPECT_FALSE(rig.device.IsLastLeftButton(0));
  EXPECT_EQ(rig.device.AssignKey(0, {0x10, 0x02, 0}), 1);
  EXPECT_TRUE(rig.device.IsLastLeftButton(3));
  // Eleven keys means indices 0 to 10.
  EXPECT_EQ(rig.device.AssignKey(11, kMouseLeftButton), 0) << "no such key";
}

// ---- the profile block ----

TEST(MouseProfileBlockWrite, TheFactoryProfileReachesProfileZeroByteForByte) {
  MouseRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  rig.bus.ClearFrameLog();
  // The last two fields are the screen size, which lands at bytes 60 to 63: 1366 = 0x0556 and 768
  // = 0x0300, low byte first.
  EXPECT_EQ(rig.device.WriteProfileBlock({0, 0, 1, 1366, 768}), 1);
  // Begin, two chunks (56 + 10), end.
  EXPECT_EQ(rig.SentCodes(), (std::vector<uint8_t>{0x01, 0x06, 0x06, 0x02}));

  const std::vector<uint8_t> expected = {
      0,                                              // profile number
      0, 4,    2,    1,    1,    255, 0,   0,         // wave, brightness 4, speed 2, Fx 1, multi
      0, 0,    0,    1,    0,                         // report rate 0, stage 1
      1, 0,    2,    0,    2,    0,   255, 0,   0,    // stages from mouse.Json
      1, 0,    6,    0,    6,    0,   0,   255, 0,    //
      1, 0,    14,   0,    14,   0,   0,   0,   255,  //
      1, 0,    30,   0,    30,   0,   255, 255, 0,    //
      1, 0,    48,   0,    48,   0,   255, 0,   255,  //
      1, 0x56, 0x05, 0x00, 0x03,                      // 1366 x 768
      0, 0,                                           // "Default" calibration
  };
  // Profile 0's block starts at offset 0 of the config memory; profile n's starts at n × 128.
  EXPECT_EQ(rig.Memory(Block::Config, 0, 66), expected);
  EXPECT_EQ(rig.Memory(Block::Config, 66, 5), (std::vector<uint8_t>(5, 0)))
      << "the bytes behind the block are the firmware's";
}

// A program data folder whose mode list gives the mouse's effects device codes 0x40 + index.
class MouseModeCodes : public ::testing::Test {
 protected:
  // The data folder holds a copy of the real mouse.Json plus a default_light.json of its own. Its
  // list at index 1 has ten visible modes with values 0x40 to 0x49.
  MouseModeCodes() {
    const std::filesystem::path data = dir_.path() / "DefaultData";
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/mouse.Json",
                               data / "mouse.Json");
    Json::Value light;
    Json::Value modes(Json::arrayValue);
    for (int i = 0; i < 10; ++i) {
      Json::Value mode;
      mode["LightName"] = "light_mode_" + std::to_string(i);
      mode["visible"] = true;
      mode["value"] = 0x40 + i;
      modes.append(mode);
    }
    light["DefaultLightName"][0] = Json::arrayValue;
    light["DefaultLightName"][1] = modes;
    // 0 is the store's success result; the fixture needs the file on disk before any rig reads it.
    EXPECT_EQ(JsonFileStore().WriteJson((data / "default_light.json").string(), light), 0);
  }
  test::TempDir dir_;
};

TEST_F(MouseModeCodes, EffectsTravelAsDeviceCodesAndComeBackAsIndices) {
  MouseRig rig(dir_.str());
  rig.AttachWired();
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  LightInfoRecord light = rig.device.CurrentLight();
  struct Case {
    uint8_t selectItem;
    uint8_t code;
  };
  // Effect 3 is sent as 0x43 and effect 9 as 0x49. Effect 12 lies beyond the ten modes and is sent
  // as the first code, 0x40.
  for (const Case c : {Case{3, 0x43}, Case{9, 0x49}, Case{12, 0x40}}) {
    light.SelectItem = c.selectItem;
    SetProfileLight(rig.device, light);
    ASSERT_EQ(rig.device.WriteProfileBlock({0, 0, 1, kScreenW, kScreenH}), 1);
    // Byte 1 of profile 0's block carries the effect code.
    EXPECT_EQ(rig.Memory(Block::Config)[1], c.code) << int{c.selectItem};
  }

  // The mouse now reports code 0x45. Reading it back maps the code to its list index, 5, in the
  // light record, the block image and the profile file alike.
  ASSERT_TRUE(rig.bus.WriteMemory(Product::Mouse, Block::Config, 1, {0x45}));
  EXPECT_EQ(rig.device.ReadProfileBlock(), 1);
  EXPECT_EQ(rig.device.CurrentLight().SelectItem, 5);
  EXPECT_EQ(rig.device.BlockImage()[1], 5);
  EXPECT_EQ(rig.ProfileSection()["LightInfo"]["SelectItem"].asInt(), 5);
}

TEST(MouseProfileBlockRead, TheMousesCurrentBlockBecomesTheModelAndTheProfile) {
  MouseRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  // Remembered so that the block can carry the opposite direction in byte 4.
  const uint8_t fxBefore = rig.device.CurrentLight().Fx;
  // The mouse is on profile 2, whose block says: static, brightness 1, speed 3 (stored 1),
  // direction 0, one colour 10/20/30, stage 4 active.
  ASSERT_TRUE(rig.bus.WriteMemory(Product::Mouse, Block::Config, 0, {2}));
  // 71 bytes, with a marker in the last one, to show that the whole block is kept and not only the
  // bytes the model uses.
  std::vector<uint8_t> block(71, 0);
  // The block's own byte 0 is 9 and its byte 9 is 0x77. The image later shows 2 and 0 at those
  // places, so neither is taken from the block as stored.
  const std::vector<uint8_t> head = {9, 3,  1,  1,  static_cast<uint8_t>(1 - fxBefore),
                                     0, 10, 20, 30, 0x77};
  std::copy(head.begin(), head.end(), block.begin());
  block[MouseBlockByte::kActiveStage] = 4;
  block[70] = 0x5A;
  ASSERT_TRUE(rig.bus.WriteMemory(Product::Mouse, Block::Config, 2 * 128, block));
  // Setting the light hold shows that a successful read clears it.
  rig.device.commandChannel().setLightHold(true);

  EXPECT_EQ(rig.device.ReadConfigFromDevice(), 1);
  EXPECT_FALSE(rig.device.commandChannel().lightHold());
  const MouseBlockImage image = rig.device.BlockImage();
  EXPECT_EQ(image[0], 2) << "byte 0 is the profile number";
  EXPECT_EQ(image[9], 0);
  EXPECT_EQ(image[70], 0x5A) << "all 71 bytes are kept";

  const LightInfoRecord light = rig.device.CurrentLight();
  EXPECT_EQ(light.SelectItem, 3);
  EXPECT_EQ(light.Light, 1);
  // A stored speed of 1 reads back as 4 − 1 = 3.
  EXPECT_EQ(light.Speed, 3);
  EXPECT_EQ(light.Fx, fxBefore) << "the direction is not taken from the block";
  EXPECT_EQ(light.Red, 10);
  EXPECT_EQ(light.Blue, 30);
  // The device light follows the read as well, including the profile number taken from config byte
  // 0.
  EXPECT_EQ(rig.device.DeviceLight().profile, 2);
  EXPECT_EQ(rig.device.DeviceLight().SelectItem, 3);

  const Json::Value section = rig.ProfileSection();
  EXPECT_EQ(section["LightInfo"]["Green"].asInt(), 20);
  EXPECT_EQ(section["DPIStages"]["StageActive"].asInt(), 4);
  // The page shows the new active stage and the light record that was read.
  EXPECT_TRUE(rig.view.Selected("DPI_select_check_4"));
  EXPECT_EQ(rig.view.ShownLightRecord(), light);
}

TEST(MouseProfileBlockRead, WithoutAChannelTheModelAndTheProfileFileStayAsTheyAre) {
  MouseRig rig;
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  LightInfoRecord light = rig.device.CurrentLight();
  light.SelectItem = 7;
  SetProfileLight(rig.device, light);
  // Saving first makes the file match the model, so the byte comparison below catches any write
  // made by the failed read.
  ASSERT_EQ(rig.device.SaveProfile(), 1);
  std::string before;
  ASSERT_TRUE(JsonFileStore::ReadFileBytes(rig.ProfilePath(), before));
  const int stageBefore = rig.device.ActiveStage();

  // Without an attached device the read returns 0 and changes neither the model, the active stage,
  // the device light nor the file.
  EXPECT_EQ(rig.device.ReadProfileBlock(), 0);
  EXPECT_EQ(rig.device.CurrentLight(), light);
  EXPECT_EQ(rig.device.ActiveStage(), stageBefore);
  EXPECT_EQ(rig.device.DeviceLight().SelectItem, 7);
  std::string after;
  ASSERT_TRUE(JsonFileStore::ReadFileBytes(rig.ProfilePath(), after));
  EXPECT_EQ(after, before);
}

// ---- link checks and faults ----

TEST(MouseLink, TheReceiverWithItsMouseOffWritesNothing) {
  MouseRig rig;
  rig.AttachReceiver();
  ASSERT_EQ(rig.device.ReadAllFromDevice(), 1);
  rig.MakeMacros({3});
  ASSERT_TRUE(rig.device.StoreKeyAssignment(3, {0x70, 0, 0}).accepted);
  // Unreachable only after the full read, so the key table and slot map are known and only the
  // link fails.
  rig.bus.SetDeviceReachable(Attachment::MouseReceiver, false);
  // Snapshots of all four memory areas, compared after every write has been tried.
  const std::vector<uint8_t> config = rig.Memory(Block::Config);
  const std::vector<uint8_t> keys = rig.Memory(Block::KeyTable);
  const std::vector<uint8_t> macros = rig.Memory(Block::MacroArea);
  const std::vector<uint8_t> recoil = rig.Memory(Block::RecoilArea);
  rig.bus.ClearFrameLog();

  EXPECT_EQ(rig.device.WriteProfileBlock({0, 0, 1, kScreenW, kScreenH}), 0);
  EXPECT_EQ(rig.device.WriteKeyTableFromProfile(0), 0);
  EXPECT_EQ(rig.device.WriteMacros(rig.device.UsedMacros()), 0);
  EXPECT_EQ(rig.device.WriteShootPatterns(), 0);
  const ProfileApplyResult whole = rig.device.ApplyWholeProfile(kScreenW, kScreenH);
  EXPECT_EQ(whole.result, 0);
  // A failed link gives result 0 with no message key.
  EXPECT_EQ(whole.messageKey, "");
  // The stage change is accepted and stored in the profile, but it is not sent to the mouse.
  const SettingResult stage = rig.device.ChangeStageValue(1, 20, kScreenW, kScreenH);
  EXPECT_EQ(stage, (SettingResult{true, 1, 0})) << "stored, not sent";
  EXPECT_EQ(rig.ProfileSection()["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 20);

  const std::vector<uint8_t> codes = rig.SentCodes();
  EXPECT_FALSE(codes.empty());
  // Every write checked the link first and stopped there.
  EXPECT_TRUE(std::all_of(codes.begin(), codes.end(), [](uint8_t c) { return c == 0xAA; }))
      << "only link queries went out";
  EXPECT_EQ(rig.Memory(Block::Config), config);
  EXPECT_EQ(rig.Memory(Block::KeyTable), keys);
  EXPECT_EQ(rig.Memory(Block::MacroArea), macros);
  EXPECT_EQ(rig.Memory(Block::RecoilArea), recoil);
}

// The mouse is pulled at the frame that carries the block. Three writes report 0, while the macro
// write reports −1, because a macro write result of 0 means success.
TEST(MouseLink, AMousePulledDuringAWriteReportsTheWriteAsFailed) {
  struct Case {
    const char* name;
    uint32_t frame;  // the first frame carrying the block
    int failed;
    std::function<int(CTarvelMouseDevice&)> write;
  };
  const Case cases[] = {
      {"profile block", 2, 0,
       [](CTarvelMouseDevice& d) {
         return d.WriteProfileBlock({0, 0, 1, kScreenW, kScreenH});
       }},
      {"key table", 3, 0, [](CTarvelMouseDevice& d) { return d.WriteKeyTableFromProfile(0); }},
      {"macros", 3, -1, [](CTarvelMouseDevice& d) { return d.WriteMacros(d.UsedMacros()); }},
      {"recoil patterns", 2, 0, [](CTarvelMouseDevice& d) { return d.WriteShootPatterns(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseRig rig;
    rig.AttachWired();
    ASSERT_EQ(rig.device.ReadAllFromDevice(), 1);
    // One used macro, so the macro write has something to send.
    rig.MakeMacros({4});
    ASSERT_TRUE(rig.device.StoreKeyAssignment(3, {0x70, 0, 0}).accepted);
    sim::Fault pull;
    pull.kind = sim::Fault::Kind::PullDevice;
    pull.frame = c.frame;
    rig.bus.InjectFault(Attachment::MouseWired, pull);

    EXPECT_EQ(c.write(rig.device), c.failed);
    // The fault leaves the mouse unplugged for whatever follows.
    EXPECT_FALSE(rig.bus.IsPlugged(Attachment::MouseWired));
    // Everything after it fails at once and says so.
    EXPECT_EQ(rig.device.ApplyWholeProfile(kScreenW, kScreenH).result, 0);
  }
}

// ---- recoil patterns ----

TEST(MouseRecoil, TheFourUserPatternsReachTheRecoilArea) {
  // One saved bullet makes gun 2's pattern a user file; the other guns' user patterns are created
  // from the factory copies.
  MouseRig rig;
  rig.AttachWired();
  // Gun 2's pattern is the user's own; the others come from the factory copies.
  std::filesystem::create_directories(rig.Folder());
  ShootPatternFiles files;
  files.SetUserFolder(rig.Folder());
  files.SetFactoryFolder(FactoryDataFolder());
  files.InitPatterns();
  files.SelectGun(2);
  files.SelectBullet(0);
  // 0 is the save's success result.
  ASSERT_EQ(files.SaveBullet(Bullet{33, 44, 77, true, false}), 0);

  // 1 means all four patterns were written.
  EXPECT_EQ(rig.device.WriteShootPatterns(), 1);

  std::vector<std::vector<MacroEvent>> patterns;
  for (int gun = 0; gun < 4; ++gun) {
    patterns.push_back(
        EventsFromDocument(JsonFileStore().ReadJson(files.UserPatternPath(gun)), 100000));
    // Each pattern has 180 events, four bytes each: 720 bytes per gun.
    ASSERT_EQ(patterns.back().size(), 180u);
  }
  const std::vector<uint8_t> area = rig.Memory(Block::RecoilArea);
  // 16-byte header, plus per gun a 2-byte offset and a 4-byte entry head, plus the events: 16 + 24
  // + 2880 = 2920 bytes.
  const std::size_t total = 16 + 6 * 4 + 4 * 720;
  ASSERT_GE(area.size(), total);
  // Header: 0xAA, 0x55, the total size low byte first (2920 = 0x0B68), then the entry count, 4.
  EXPECT_EQ((std::vector<uint8_t>(area.begin(), area.begin() + 8)),
            (std::vector<uint8_t>{0xAA, 0x55, total & 0xFF, total >> 8, 4, 0, 0, 0}));
  // Offsets of the four entries, each 4 + 720 bytes long.
  for (std::size_t gun = 0; gun < 4; ++gun) {
    // Entries start after the header and the four offsets, at 24, and each is 724 bytes long, so
    // gun 2's starts at 24 + 1448 = 1472.
    const std::size_t offset = 24 + gun * 724;
    EXPECT_EQ(area[16 + 2 * gun] | area[17 + 2 * gun] << 8, static_cast<int>(offset));
    // An entry's first two bytes hold its event count.
    EXPECT_EQ(area[offset] | area[offset + 1] << 8, 180);
  }
  // Bullet 0 of gun 2: event 2 is the horizontal move of 33 to the left (a "down").
  const std::size_t gun2Event2 = 24 + 2 * 724 + 4 + 2 * 4;
  const MacroEventBytes move = EncodeEvent(patterns[2][2]);
  EXPECT_EQ(move[3], 33);
  EXPECT_EQ(std::vector<uint8_t>(area.begin() + gun2Event2, area.begin() + gun2Event2 + 4),
            std::vector<uint8_t>(move.begin(), move.end()));
  // The recoil area uses the same layout as the macro area, so the generic builder reproduces it
  // exactly.
  EXPECT_EQ((std::vector<uint8_t>(area.begin(), area.begin() + total)), BuildEventBlock(patterns));
}

// ---- whole profiles ----

TEST(MouseWholeProfile, WritesBlockMacrosAndKeysInOrderAndStopsWhenMacrosDoNotFit) {
  struct Case {
    const char* name;
    int events;         // of the one macro a key plays
    bool refuseMacros;  // the mouse refuses the macro area
    std::vector<uint8_t> order;
    ProfileApplyResult result;
  };
  // Block (begin, chunks, end), device information read (0x03), macro area (0x15), device
  // information again, then the key table (0x09).
  const std::vector<uint8_t> all = {0x01, 0x06, 0x02, 0x03, 0x01, 0x15,
                                    0x02, 0x03, 0x01, 0x09, 0x02};
  const Case cases[] = {
      {"everything", 5, false, all, {1, "", -1}},
      {"macros refused", 5, true, all, {0, "message_text_7", -1}},
      // 16 + 6 + 1200 = 1222 bytes, 198 more than 8 x 128: 198 / 4 + 1.
      {"macros too big", 300, false, {0x01, 0x06, 0x02, 0x03}, {0, "message_text_16", 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseRig rig;
    rig.AttachWired();
    // A macro area of 8 × 128 = 1024 bytes.
    ASSERT_TRUE(rig.bus.WriteMemory(Product::Mouse, Block::DeviceInfo, 6, {8}));
    ASSERT_EQ(rig.device.ReadAllFromDevice(), 1);
    rig.MakeMacros({c.events});
    // Key 4 plays macro 0, so a whole profile must write the macro area.
    ASSERT_TRUE(rig.device.StoreKeyAssignment(4, {0x70, 0, 0}).accepted);
    rig.bus.ClearFrameLog();
    if (c.refuseMacros) {
      sim::Fault refuse;
      // The default fault kind; frame 7 is the first frame of the macro area.
      refuse.frame = 7;  // begin, 2 x config, end, device info, begin: then the macro area
      rig.bus.InjectFault(Attachment::MouseWired, refuse);
    }
    // A refused area still lets the keys be written, but the result is 0 with message 7. An area
    // too big stops right after the device information read, and the third field reports 50.
    EXPECT_EQ(rig.device.ApplyWholeProfile(kScreenW, kScreenH), c.result);
    EXPECT_EQ(Folded(rig.SentCodes()), c.order);
    const std::vector<uint8_t> config = rig.Memory(Block::Config);
    // The screen size reaches bytes 60 to 63 in every case, since the block is written first.
    EXPECT_EQ(config[60] | config[61] << 8, kScreenW);
    EXPECT_EQ(config[62] | config[63] << 8, kScreenH);
  }
}

TEST(MouseWholeProfile, FactorySettingsReplaceTheProfileAndReachTheMouse) {
  MouseRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadAllFromDevice(), 1);
  // The report rate and a key are changed and sent, so the restore must undo both on the mouse.
  ASSERT_TRUE(rig.device.ChangeReportRate(3, kScreenW, kScreenH).accepted);
  ASSERT_EQ(rig.device.AssignKey(1, {0x10, 0x04, 0}), 1);
  ASSERT_EQ(rig.device.WriteKeyTableFromProfile(0), 1);
  ASSERT_EQ(rig.Memory(Block::Config)[MouseBlockByte::kReportRate], 3);
  rig.bus.ClearFrameLog();

  EXPECT_EQ(rig.device.RestoreFactorySettings(kScreenW, kScreenH).result, 1);
  // A restore reads the device information, writes the key table, then writes the block; it sends
  // no macro area.
  EXPECT_EQ(Folded(rig.SentCodes()),
            (std::vector<uint8_t>{0x03, 0x01, 0x09, 0x02, 0x01, 0x06, 0x02}));
  // The profile file itself is replaced, not only the mouse's memory.
  EXPECT_EQ(rig.ProfileSection()["ReportStages"]["StageActive"].asInt(), 0);
  EXPECT_EQ(rig.Memory(Block::Config)[MouseBlockByte::kReportRate], 0);
  EXPECT_EQ(Slot(rig.Memory(Block::KeyTable), rig.device.Keys().SlotMap()[1]),
            Bytes(MouseButtonDefaults[1]));
}

TEST(MouseWholeProfile, AnUnreadableFactoryProfileLeavesTheUsersProfileAlone) {
  test::TempDir data;
  // An empty DefaultData folder: no factory profile can be read.
  std::filesystem::create_directories(data.path() / "DefaultData");
  MouseRig rig(data.str());
  std::filesystem::create_directories(rig.Folder());
  // The user's own profile exists, so LoadProfile succeeds.
  std::filesystem::copy_file(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/mouse.Json",
                             rig.ProfilePath());
  ASSERT_EQ(rig.device.LoadProfile(), 1);
  std::string before;
  ASSERT_TRUE(JsonFileStore::ReadFileBytes(rig.ProfilePath(), before));

  EXPECT_EQ(rig.device.LoadFactoryProfile(), 0);
  // A restore without a factory profile fails and keeps the user's file byte for byte.
  EXPECT_EQ(rig.device.RestoreFactorySettings(kScreenW, kScreenH).result, 0);
  std::string after;
  ASSERT_TRUE(JsonFileStore::ReadFileBytes(rig.ProfilePath(), after));
  EXPECT_EQ(after, before);
}

TEST(MouseWholeProfile, WithoutAProfileToLoadNothingReachesTheMouse) {
  MouseRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadDeviceState(), 1);
  // There are macros to write, so an empty result proves that the write was stopped, not skipped
  // for lack of data.
  rig.MakeMacros({3});
  // A name that is no plain file name: no profile can be loaded, and the empty model must not
  // replace the mouse's block, macro area or key table.
  rig.device.SetProfileFileName("../escape");
  const std::vector<uint8_t> macros = rig.Memory(Block::MacroArea);
  rig.bus.ClearFrameLog();

  EXPECT_EQ(rig.device.ApplyWholeProfile(kScreenW, kScreenH).result, 0);
  // Not even a link query is sent.
  EXPECT_TRUE(rig.SentCodes().empty());
  EXPECT_EQ(rig.Memory(Block::MacroArea), macros);
}

// ---- notifications ----

TEST(MouseNotifications, TheMousesProfileAndStageButtonsReachTheBlockImageAndThePage) {
  MouseRig rig;
  rig.AttachWired();
  ASSERT_EQ(rig.device.ReadAllFromDevice(), 1);
  // Type code 2 is the one used for the cable; the receiver uses 6.
  ASSERT_EQ(rig.device.OpenNotifyInterface(rig.NotifyPath(Attachment::MouseWired), 2), 1);

  ASSERT_TRUE(rig.bus.Notify(Attachment::MouseWired, 0x1123));
  // Each batch ends with 0x0401, and the test waits for the resync timer before checking, because
  // the notifications are handled outside the test's thread.
  ASSERT_TRUE(rig.bus.Notify(Attachment::MouseWired, 0x0401));  // handled after the first
  ASSERT_TRUE(rig.view.WaitForTimer(ItemTimer::kResync));
  EXPECT_EQ(rig.view.Timers().back(), (test::RecordingView::TimerStart{1002, 50}));
  const MouseBlockImage image = rig.device.BlockImage();
  // 0x1123 leaves profile 3 in byte 0 and stage 2 in byte 12.
  EXPECT_EQ(image[0], 3);
  EXPECT_EQ(image[12], 2);
  EXPECT_EQ(rig.device.DeviceLight().profile, 3);

  // The device only queues the page update; it appears once the pending tasks run.
  EXPECT_GE(rig.view.RunPendingTasks(), 1) << "the page is refreshed on the UI thread";
  EXPECT_TRUE(rig.view.Selected("DPI_select_check_2"));
  EXPECT_FALSE(rig.view.Selected("DPI_select_check_1"));

  // 0x10F5 changes only byte 0, to 5; stage 2 stays in byte 12.
  ASSERT_TRUE(rig.bus.Notify(Attachment::MouseWired, 0x10F5));  // 0x10?X: only the profile
  ASSERT_TRUE(rig.bus.Notify(Attachment::MouseWired, 0x0702));  // another value: ignored
  ASSERT_TRUE(rig.bus.Notify(Attachment::MouseWired, 0x0401));
  // The second wait is for the second start of the resync timer.
  ASSERT_TRUE(rig.view.WaitForTimer(ItemTimer::kResync, 2));
  EXPECT_EQ(rig.device.BlockImage()[0], 5);
  EXPECT_EQ(rig.device.BlockImage()[12], 2);
}

TEST(MouseNotifications, AClickStartsTheReactiveGlowOnlyThroughTheCable) {
  struct Case {
    Attachment attachment;
    uint16_t typeCode;
    uint8_t brightness;
  };
  // The same click gives a red glow through the cable, but brightness 0 through the receiver.
  for (const Case c :
       {Case{Attachment::MouseWired, 2, 254}, Case{Attachment::MouseReceiver, 6, 0}}) {
    MouseRig rig;
    if (c.attachment == Attachment::MouseWired) {
      rig.AttachWired();
    } else {
      rig.AttachReceiver();
    }
    ASSERT_EQ(rig.device.LoadProfile(), 1);
    LightInfoRecord light = rig.device.CurrentLight();
    // Reactive effect, one colour, red 9, brightness 4.
    light.SelectItem = MouseEffect::kReactive;
    light.Light = 4;
    light.MultiColor = 0;
    light.Red = 9;
    SetProfileLight(rig.device, light);
    ASSERT_EQ(rig.device.OpenNotifyInterface(rig.NotifyPath(c.attachment), c.typeCode), 1);

    // 0x0403 is the click; 0x0401 again ends the batch before the wait.
    ASSERT_TRUE(rig.bus.Notify(c.attachment, 0x0403));
    ASSERT_TRUE(rig.bus.Notify(c.attachment, 0x0401));
    ASSERT_TRUE(rig.view.WaitForTimer(ItemTimer::kResync));
    // The test steps the preview itself through the hook TestMouse exposes, instead of waiting for
    // the lighting thread.
    rig.device.StepReactive(light);
    const std::vector<LedColour> leds = rig.device.LedColours();
    // The mouse picture has 15 LEDs, and each gets the same colour.
    ASSERT_EQ(leds.size(), 15u);
    for (const LedColour& led : leds) {
      EXPECT_EQ(led, (LedColour{9, 0, 0, c.brightness})) << c.typeCode;
    }
  }
}

}  // namespace
}  // namespace skarvel

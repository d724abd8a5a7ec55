// skarvelctl's device verbs over virtual devices the test owns: each family once on the happy path,
// asserted on the bytes the device memory received and on the files; the fixed forms' argument
// errors; the JSON shapes; the trace; a device that is not connected; the demo state between runs.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "devices/keyboard/KeyboardKeyDefaults.h"
#include "devices/manager/DeviceSettings.h"
#include "devices/mouse/MouseButtons.h"
#include "platform/DataPaths.h"
#include "sim/DeviceMemory.h"
#include "sim/VirtualBus.h"
#include "support/TempDir.h"

namespace skarvel::cli::test {
namespace {

using sim::Attachment;
using sim::Block;
using sim::Product;

namespace MouseBlock {
// These are byte offsets into the mouse's Config block, as these tests read it back from the
// virtual device memory.
constexpr std::size_t kEffect = 1;
constexpr std::size_t kBrightness = 2;
constexpr std::size_t kSpeed = 3;  // 4 - speed
constexpr std::size_t kRed = 6;
constexpr std::size_t kReportRate = 11;
constexpr std::size_t kActiveStage = 12;
// Stages start at byte 14 and take 9 bytes each. Byte 0 of a stage is its enabled flag, and bytes
// 6 to 8 hold its colour as red, green, blue.
constexpr std::size_t kStage0 = 14;
constexpr std::size_t kStageSize = 9;
constexpr std::size_t kStageDpiX = 2;  // 16 bits within a stage
// The screen width and height are 16-bit words in the same block, filled from the --screen option.
constexpr std::size_t kScreenWidth = 60;
constexpr std::size_t kScreenHeight = 62;
}  // namespace MouseBlock

// The word is little-endian: low byte first. bytes.at throws on a short block, so a test fails
// rather than reading past the end.
uint16_t Word(const std::vector<uint8_t>& bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

// For stage 1, the word is 14 + 1 × 9 + 2 = 25, so bytes 25 and 26 hold the DPI slider value.
uint16_t StageDpiX(const std::vector<uint8_t>& config, std::size_t stage) {
  return Word(config,
              MouseBlock::kStage0 + stage * MouseBlock::kStageSize + MouseBlock::kStageDpiX);
}

class CliDeviceTest : public ::testing::Test {
 protected:
  // Plugging every attachment connects all four kinds of device, wired, before any test body runs.
  CliDeviceTest() { bus_.PlugAll(); }

  CliRun Run(const std::vector<std::string>& args) { return CliOn(bus_, args); }
  // Runs and expects success; the run for further checks.
  CliRun Ok(const std::vector<std::string>& args) {
    CliRun run = Run(args);
    EXPECT_EQ(run.code, 0) << args.at(0) << ' ' << (args.size() > 1 ? args[1] : "") << ": "
                           << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    return run;
  }
  std::vector<uint8_t> Memory(Product product, Block block) const {
    return bus_.ReadMemory(product, block);
  }
  // The current profile file of a kind, as the kind's profile list names it.
  Json::Value CurrentProfile(const std::string& kindName) const {
    const std::string folder = UserDataFolder(kindName);
    const Json::Value list = ParseJson(ReadFile(folder + "ProfileList.ini"));
    const int select = list["profileselect"].asInt();
    const std::string uuid = list["profilelist"][select]["profileUUID"].asString();
    return ParseJson(ReadFile(folder + uuid + ".Json"));
  }

  skarvel::test::ScopedXdgHome home_;
  ScopedDataDir dataDir_;
  sim::VirtualBus bus_;
};

// ---- settings: store and send ----

TEST_F(CliDeviceTest, MouseStageAndReportRateReachTheProfileBlockWithTheScreenSize) {
  // Each run gets the same --screen, because every configuration write carries the screen size
  // (checked at width and height below).
  Ok({"--screen=2560x1440", "mouse", "dpi", "1", "1600"});
  Ok({"--screen=2560x1440", "mouse", "rate", "3"});
  Ok({"--screen=2560x1440", "mouse", "dpi-select", "2"});
  Ok({"--screen=2560x1440", "mouse", "dpi-colour", "2", "0x123456"});

  const auto config = Memory(Product::Mouse, Block::Config);
  // 1600 with the mouse's 100-count steps from 200: slider 14.
  EXPECT_EQ(StageDpiX(config, 1), 14);
  EXPECT_EQ(config[MouseBlock::kReportRate], 3);
  EXPECT_EQ(config[MouseBlock::kActiveStage], 2);
  // Stage 2 starts at 14 + 2 × 9 = 32, so its colour 0x123456 lands in bytes 38, 39 and 40.
  const std::size_t stage2 = MouseBlock::kStage0 + 2 * MouseBlock::kStageSize;
  EXPECT_EQ(config[stage2 + 6], 0x12);
  EXPECT_EQ(config[stage2 + 7], 0x34);
  EXPECT_EQ(config[stage2 + 8], 0x56);
  EXPECT_EQ(Word(config, MouseBlock::kScreenWidth), 2560);
  EXPECT_EQ(Word(config, MouseBlock::kScreenHeight), 1440);

  // The profile file was written first, with the same values.
  const Json::Value profile = CurrentProfile("mouse");
  // The profile stores the slider value (14), not the DPI count.
  EXPECT_EQ(profile["Device"][0]["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 14);
  EXPECT_EQ(profile["Device"][0]["DPIStages"]["StageActive"].asInt(), 2);
}

// After stages 0 to 3 are switched off, stage 4 is the only one enabled. Refusing it exits with 1,
// which is used for refused requests, unlike 2 for malformed lines, and leaves the Config block
// byte for byte unchanged.
TEST_F(CliDeviceTest, SwitchingOffTheLastEnabledStageIsRefusedAndNothingIsSent) {
  for (int stage = 0; stage < 4; ++stage) {
    Ok({"mouse", "dpi-enable", std::to_string(stage), "off"});
  }
  const auto before = Memory(Product::Mouse, Block::Config);
  const CliRun last = Run({"mouse", "dpi-enable", "4", "off"});
  EXPECT_EQ(last.code, 1);
  EXPECT_NE(last.err.find("last enabled stage"), std::string::npos) << last.err;
  EXPECT_EQ(Memory(Product::Mouse, Block::Config), before);
  // Stage 4's enabled flag is still 1 and stage 3's is 0, confirming the earlier runs took effect.
  EXPECT_EQ(before[MouseBlock::kStage0 + 4 * MouseBlock::kStageSize], 1);
  EXPECT_EQ(before[MouseBlock::kStage0 + 3 * MouseBlock::kStageSize], 0);
}

TEST_F(CliDeviceTest, LightingOfEveryKindIsStoredAndSent) {
  Ok({"mouse", "light", "mode=3", "brightness=2", "speed=1", "colour=00ff80"});
  const auto mouse = Memory(Product::Mouse, Block::Config);
  EXPECT_EQ(mouse[MouseBlock::kEffect], 3);  // the factory list's device code of mode 3
  EXPECT_EQ(mouse[MouseBlock::kBrightness], 2);
  // The requested speed=1 is stored as 4 - 1 = 3, as the kSpeed offset's note gives.
  EXPECT_EQ(mouse[MouseBlock::kSpeed], 3);
  EXPECT_EQ(mouse[MouseBlock::kRed], 0x00);
  EXPECT_EQ(mouse[MouseBlock::kRed + 1], 0xFF);
  EXPECT_EQ(mouse[MouseBlock::kRed + 2], 0x80);
  EXPECT_EQ(CurrentProfile("mouse")["Device"][0]["LightInfo"]["SelectItem"].asInt(), 3);

  Ok({"keyboard", "light", "mode=6", "colour=ff0000"});
  const auto keyboard = Memory(Product::Keyboard, Block::Config);
  // The keyboard keeps its effect at byte 1 and red at byte 6, like the mouse. The mousepad's
  // speed at byte 3 uses the same 4 - speed form.
  EXPECT_EQ(keyboard[1], 6);
  EXPECT_EQ(keyboard[6], 0xFF);

  Ok({"mousepad", "light", "mode=3", "speed=1"});
  EXPECT_EQ(Memory(Product::MousePad, Block::Config)[1], 3);
  EXPECT_EQ(Memory(Product::MousePad, Block::Config)[3], 3);

  Ok({"headset", "light", "mode=2", "brightness=1"});
  EXPECT_EQ(Memory(Product::Headset, Block::Config)[1], 2);
  EXPECT_EQ(Memory(Product::Headset, Block::Config)[2], 1);

  // A mode the device does not have is the line's fault: nothing is stored or sent.
  const CliRun bad = Run({"mousepad", "light", "mode=200"});
  // Exit code 2 marks an argument error. The mousepad's effect byte still holds the earlier mode
  // 3.
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(Memory(Product::MousePad, Block::Config)[1], 3);
}

TEST_F(CliDeviceTest, KeyboardOptionsAndReportRateAreSentAndRepeatIsOnlyStored) {
  Ok({"keyboard", "option", "winlock", "on"});
  Ok({"keyboard", "option", "6key", "on"});
  Ok({"keyboard", "rate", "2"});
  const auto block = Memory(Product::Keyboard, Block::Config);
  // In the keyboard Config block, bytes 19 to 22 hold the w, 6-key and Windows-lock flags, then
  // the report rate.
  EXPECT_EQ(block[21], 1);  // WinFlag
  EXPECT_EQ(block[20], 1);  // Key6Flag
  EXPECT_EQ(block[19], 0);  // WFlag
  EXPECT_EQ(block[22], 2);  // PollingRate

  // Only frames logged after this point belong to the repeat verb.
  const auto frames = bus_.FrameLog().size();
  const CliRun repeat = Ok({"keyboard", "repeat", "delay", "3"});
  EXPECT_NE(repeat.out.find("(stored)"), std::string::npos);
  const Json::Value stages = CurrentProfile("keyboard")["Device"][0]["SystemStages"];
  EXPECT_EQ(stages["RepeatDelay"].asInt(), 3);
  EXPECT_EQ(stages["WinFlag"].asInt(), 1);
  // Storing reads the keyboard back first but writes no configuration.
  const auto log = bus_.FrameLog();
  for (std::size_t i = frames; i < log.size(); ++i) {
    const auto& frame = log[i];
    // A frame to the device with 0x06 in byte 3 is treated as a WriteConfig. Reads of the keyboard
    // are allowed here, but a configuration write is not.
    if (frame.direction == sim::Direction::ToDevice && frame.bytes.size() > 3) {
      EXPECT_NE(frame.bytes[3], 0x06) << "WriteConfig sent by a store-only verb";
    }
  }
}

// Every row of the settings table the window shares: set through its words, read back by 'read'.
TEST_F(CliDeviceTest, EverySharedSettingReadsBackWhatItsVerbSet) {
  // For each shared setting, a value different from the current one is chosen, set through the
  // CLI, and read back through 'read --json'. A switch is flipped. A number goes to its maximum,
  // or to 0 if it is already there. For example, with a maximum of 3 and a current value of 3, the
  // value written is 0.
  for (const DeviceSetting& setting : DeviceSettings()) {
    const std::string kind = setting.kind == DeviceKind::Mouse ? "mouse" : "keyboard";
    const std::string group = setting.group;
    // Settings in the "option" group appear under "options" in the JSON. Rate is a top-level
    // member, handled in the lambda below.
    const std::string where = group == "option" ? "options" : group;
    const auto shown = [&] {
      const Json::Value all = ParseJson(Ok({"--json", kind, "read"}).out);
      const Json::Value& v = group == "rate" ? all["rate"] : all[where][setting.jsonKey];
      // Switches print as JSON booleans, so they are turned into 0 or 1 for comparison with the
      // written value.
      return v.isBool() ? int{v.asBool()} : v.asInt();
    };
    const int before = shown();
    const int value = setting.type == SettingType::kSwitch ? 1 - before
                      : before == setting.maximum          ? 0
                                                           : setting.maximum;
    std::vector<std::string> args{kind, group};
    // Settings with an empty name take their value right after the group word.
    if (*setting.name != '\0') args.emplace_back(setting.name);
    args.push_back(setting.type == SettingType::kSwitch ? (value != 0 ? "on" : "off")
                                                        : std::to_string(value));
    Ok(args);
    EXPECT_EQ(shown(), value) << kind << ' ' << group << ' ' << setting.name;
  }
}

TEST_F(CliDeviceTest, StatusReportsWhatTheDeviceSays) {
  // The mouse's status report sets the battery (55) and the power state. The link is not taken
  // from the report.
  bus_.SetStatus(Product::Mouse, {55, 2, 0, 1, 0, 0});
  const CliRun run = Ok({"--json", "mouse", "status"});
  const Json::Value status = ParseJson(run.out);
  EXPECT_EQ(status["battery"].asInt(), 55);
  EXPECT_EQ(status["power"].asString(), "on battery");
  // The link is what this side knows: the mouse is on its cable.
  EXPECT_EQ(status["link"].asString(), "wired");
}

TEST_F(CliDeviceTest, FactoryResetPutsTheFactoryProfileIntoTheFileAndTheDevice) {
  // The factory value of stage 0 is captured before any change, so the reset can be compared
  // against it.
  const uint16_t factory = StageDpiX(Memory(Product::Mouse, Block::Config), 0);
  Ok({"mouse", "dpi", "0", "3000"});
  ASSERT_NE(StageDpiX(Memory(Product::Mouse, Block::Config), 0), factory);
  Ok({"mouse", "factory-reset"});
  EXPECT_EQ(StageDpiX(Memory(Product::Mouse, Block::Config), 0), factory);
  EXPECT_EQ(CurrentProfile("mouse")["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(),
            factory);
}

// ---- profiles ----

TEST_F(CliDeviceTest, SelectingAProfileAppliesItToTheDevice) {
  Ok({"mouse", "dpi", "0", "1000"});
  const uint16_t changed = StageDpiX(Memory(Product::Mouse, Block::Config), 0);

  // A new profile is a factory copy; it becomes current and is sent.
  const CliRun add = Ok({"--json", "mouse", "profile", "add"});
  EXPECT_EQ(ParseJson(add.out)["current"]["name"].asString(), "profile2");
  EXPECT_TRUE(ParseJson(add.out)["sent"].asBool());
  EXPECT_NE(StageDpiX(Memory(Product::Mouse, Block::Config), 0), changed);

  // Selecting profile 0 again sends its stored value of 1000 back to the device and records index
  // 0 in the profile list.
  Ok({"mouse", "profile", "select", "0"});
  EXPECT_EQ(StageDpiX(Memory(Product::Mouse, Block::Config), 0), changed);
  const Json::Value list = ParseJson(ReadFile(UserDataFolder("mouse") + "ProfileList.ini"));
  EXPECT_EQ(list["profileselect"].asInt(), 0);

  // With --json, 'profile list' prints one JSON object per line, one line per profile.
  const CliRun listed = Ok({"--json", "mouse", "profile", "list"});
  const auto lines = Lines(listed.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(ParseJson(lines[0])["current"].asBool());
  EXPECT_EQ(ParseJson(lines[1])["name"].asString(), "profile2");

  // Rename, export and import work on the files.
  Ok({"mouse", "profile", "rename", "Game"});
  skarvel::test::TempDir dir;
  const std::string exported = (dir / "game.json").string();
  Ok({"mouse", "profile", "export", exported});
  EXPECT_EQ(ParseJson(ReadFile(exported))["profilename"].asString(), "Game");
  // Importing the exported file adds a third profile; it does not replace the current one.
  Ok({"mouse", "profile", "import", exported});
  const auto names = Lines(Ok({"mouse", "profile", "list"}).out);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_NE(names[2].find("game"), std::string::npos);

  // Selecting a profile that is not there changes nothing.
  EXPECT_EQ(Run({"mouse", "profile", "select", "7"}).code, 1);
  EXPECT_EQ(StageDpiX(Memory(Product::Mouse, Block::Config), 0), changed);
}

// ---- macros, keys and recoil patterns ----

TEST_F(CliDeviceTest, AMacroTheKeysPlayIsWrittenWithTheKeyTable) {
  skarvel::test::TempDir dir;
  const std::string file = (dir / "Fire.mac").string();
  {
    // The file holds two events, press then release of button 4 with type 10, and the delays 120
    // and 30 given as strings.
    std::ofstream(file) << R"({"Events":[{"Action":"down","Button":4,"Type":10,"Delay":"120"},)"
                        << R"({"Action":"up","Button":4,"Type":10,"Delay":"30"}],"Version":64})";
  }
  const CliRun imported = Ok({"--json", "mouse", "macro", "import", file});
  EXPECT_EQ(ParseJson(imported.out)["name"].asString(), "Fire");
  const CliRun shown = Ok({"--json", "mouse", "macro", "show", "0"});
  EXPECT_EQ(ParseJson(shown.out)["events"].size(), 2u);

  // The forward button (logical 3) plays macro 0; the slot that held its default gets it.
  const auto table = Memory(Product::Mouse, Block::KeyTable);
  // Key table slots are 3 bytes each. The search finds the slot holding the forward button's
  // factory bytes 0x10 0x10 0x00.
  std::size_t slot = 0;
  while (slot * 3 + 2 < table.size() &&
         !(table[slot * 3] == 0x10 && table[slot * 3 + 1] == 0x10 && table[slot * 3 + 2] == 0)) {
    ++slot;
  }
  ASSERT_LT(slot * 3 + 2, table.size());
  // Type 0x70 with params 0 and 1 makes the key play a macro. It is only stored until 'macro
  // write' sends it.
  Ok({"mouse", "key", "3", "0x70", "0", "1"});
  // Stored only: the mouse still has its old table.
  EXPECT_EQ(Memory(Product::Mouse, Block::KeyTable), table);

  Ok({"mouse", "macro", "write"});
  const auto area = Memory(Product::Mouse, Block::MacroArea);
  // The length 30 is a 16-byte header, a 2-byte offset and a 4-byte count, plus 8 bytes of events.
  // The offset 18 points just past the header and offset table. Each event is a 16-bit delay, then
  // the type 0x0A with 0x80 set for a press, then the key.
  const std::vector<uint8_t> expected = {
      0xAA, 0x55, 30,   0, 1,  0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0,  // header: magic, length, count
      18,   0,                                                      // the macro's offset
      2,    0,    0,    0,                                          // two events
      120,  0,    0x8A, 4, 30, 0, 0x0A, 4};                         // down key 4, up key 4
  ASSERT_GE(area.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), area.begin()));
  const auto written = Memory(Product::Mouse, Block::KeyTable);
  EXPECT_EQ(written[slot * 3], 0x70);
  EXPECT_EQ(written[slot * 3 + 1], 0);  // the macro's position in the area
  EXPECT_EQ(written[slot * 3 + 2], 1);

  // Deleting a macro the current keys play needs 'force'; the key then gets its default back.
  const CliRun refused = Run({"mouse", "macro", "delete", "0"});
  // The macro is still assigned to key 3, so deleting it without 'force' is refused with exit 1.
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("force"), std::string::npos);
  Ok({"mouse", "macro", "delete", "0", "force"});
  EXPECT_TRUE(Ok({"mouse", "macro", "list"}).out.empty());
  const Json::Value key3 = CurrentProfile("mouse")["Device"][0]["KeyList"][3];
  // The forced delete puts key 3 back to its default, so no key refers to a removed macro.
  EXPECT_EQ(key3["Assignment"].asInt(), key3["DefaultAssignment"].asInt());
}

TEST_F(CliDeviceTest, StoredOnlySettingsReachTheDeviceWithApply) {
  const auto table = Memory(Product::Mouse, Block::KeyTable);
  const auto frames = bus_.FrameLog().size();
  // The assignment is only stored. Its bytes 0x10 0x02 0x00 are packed into the profile as
  // 0x100200, type in the high byte.
  Ok({"mouse", "key", "4", "0x10", "0x02", "0"});  // the back button clicks right
  Ok({"mouse", "pointer", "speed", "15"});
  Ok({"mouse", "pointer", "scroll-page", "on"});
  const Json::Value system = CurrentProfile("mouse")["Device"][0]["SystemStages"];
  EXPECT_EQ(system["MouseSpeed"].asInt(), 15);
  EXPECT_EQ(system["ScorllPage"].asInt(), 1);
  EXPECT_EQ(CurrentProfile("mouse")["Device"][0]["KeyList"][4]["Assignment"].asInt(), 0x100200);
  // Nothing reaches the key table until 'apply' runs.
  EXPECT_EQ(Memory(Product::Mouse, Block::KeyTable), table);

  const CliRun apply = Ok({"mouse", "apply"});
  EXPECT_NE(apply.out.find("(sent)"), std::string::npos);
  const auto written = Memory(Product::Mouse, Block::KeyTable);
  // The back button's slot (its factory assignment 0x10 0x08 0) now clicks right.
  bool found = false;
  // Because of the remap, the back button's slot is found by its factory bytes in the table
  // captured before any change.
  for (std::size_t slot = 0; slot * 3 + 2 < table.size(); ++slot) {
    if (table[slot * 3] == 0x10 && table[slot * 3 + 1] == 0x08 && table[slot * 3 + 2] == 0) {
      EXPECT_EQ(written[slot * 3 + 1], 0x02);
      found = true;
      break;
    }
  }
  EXPECT_TRUE(found);
  // Apply sends frames, so the log has grown past its earlier size.
  EXPECT_GT(bus_.FrameLog().size(), frames);
}

TEST_F(CliDeviceTest, TheLastLeftButtonKeepsItsFunction) {
  // Remapping key 0 away from a left click is refused with exit 1, so the mouse always has a left
  // button.
  const CliRun run = Run({"mouse", "key", "0", "0x10", "0x02", "0"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("last left button"), std::string::npos) << run.err;
}

TEST_F(CliDeviceTest, ARecoilBulletReachesThePatternFileAndTheRecoilArea) {
  Ok({"mouse", "recoil", "set", "2", "0", "10", "20", "30", "left", "up"});
  const CliRun shown = Ok({"--json", "mouse", "recoil", "show", "2", "0"});
  const Json::Value bullet = ParseJson(shown.out);
  EXPECT_EQ(bullet["dx"].asInt(), 10);
  EXPECT_EQ(bullet["dy"].asInt(), 20);
  EXPECT_EQ(bullet["delay"].asInt(), 30);
  EXPECT_TRUE(bullet["left"].asBool());
  EXPECT_TRUE(bullet["up"].asBool());

  Ok({"mouse", "recoil", "write"});
  const auto area = Memory(Product::Mouse, Block::RecoilArea);
  ASSERT_GE(area.size(), 24u);
  EXPECT_EQ(area[0], 0xAA);
  EXPECT_EQ(area[1], 0x55);
  EXPECT_EQ(Word(area, 4), 4);  // four guns
  // The word at 16 + 2 × gun gives that gun's offset in the area. Its events start 4 bytes later,
  // and bullet 0's two moves are 8 bytes after that.
  const std::size_t gun2 = Word(area, 16 + 2 * 2);
  // Bullet 0's moves: 6b + 2 (left by 10 after 5 ms) and 6b + 3 (up by 20, then 30 ms).
  const std::size_t events = gun2 + 4;
  const std::vector<uint8_t> moves = {5, 0, 0x84, 10, 30, 0, 0x85, 20};
  ASSERT_GE(area.size(), events + 16);
  EXPECT_TRUE(std::equal(moves.begin(), moves.end(), area.begin() + events + 8));

  Ok({"mouse", "recoil", "reset", "2"});
  // Resetting gun 2 replaces bullet 0, so its dx is no longer 10.
  EXPECT_NE(ParseJson(Ok({"--json", "mouse", "recoil", "show", "2", "0"}).out)["dx"].asInt(), 10);

  // A file that is not a pattern is refused, and the gun keeps its pattern.
  skarvel::test::TempDir dir;
  const std::string notAPattern = (dir / "notes.shoot").string();
  { std::ofstream(notAPattern) << "shopping list\n"; }
  // The gun's JSON before the import is kept, so the refused import can be shown to have changed
  // nothing.
  const std::string before = Ok({"--json", "mouse", "recoil", "show", "2", "0"}).out;
  const CliRun refused = Run({"mouse", "recoil", "import", "2", notAPattern});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("is not a recoil pattern"), std::string::npos) << refused.err;
  EXPECT_EQ(Ok({"--json", "mouse", "recoil", "show", "2", "0"}).out, before);
}

// The slot that holds `bytes` in a key table, counting from `from`; -1 when none does.
int SlotHolding(const std::vector<uint8_t>& table, const KeyAssignment& bytes, int from = 0) {
  // Slots are scanned from `from` onward, and the first match wins. Passing a later `from` skips
  // earlier slots that happen to hold the same bytes.
  for (std::size_t slot = static_cast<std::size_t>(from); slot * 3 + 2 < table.size(); ++slot) {
    if (table[slot * 3] == bytes.type && table[slot * 3 + 1] == bytes.param1 &&
        table[slot * 3 + 2] == bytes.param2) {
      return static_cast<int>(slot);
    }
  }
  return -1;
}
std::vector<uint8_t> SlotBytes(const std::vector<uint8_t>& table, int slot) {
  // The slot must lie inside the table, because the iterators are not checked.
  return {table.begin() + slot * 3, table.begin() + slot * 3 + 3};
}

TEST_F(CliDeviceTest, ARemappedMouseButtonCanBeRemappedAgainInALaterRun) {
  // The slot is located once by the factory bytes. Later runs have to keep writing this same slot,
  // even though it no longer holds those bytes after the first remap.
  const int slot = SlotHolding(Memory(Product::Mouse, Block::KeyTable), MouseButtonDefaults[3]);
  ASSERT_GE(slot, 0);
  // Each run is a new program: the second finds no factory bytes for the button any more.
  for (const char* usage : {"0x04", "0x05"}) {
    // Each of the three remaps is a separate CLI run followed by 'apply', so the slot must be
    // found again without the factory bytes.
    Ok({"mouse", "key", "3", "0x20", "0", usage});
    Ok({"mouse", "apply"});
    const uint8_t expected = static_cast<uint8_t>(std::stoi(usage, nullptr, 16));
    EXPECT_EQ(SlotBytes(Memory(Product::Mouse, Block::KeyTable), slot),
              (std::vector<uint8_t>{0x20, 0x00, expected}))
        << usage;
  }
  // The factory profile puts the button back, and it can be remapped after that too.
  Ok({"mouse", "profile", "reset"});
  const KeyAssignment factory = MouseButtonDefaults[3];
  EXPECT_EQ(SlotBytes(Memory(Product::Mouse, Block::KeyTable), slot),
            (std::vector<uint8_t>{factory.type, factory.param1, factory.param2}));
  Ok({"mouse", "key", "3", "0x20", "0", "0x06"});
  Ok({"mouse", "apply"});
  EXPECT_EQ(SlotBytes(Memory(Product::Mouse, Block::KeyTable), slot),
            (std::vector<uint8_t>{0x20, 0x00, 0x06}));
}

TEST_F(CliDeviceTest, AKeyboardKeyNeverLandsInTheSlotOfAKeyGivenItsFactoryBytes) {
  // Key A takes key B's factory assignment; A's slot comes before B's in the table, so a later
  // run looking B up by its factory bytes would find A's slot first.
  const auto table = Memory(Product::Keyboard, Block::KeyTable);
  // These are indexes into KeyboardKeyDefaults.
  const int keyA = 64, keyB = 89;  // "A" and "B"
  const int slotA = SlotHolding(table, KeyboardKeyDefaults[keyA]);
  const int slotB = SlotHolding(table, KeyboardKeyDefaults[keyB]);
  ASSERT_GE(slotA, 0);
  // This ordering is what makes the test meaningful. If B's slot came first, a lookup by factory
  // bytes would find it before A's.
  ASSERT_GT(slotB, slotA);
  const KeyAssignment b = KeyboardKeyDefaults[keyB];
  Ok({"keyboard", "key", std::to_string(keyA), std::to_string(b.type), std::to_string(b.param1),
      std::to_string(b.param2)});
  Ok({"keyboard", "apply"});
  // A new run remaps B.
  Ok({"keyboard", "key", std::to_string(keyB), "0x20", "0", "0x30"});
  Ok({"keyboard", "apply"});
  const auto written = Memory(Product::Keyboard, Block::KeyTable);
  EXPECT_EQ(SlotBytes(written, slotB), (std::vector<uint8_t>{0x20, 0x00, 0x30}));
  // A keeps the bytes it was given. B's remap went to B's own slot, not to the earlier slot that
  // held B's factory bytes.
  EXPECT_EQ(SlotBytes(written, slotA), (std::vector<uint8_t>{b.type, b.param1, b.param2}))
      << "key A's slot was changed for key B";
}

TEST_F(CliDeviceTest, KeyColoursOfTheShownCustomGroupAreStoredAndSent) {
  // Another group than the one shown: stored only.
  const CliRun stored = Ok({"--json", "keyboard", "key-colour", "2", "7", "0000ff"});
  EXPECT_FALSE(ParseJson(stored.out)["sent"].asBool());
  const auto pagesBefore = Memory(Product::Keyboard, Block::KeyColors);

  // Mode 20 and custom group 1 make group 1 the shown group, so colours for that group are sent at
  // once.
  Ok({"keyboard", "light", "mode=20"});
  Ok({"keyboard", "custom-group", "1"});
  const CliRun sent = Ok({"--json", "keyboard", "key-colour", "1", "5", "ff8000"});
  EXPECT_TRUE(ParseJson(sent.out)["sent"].asBool());

  const Json::Value groups =
      CurrentProfile("keyboard")["Device"][0]["CustomLightMode"]["LightColorInfo"];
  EXPECT_EQ(groups[1][5]["Red"].asInt(), 0xFF);
  EXPECT_EQ(groups[1][5]["Green"].asInt(), 0x80);
  EXPECT_EQ(groups[1][5]["Blue"].asInt(), 0x00);
  EXPECT_EQ(groups[2][7]["Blue"].asInt(), 0xFF);
  EXPECT_EQ(CurrentProfile("keyboard")["Device"][0]["CustomLightMode"]["CustomLightModeGroupIndex"]
                .asInt(),
            1);
  // Page 1 of the colour pages holds the colour at the key's light position.
  const auto pages = Memory(Product::Keyboard, Block::KeyColors);
  EXPECT_NE(pages, pagesBefore);
  bool found = false;
  // Colours sit in 3-byte triples. The scan covers bytes 512 to 1023, the page named above,
  // looking for ff8000.
  for (std::size_t p = 512; p + 2 < 1024 && p + 2 < pages.size(); p += 3) {
    found = found || (pages[p] == 0xFF && pages[p + 1] == 0x80 && pages[p + 2] == 0x00);
  }
  EXPECT_TRUE(found);
}

// ---- headset audio ----

TEST_F(CliDeviceTest, HeadsetAudioSettingsAreKeptInTheProfileAndTheDemoState) {
  skarvel::test::TempDir dir;
  // With --demo, the emulated headset's audio state is saved to this file and loaded by the next
  // run that names it.
  const std::string state = "--demo=" + (dir / "state.json").string();
  Ok({state, "headset", "mic", "volume", "40"});
  Ok({state, "headset", "voice", "on"});
  Ok({state, "headset", "voice", "select", "3"});
  Ok({state, "headset", "eq", "preset", "4"});
  const Json::Value stages = CurrentProfile("HD")["Device"][0]["SystemSetStages"];
  EXPECT_EQ(stages["MicInValue"].asInt(), 40);
  EXPECT_EQ(stages["MagicEnable"].asInt(), 1);
  EXPECT_EQ(stages["MagicType"].asInt(), 3);
  EXPECT_EQ(stages["EqType"].asInt(), 4);
  const Json::Value saved = ParseJson(ReadFile((dir / "state.json").string()));
  // A mic volume of 40 is stored on the chip as the scalar 0.40. Voice 3 from the CLI's 1 to 4 is
  // stored as selection 3 - 1 = 2.
  EXPECT_NEAR(saved["headsetAudio"]["in:VolumeScalarControl"].asDouble(), 0.40, 0.005);
  EXPECT_EQ(saved["headsetAudio"]["in:MagicVoice_Selection"].asInt(), 2);

  // The next run's headset reads the chip back as it was left.
  const Json::Value read = ParseJson(Ok({state, "--json", "headset", "read"}).out);
  EXPECT_EQ(read["audio"]["mic"]["volume"].asInt(), 40);
  EXPECT_TRUE(read["audio"]["voice"]["on"].asBool());
  EXPECT_EQ(read["audio"]["voice"]["select"].asInt(), 3);
}

// ---- output, trace, errors ----

TEST_F(CliDeviceTest, ReadPrintsOneJsonObjectWithTheKindsSettings) {
  struct Case {
    const char* kind;
    std::vector<const char*> members;
  };
  const Case cases[] = {
      {"mouse", {"dpi", "rate", "pointer", "keys", "deviceProfile"}},
      {"keyboard", {"options", "rate", "repeat", "keys", "customGroup"}},
      {"mousepad", {}},
      {"headset", {"audio"}},
  };
  // Each kind must print exactly one JSON object line with the shared members. Then each kind's
  // own members must be present and not null.
  for (const Case& c : cases) {
    const CliRun run = Ok({"--json", c.kind, "read"});
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << c.kind;
    const Json::Value v = ParseJson(lines[0]);
    ASSERT_TRUE(v.isObject()) << lines[0];
    EXPECT_EQ(v["kind"].asString(), c.kind);
    EXPECT_EQ(v["connection"].asString(), "wired");
    for (const char* member : {"profile", "light"}) EXPECT_TRUE(v[member].isObject()) << member;
    for (const char* member : {"mode", "brightness", "speed", "direction", "multicolour"}) {
      EXPECT_TRUE(v["light"][member].isIntegral()) << c.kind << ' ' << member;
    }
    EXPECT_TRUE(std::regex_match(v["light"]["colour"].asString(), std::regex("[0-9a-f]{6}")));
    for (const char* member : c.members)
      EXPECT_FALSE(v[member].isNull()) << c.kind << ' ' << member;
  }
  const Json::Value mouse = ParseJson(Ok({"--json", "mouse", "read"}).out);
  // The mouse has five DPI stages and 11 keys. The keyboard has 126 keys, matching INDEX 0 to 125
  // in the argument errors.
  EXPECT_EQ(mouse["dpi"]["stages"].size(), 5u);
  EXPECT_EQ(mouse["keys"].size(), 11u);
  EXPECT_EQ(ParseJson(Ok({"--json", "keyboard", "read"}).out)["keys"].size(), 126u);
}

TEST_F(CliDeviceTest, TraceHasOneLinePerReportOfTheVerb) {
  skarvel::test::TempDir dir;
  const std::string trace = (dir / "trace.log").string();
  Ok({"--trace=" + trace, "mouse", "dpi", "0", "800"});
  const auto lines = Lines(ReadFile(trace));
  ASSERT_FALSE(lines.empty());
  // Each trace line is TX or RX, then each byte as two lower-case hex digits.
  const std::regex form("(TX|RX)( [0-9a-f]{2})+");
  int writeConfig = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, form)) << line;
    // In "TX 04 aa bb cc", the text at offset 11 is the fourth byte. A value of 06 marks a
    // WriteConfig report, as in the keyboard test's byte 3.
    if (line.rfind("TX 04 ", 0) == 0 && line.size() > 14 && line.substr(11, 3) == " 06") {
      ++writeConfig;
    }
  }
  // The 66-byte block in 56- and 10-byte chunks.
  EXPECT_EQ(writeConfig, 2);
}

TEST_F(CliDeviceTest, ADeviceThatIsNotConnectedHasItsOwnExitCode) {
  sim::VirtualBus empty;
  const CliRun none = CliOn(empty, {"mouse", "dpi", "0", "800"});
  // Exit code 3 is kept for a device that is not connected. The message is one line on stderr, and
  // nothing goes to stdout.
  EXPECT_EQ(none.code, 3);
  EXPECT_EQ(Lines(none.err).size(), 1u);
  EXPECT_NE(none.err.find("the mouse is not connected"), std::string::npos) << none.err;
  EXPECT_TRUE(none.out.empty());
  EXPECT_EQ(CliOn(empty, {"headset", "mic", "volume", "10"}).code, 3);

  // Behind its receiver with the mouse switched off: the receiver is there, the mouse is not.
  sim::VirtualBus receiver;
  receiver.Plug(Attachment::MouseReceiver);
  receiver.SetDeviceReachable(Attachment::MouseReceiver, false);
  const auto before = receiver.ReadMemory(Product::Mouse, Block::Config);
  const CliRun off = CliOn(receiver, {"mouse", "dpi", "0", "800"});
  EXPECT_EQ(off.code, 3);
  EXPECT_NE(off.err.find("switched on"), std::string::npos) << off.err;
  EXPECT_EQ(receiver.ReadMemory(Product::Mouse, Block::Config), before);

  // Switched on, the same line goes through the receiver.
  receiver.SetDeviceReachable(Attachment::MouseReceiver, true);
  const CliRun on = CliOn(receiver, {"--json", "mouse", "read"});
  EXPECT_EQ(on.code, 0) << on.err;
  EXPECT_EQ(ParseJson(on.out)["connection"].asString(), "wireless");
  EXPECT_EQ(CliOn(receiver, {"mouse", "dpi", "0", "800"}).code, 0);
  // Once reachable, 800 DPI becomes slider (800 - 200) / 100 = 6, the same rule as 1600 giving 14.
  EXPECT_EQ(StageDpiX(receiver.ReadMemory(Product::Mouse, Block::Config), 0), 6);
}

TEST_F(CliDeviceTest, FixedFormsRefuseWrongArgumentsWithoutTouchingAnything) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Each line is malformed or names a verb, setting or range the device lacks. Each must exit with
  // 2, print one stderr line with the expected text, and print nothing to stdout.
  const Case cases[] = {
      {{"gizmo", "read"}, "unknown verb 'gizmo'"},
      {{"mouse"}, "needs a verb"},
      {{"mouse", "fly"}, "unknown verb 'fly'"},
      {{"mouse", "read", "now"}, "takes no arguments"},
      {{"mouse", "option", "winlock", "on"}, "the mouse has no 'option'"},
      {{"mousepad", "key", "0", "1", "2", "3"}, "the mousepad has no 'key'"},
      {{"mouse", "dpi", "1"}, "usage: skarvelctl mouse dpi STAGE VALUE"},
      {{"mouse", "dpi", "5", "800"}, "STAGE must be 0 to 4"},
      {{"mouse", "dpi", "one", "800"}, "STAGE must be 0 to 4"},
      {{"mouse", "dpi", "1", "-3"}, "VALUE must be 0 to 65535"},
      {{"mouse", "dpi-enable", "1", "maybe"}, "expected on or off"},
      {{"mouse", "dpi-select"}, "takes STAGE"},
      {{"mouse", "rate", "5"}, "INDEX must be 0 to 4"},
      {{"keyboard", "rate", "4"}, "INDEX must be 0 to 3"},
      {{"keyboard", "rate", "0x"}, "INDEX must be 0 to 3"},
      {{"mouse", "light"}, "nothing to change"},
      {{"mouse", "light", "brightness=5"}, "brightness must be 0 to 4"},
      {{"mouse", "light", "direction=2"}, "direction must be 0 to 1"},
      {{"mouse", "light", "colour=12345"}, "colour must be RRGGBB"},
      {{"mouse", "light", "shade=1"}, "unknown light setting 'shade'"},
      {{"mouse", "light", "mode"}, "is not NAME=VALUE"},
      {{"keyboard", "option", "capslock", "on"}, "unknown option 'capslock'"},
      {{"keyboard", "option", "w", "yes"}, "expected on or off"},
      {{"mouse", "key", "11", "0", "0", "0"}, "INDEX must be 0 to 10"},
      {{"keyboard", "key", "126", "0", "0", "0"}, "INDEX must be 0 to 125"},
      {{"mouse", "key", "0", "256", "0", "0"}, "TYPE must be 0 to 255"},
      {{"mouse", "key", "0", "1", "2"}, "takes INDEX TYPE PARAM1 PARAM2"},
      {{"mouse", "macro", "frob"}, "unknown macro action 'frob'"},
      {{"mouse", "macro", "show"}, "wrong number of words"},
      {{"mouse", "macro", "delete", "0", "now"}, "expected 'force'"},
      {{"mouse", "profile"}, "needs an action"},
      {{"mouse", "profile", "select"}, "takes one argument"},
      {{"mouse", "profile", "select", "first"}, "profile's index"},
      {{"mouse", "profile", "add", "x"}, "takes no argument"},
      {{"mouse", "recoil", "set", "4", "0", "1", "1", "1"}, "GUN must be 0 to 3"},
      {{"mouse", "recoil", "set", "0", "30", "1", "1", "1"}, "BULLET must be 0 to 29"},
      {{"mouse", "recoil", "set", "0", "0", "256", "1", "1"}, "DX and DY must be 0 to 255"},
      {{"mouse", "recoil", "set", "0", "0", "1", "1", "1", "sideways"}, "expected left, right"},
      {{"headset", "mic", "volume", "101"}, "the volume must be 0 to 100"},
      {{"headset", "voice", "select", "5"}, "the voice must be 1 to 4"},
      {{"headset", "eq", "band", "10", "0"}, "expected band BAND VALUE"},
      {{"headset", "eq", "save", "mine", "1"}, "expected save NAME and 10 band values"},
      {{"keyboard", "key-colour", "1", "5"}, "pairs of KEY RRGGBB"},
      {{"keyboard", "repeat", "delay", "4"}, "the delay must be 0 to 3"},
      {{"mouse", "pointer", "speed", "fast"}, "expected 0 to 65535"},
  };
  const auto before = bus_.FrameLog().size();
  skarvel::test::TempDir dir;
  const std::string state = (dir / "state.json").string();
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The demo state is prepended so that argument checking is exercised with --demo present,
    // still before anything is sent.
    args.insert(args.begin(), "--demo=" + state);
    const CliRun run = Run(args);
    EXPECT_EQ(run.code, 2) << c.args[0] << ' ' << (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos)
        << "wanted '" << c.says << "' in " << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  // Nothing reached a device.
  EXPECT_EQ(bus_.FrameLog().size(), before);
  // --help lists every form.
  const CliRun help = Cli({"--help"});
  for (const char* form :
       {"KIND read", "KIND apply", "mouse dpi STAGE VALUE", "mouse dpi-enable STAGE on|off",
        "mouse dpi-select STAGE", "keyboard option winlock|w|6key on|off", "mouse rate INDEX",
        "keyboard rate INDEX", "mouse key INDEX TYPE PARAM1 PARAM2", "KIND light [mode=N]",
        "KIND profile list|select N|add|copy|delete", "macro list|new|rename INDEX NAME",
        "headset mic", "skarvelctl watch", "KIND status", "KIND factory-reset", "mouse recoil"}) {
    EXPECT_NE(help.out.find(form), std::string::npos) << form;
  }
}

TEST_F(CliDeviceTest, DemoStateCarriesSettingsFromOneRunToTheNext) {
  skarvel::test::TempDir dir;
  const std::string state = "--demo=" + (dir / "state.json").string();
  // Both runs use the state file as their only link. The keyboard's w option and the mouse's rate
  // are written through it.
  ASSERT_EQ(Cli({state, "keyboard", "option", "w", "on"}).code, 0);
  ASSERT_EQ(Cli({state, "mouse", "rate", "4"}).code, 0);
  // A fresh profile list makes the next run read only the device.
  std::filesystem::remove_all(UserDataFolder("keyboard"));
  const CliRun read = Cli({state, "--json", "keyboard", "read"});
  ASSERT_EQ(read.code, 0) << read.err;
  EXPECT_TRUE(ParseJson(read.out)["options"]["w"].asBool());
  const Json::Value saved = ParseJson(ReadFile((dir / "state.json").string()));
  // The mouse's settings from the other run are kept in the same state file under their own
  // member.
  EXPECT_TRUE(saved["mouse"].isObject());
}

}  // namespace
}  // namespace skarvel::cli::test

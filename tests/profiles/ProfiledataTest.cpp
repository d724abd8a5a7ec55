// The profile classes: loading a section with the factory fallback, saving it, and every record's
// conversion, against small fixture files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ProfileTestFiles.h"
#include "platform/DataPaths.h"
#include "profiles/BasicProfiledata.h"
#include "profiles/Hs6533Profiledata.h"
#include "profiles/KeyboardProfiledata.h"
#include "profiles/MouseProfiledata.h"
#include "profiles/ProfileFiles.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

namespace fs = std::filesystem;
using test::Parse;
using test::ReadDoc;
using test::ReadText;
using test::WriteDoc;
using test::WriteText;

const char* const kFactorySection = R"({
  "LightInfo": {"SelectItem": 2, "Light": 4, "Speed": 3, "Fx": 0, "MultiColor": 1, "Red": 255,
                "Green": 0, "Blue": 0, "ZZCCLedMode": 0, "CustomGroup": 0, "OldLedmode": 0},
  "KeyList": [{"Assignment": 65536, "DefaultAssignment": 65536},
              {"Assignment": 65537, "DefaultAssignment": 65537}],
  "DPIStages": {"StageActive": 1,
                "StageDPIs": [{"StageActive": 1, "StageXY": 0, "StageDPIX": 800, "StageDPIY": 800,
                               "StageColorR": 255, "StageColorG": 0, "StageColorB": 0}]}
})";

// Fixture for every profile test: a temporary XDG home, a "mouse" user folder inside it, a factory
// file holding one section, and a profile path in that folder that no test has written yet.
class ProfiledataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // UserDataFolder gives a path that ends in a separator, since the profile and light-config
    // paths below are made by plain string concatenation.
    folder_ = UserDataFolder("mouse");
    factory_ = (xdg_.dir() / "factory" / "mouse.Json").string();
    // No file exists at this path after SetUp, so each test decides whether the profile is
    // missing, empty, broken or written with its own section.
    profile_ = folder_ + "2024_03_05_06_07_08_009.Json";
    Json::Value factory;
    // The factory document holds kFactorySection as its only "Device" element, which makes it
    // section 0, the index Make selects.
    factory["Device"].append(Parse(kFactorySection));
    WriteDoc(factory_, factory);
  }

  // A profile object with the paths a device gives it.
  template <typename Profile>
  Profile Make() {
    // The setters here give the object the paths it reads from and writes to; the tests load
    // nothing until they call LoadSection or WithSection.
    Profile p;
    p.SetDefaultPath(factory_);
    p.SetProfilePath(profile_);
    p.SetLightConfigPath(folder_ + "dulvo_light.config");
    // Index 0 picks the first element of the "Device" array in both the profile file and the
    // factory file.
    p.SetSectionIndex(0);
    return p;
  }

  // A profile whose current section is `sectionJson`, loaded from its file.
  template <typename Profile>
  Profile WithSection(const std::string& sectionJson) {
    Json::Value doc;
    doc["Device"].append(Parse(sectionJson));
    // The file is written before the object is made, so LoadSection reads this section and does
    // not fall back to the factory.
    WriteDoc(profile_, doc);
    Profile p = Make<Profile>();
    p.LoadSection(profile_);
    return p;
  }

  // Reads the file on disk, not the object's memory, so tests that use it check what Save actually
  // wrote.
  Json::Value StoredSection() const { return ReadDoc(profile_)["Device"][0]; }

  // Declared first so that the temporary home exists before SetUp builds paths inside it.
  test::ScopedXdgHome xdg_;
  std::string folder_;
  std::string factory_;
  std::string profile_;
};

TEST_F(ProfiledataTest, EmptyDeviceListIsCompletedFromFactoryOnceAndOtherMembersKept) {
  // A file that parses but has an empty "Device" array; the other top-level members must survive
  // the factory fill.
  WriteText(profile_, R"({"Device": [], "profilename": "Game", "profileUUID": "abc"})");
  auto p = Make<CBasicProfiledata>();
  // LoadSection returns the section it settled on, here a copy of the factory section, and also
  // writes it into the user's file.
  EXPECT_EQ(p.LoadSection(profile_), Parse(kFactorySection));

  const Json::Value stored = ReadDoc(profile_);
  EXPECT_EQ(stored["Device"][0], Parse(kFactorySection));
  EXPECT_EQ(stored["profilename"], "Game");
  EXPECT_EQ(stored["profileUUID"], "abc");

  // From now on the user's file stands on its own.
  fs::remove(factory_);
  // The factory file is gone now, so a matching result can only come from the section that the
  // first load stored in the user's file.
  auto again = Make<CBasicProfiledata>();
  EXPECT_EQ(again.LoadSection(profile_), Parse(kFactorySection));
}

// Files that cannot give a section: each falls back to the factory section, the file is rewritten
// whole, and whatever it held is kept beside it.
TEST_F(ProfiledataTest, UnusableProfileFileFallsBackToFactoryAndKeepsTheOldBytes) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
    bool keepsCopy;
  };
  // Only the "missing" and "empty" cases leave no ".bad" copy, because there are no bytes to keep;
  // every other case must keep its exact text in profile_ + ".bad".
  const Case cases[] = {
      {"missing", nullptr, false},
      {"empty", "", false},
      {"not JSON", "this is not json", true},
      {"truncated", R"({"Device": [{"LightInfo": {"Red": 1)", true},
      {"top level array", "[1, 2, 3]", true},
      {"Device not an array", R"({"Device": "text"})", true},
      {"section not an object", R"({"Device": [5]})", true},
      {"null document", "null", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop reuses one profile path, so both files are removed first; a ".bad" left by an
    // earlier case would make the exists check pass wrongly.
    fs::remove(profile_);
    fs::remove(profile_ + ".bad");
    if (c.text != nullptr) WriteText(profile_, c.text);

    auto p = Make<CMouseProfiledata>();
    EXPECT_EQ(p.LoadSection(profile_), Parse(kFactorySection));
    EXPECT_EQ(StoredSection(), Parse(kFactorySection));
    EXPECT_EQ(p.GetLightInfo().Red, 255);
    // An ASSERT, so a missing copy stops the case before ReadText opens a file that is not there.
    ASSERT_EQ(fs::exists(profile_ + ".bad"), c.keepsCopy);
    if (c.keepsCopy) {
      EXPECT_EQ(ReadText(profile_ + ".bad"), c.text);
    }
  }
}

TEST_F(ProfiledataTest, MissingFactoryLeavesNullSectionThatIsRetriedNextTime) {
  fs::remove(factory_);
  auto p = Make<CMouseProfiledata>();
  // With neither a usable profile nor a factory file, the section is null. The getters below still
  // return defaults or empty lists instead of failing.
  EXPECT_TRUE(p.LoadSection(profile_).isNull());
  // The null section is still written, as the only element of "Device". The later load shows that
  // a stored null counts as unusable and is refilled once the factory exists again.
  EXPECT_EQ(ReadDoc(profile_), Parse(R"({"Device": [null]})"));
  EXPECT_EQ(p.GetLightInfo(), LightInfoRecord{});
  EXPECT_TRUE(p.GetKeyList().empty());
  EXPECT_TRUE(p.GetDpiStages().empty());
  EXPECT_EQ(p.GetMouseSystemStages(), MouseSystemStages{});

  Json::Value factory;
  factory["Device"].append(Parse(kFactorySection));
  WriteDoc(factory_, factory);
  auto later = Make<CMouseProfiledata>();
  EXPECT_EQ(later.LoadSection(profile_), Parse(kFactorySection));
}

TEST_F(ProfiledataTest, LoadingABrokenFactoryProfileNeverRewritesIt) {
  WriteText(factory_, "{ broken");
  auto p = Make<CBasicProfiledata>();
  // Loading the factory file itself as a profile: broken text gives a null section, but the
  // fallback neither rewrites the file nor copies it to ".bad".
  EXPECT_TRUE(p.LoadSection(factory_).isNull());
  EXPECT_EQ(ReadText(factory_), "{ broken");
  EXPECT_FALSE(fs::exists(factory_ + ".bad"));
  // WriteSection returns -1 and the file stays byte for byte the same, so a factory file is never
  // changed through this path.
  EXPECT_EQ(p.WriteSection(Json::Value(1), factory_), -1);
  EXPECT_EQ(ReadText(factory_), "{ broken");
}

TEST_F(ProfiledataTest, SaveReplacesOnlyItsSectionElement) {
  // Two sections and extra top-level members; the save must touch only element 0 of "Device".
  WriteText(profile_, R"({"Device": [{"LightInfo": {}}, {"Other": 1}],
                          "profilename": "Game", "profileUUID": "abc", "Extra": [1, 2]})");
  auto p = Make<CBasicProfiledata>();
  p.LoadSection(profile_);
  LightInfoRecord light;
  light.Blue = 9;
  p.SetLightInfo(light);
  // Save returns 0 on success and -1 on failure, as the later tests check.
  ASSERT_EQ(p.Save(), 0);

  const Json::Value stored = ReadDoc(profile_);
  EXPECT_EQ(stored["Device"][0]["LightInfo"]["Blue"], 9);
  EXPECT_EQ(stored["Device"][1], Parse(R"({"Other": 1})"));
  EXPECT_EQ(stored["profilename"], "Game");
  EXPECT_EQ(stored["profileUUID"], "abc");
  EXPECT_EQ(stored["Extra"], Parse("[1, 2]"));
}

TEST_F(ProfiledataTest, InterruptedWriteLeavesTheOldFileWhole) {
  // A small document whose styled rewrite is longer than the 16-byte limit set below.
  WriteText(profile_, R"({"Device": [{"LightInfo": {"Red": 7}}], "profilename": "Game"})");
  const std::string before = ReadText(profile_);
  auto p = Make<CBasicProfiledata>();
  p.LoadSection(profile_);
  LightInfoRecord light;
  light.Red = 200;
  p.SetLightInfo(light);
  {
    // While this scope lasts, SIGXFSZ is ignored, so a write past 16 bytes returns an error
    // instead of ending the test process.
    test::ScopedFileSizeLimit diskFull(16);
    EXPECT_EQ(p.Save(), -1);
  }
  // The old bytes are still there after the failed save, so it did not write into the profile file
  // in place.
  EXPECT_EQ(ReadText(profile_), before);
  // FilesIn leaves out ".lock", so this checks that the failed save left no temporary or partial
  // file beside the profile.
  EXPECT_EQ(test::FilesIn(folder_),
            std::vector<std::string>{fs::path(profile_).filename().string()});
  // The change is still in memory and reaches the disk once writing works again.
  ASSERT_EQ(p.Save(), 0);
  // The second Save runs after the limit is lifted and writes the Red value of 200 still held in
  // memory.
  EXPECT_EQ(StoredSection()["LightInfo"]["Red"], 200);
}

// Assignment packs three bytes as value = a·65536 + b·256 + c; for example 66051 = 1·65536 + 2·256
// + 3 gives {1, 2, 3}, and 7341312 = 112·65536 + 5·256 gives {112, 5, 0}.
TEST_F(ProfiledataTest, KeyListIntegersRoundTripAndDefaultsAreNeverWritten) {
  auto p = WithSection<CKeyboardProfiledata>(R"({"KeyList": [
      {"Assignment": 66051, "DefaultAssignment": 5},
      {"Assignment": 7341312, "DefaultAssignment": 6},
      {"Assignment": 0, "DefaultAssignment": 7}]})");
  const std::vector<KeyAssignmentEntry> keys = p.GetKeyList();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].current, (KeyAssignment{1, 2, 3}));
  EXPECT_EQ(keys[1].current, (KeyAssignment{112, 5, 0}));
  EXPECT_EQ(keys[2].current, (KeyAssignment{0, 0, 0}));
  // keyIndex is the element's position in the KeyList array, here 2 for the third element.
  EXPECT_EQ(keys[2].keyIndex, 2);
  // DefaultAssignment 6 unpacks the same way, as {0, 0, 6}.
  EXPECT_EQ(keys[1].defaultAssignment, (KeyAssignment{0, 0, 6}));

  p.SetKeyList(keys);
  ASSERT_EQ(p.Save(), 0);
  // A read followed by a write with no changes gives back the same integers, DefaultAssignment
  // values included.
  EXPECT_EQ(StoredSection()["KeyList"], Parse(R"([
      {"Assignment": 66051, "DefaultAssignment": 5},
      {"Assignment": 7341312, "DefaultAssignment": 6},
      {"Assignment": 0, "DefaultAssignment": 7}])"));

  std::vector<KeyAssignmentEntry> changed = keys;
  changed[1].current = KeyAssignment{0x20, 0, 4};
  changed[1].defaultAssignment = KeyAssignment{9, 9, 9};  // never stored
  p.SetKeyList(changed);
  p.Save();
  // {0x20, 0, 4} packs to 32·65536 + 4 = 2097156. DefaultAssignment keeps the 6 from the file even
  // though the entry in memory now holds {9, 9, 9}.
  EXPECT_EQ(StoredSection()["KeyList"][1],
            Parse(R"({"Assignment": 2097156, "DefaultAssignment": 6})"));
}

TEST_F(ProfiledataTest, KeyListOfOddValuesReadsWithoutThrowing) {
  auto p = WithSection<CMouseProfiledata>(R"({"KeyList": [
      {"Assignment": "66051"}, 17, null, {"Assignment": 2.9}, {"Assignment": -1},
      {"Assignment": 1e300}, {"Assignment": [1]}, {"Assignment": true}]})");
  const std::vector<KeyAssignmentEntry> keys = p.GetKeyList();
  ASSERT_EQ(keys.size(), 8u);
  // The string "66051" is read as the number 66051. The non-object 17 and the null element both
  // give an empty assignment.
  EXPECT_EQ(keys[0].current, (KeyAssignment{1, 2, 3}));
  EXPECT_EQ(keys[1].current, KeyAssignment{});
  EXPECT_EQ(keys[2].current, KeyAssignment{});
  // 2.9 is cut to 2, giving {0, 0, 2}. For -1, the low three bytes are all ones, so it gives {255,
  // 255, 255}.
  EXPECT_EQ(keys[3].current, (KeyAssignment{0, 0, 2}));
  EXPECT_EQ(keys[4].current, (KeyAssignment{255, 255, 255}));
  // 1e300 is too large to convert and gives an empty assignment, as the array [1] does; true reads
  // as 1.
  EXPECT_EQ(keys[5].current, KeyAssignment{});
  EXPECT_EQ(keys[6].current, KeyAssignment{});
  EXPECT_EQ(keys[7].current, (KeyAssignment{0, 0, 1}));

  // Writing back turns the non-object elements into objects instead of failing.
  p.SetKeyList(keys);
  ASSERT_EQ(p.Save(), 0);
  // The element that was the bare number 17 is written back as an object holding only Assignment
  // 0.
  EXPECT_EQ(StoredSection()["KeyList"][1], Parse(R"({"Assignment": 0})"));
}

TEST_F(ProfiledataTest, ScratchSectionEditsAnotherProfileOnly) {
  const std::string other = folder_ + "other.Json";
  WriteText(other, R"({"Device": [{"KeyList": [{"Assignment": 7340288, "DefaultAssignment": 1}]}],
                       "profilename": "Other"})");
  auto p = WithSection<CKeyboardProfiledata>(R"({"KeyList": [{"Assignment": 3}]})");
  const std::string currentBefore = ReadText(profile_);

  // The scratch section comes from another file and is kept apart from the current section, which
  // stays loaded.
  p.LoadScratchSection(other);
  std::vector<KeyAssignmentEntry> keys = p.GetScratchKeyList();
  ASSERT_EQ(keys.size(), 1u);
  // 7340288 = 0x70·65536 + 1·256 unpacks to {0x70, 1, 0}.
  EXPECT_EQ(keys[0].current, (KeyAssignment{0x70, 1, 0}));
  keys[0].current = keys[0].defaultAssignment;
  p.SetScratchKeyList(keys);
  // SaveScratch takes the target path explicitly. The asserts show it keeps that file's other
  // members and leaves the current profile's bytes alone.
  ASSERT_EQ(p.SaveScratch(other), 0);

  EXPECT_EQ(ReadDoc(other)["Device"][0]["KeyList"][0]["Assignment"], 1);
  EXPECT_EQ(ReadDoc(other)["profilename"], "Other");
  EXPECT_EQ(ReadText(profile_), currentBefore);
  // The current section in memory still holds its own key, Assignment 3 unpacked as {0, 0, 3}.
  EXPECT_EQ(p.GetKeyList()[0].current, (KeyAssignment{0, 0, 3}));
}

TEST_F(ProfiledataTest, LightInfoWritesElevenKeysAndReadsWithTruncation) {
  auto p = WithSection<CBasicProfiledata>("{}");
  // The spare bytes {8, 9, 10} are not among the eleven stored keys, so they are never written.
  LightInfoRecord r{1, 2, 3, 4, 1, 5, 6, 7, {8, 9, 10}, 11, 12, 13};
  p.SetLightInfo(r);
  p.Save();
  const Json::Value stored = StoredSection()["LightInfo"];
  EXPECT_EQ(stored, Parse(R"({"SelectItem": 1, "Light": 2, "Speed": 3, "Fx": 4, "MultiColor": 1,
      "Red": 5, "Green": 6, "Blue": 7, "ZZCCLedMode": 11, "CustomGroup": 12, "OldLedmode": 13})"));

  auto read = WithSection<CBasicProfiledata>(R"({"LightInfo": {"SelectItem": 300, "Light": 2.7,
      "MultiColor": 5, "Red": "17", "Green": "x", "Blue": -1, "ZZCCLedMode": null}})");
  const LightInfoRecord got = read.GetLightInfo();
  // Each field is read as one byte: SelectItem 300 becomes 300 − 256 = 44, and Light 2.7 is cut to
  // 2.
  EXPECT_EQ(got.SelectItem, 44);
  EXPECT_EQ(got.Light, 2);
  // MultiColor reads as a flag, so 5 becomes 1; the string "17" reads as 17 and "x" as 0.
  EXPECT_EQ(got.MultiColor, 1);
  EXPECT_EQ(got.Red, 17);
  EXPECT_EQ(got.Green, 0);
  // -1 in one byte is 255. ZZCCLedMode null reads as 0, and spare is always zero on read.
  EXPECT_EQ(got.Blue, 255);
  EXPECT_EQ(got.spare, (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(ProfiledataTest, AudioLightInfoUsesItsKeysLetterForLetter) {
  auto p = WithSection<CBasicProfiledata>("{}");
  // An empty section gives a default record, so the getter does not need the member to exist.
  EXPECT_EQ(p.GetAudioLightInfo(), AudioLightInfoRecord{});
  p.SetAudioLightInfo({3, 10, 20, 30, 40, 50, 60, 1, 0});
  p.Save();
  // "7ColorFlags" is stored under that exact spelling, starting with a digit.
  EXPECT_EQ(StoredSection()["AudioLightInfo"],
            Parse(R"({"AudioMode": 3, "BkColorR": 10, "BkColorG": 20, "BkColorB": 30,
                      "FgColorR": 40, "FgColorG": 50, "FgColorB": 60, "7ColorFlags": 1,
                      "ColorTypeFlags": 0})"));
  auto again = Make<CBasicProfiledata>();
  again.LoadSection(profile_);
  EXPECT_EQ(again.GetAudioLightInfo(), (AudioLightInfoRecord{3, 10, 20, 30, 40, 50, 60, 1, 0}));
}

TEST_F(ProfiledataTest, LightListKeepsNullEntriesAsInvalid) {
  struct Case {
    const char* section;
    std::vector<LightListEntry> expected;
  };
  // The last field of LightListEntry marks a valid entry. Null and non-object elements stay in
  // place as invalid default entries, an empty object gives a valid all-zero entry, and a
  // LightList that is an object yields no entries.
  const Case cases[] = {
      {R"({"LightList": [null, {"LEDREGMode": 3, "LEDBrightness": 4, "LEDSpeed": 2,
          "LEDDirection": 7, "LEDMultiColor": 0, "red": 1, "green": 2, "blue": 3}]})",
       {LightListEntry{}, LightListEntry{3, 4, 2, 1, 0, 1, 2, 3, 1}}},
      {R"({"LightList": [5, {}]})", {LightListEntry{}, LightListEntry{0, 0, 0, 0, 0, 0, 0, 0, 1}}},
      {R"({"LightList": {"0": {}}})", {}},
      {"{}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    auto p = WithSection<CBasicProfiledata>(c.section);
    EXPECT_EQ(p.GetLightList(), c.expected);
  }
}

// Adds a light preset list and effect files to the fixture; the user folder doubles as the folder
// for ".light" effect files.
class LedEffectsTest : public ProfiledataTest {
 protected:
  void WritePresets(const std::string& guidJson) {
    WriteText(folder_ + "dulvo_light.config",
              R"({"LightInfo": [[{"Guid": )" + guidJson + R"(, "LightName": "Mine"}]]})");
  }
  // Makes a profile whose LightInfo.SelectItem is selectItem, reads the light info, loads the
  // preset list, then asks for the effect steps of the chosen preset.
  std::vector<LedEffectStep> EffectsFor(int selectItem) {
    auto p = WithSection<CBasicProfiledata>(R"({"LightInfo": {"SelectItem": )" +
                                            std::to_string(selectItem) + "}}");
    p.GetLightInfo();
    p.LoadLightConfig(p.GetLightConfigPath());
    return p.GetLedEffects();
  }
  // The second step gives only LEDREGMode and Time. Its Time of 70000 is above 65535 and must come
  // back unchanged.
  const char* const kSteps = R"({"LEDEffectList": [
      {"LEDREGMode": 1, "LEDDirection": 1, "LEDBrightness": 4, "LEDSpeed": 2, "LEDMultiColor": 0,
       "red": 255, "green": 128, "blue": 0, "Time": 500, "Cyle": 3},
      {"LEDREGMode": 2, "Time": 70000}]})";
};

TEST_F(LedEffectsTest, PresetEffectFileIsReadFromTheKindFolder) {
  WritePresets(R"("fx-1")");
  WriteText(folder_ + "fx-1.light", kSteps);
  const std::vector<LedEffectStep> steps = EffectsFor(0);
  ASSERT_EQ(steps.size(), 2u);
  // Field order follows LedEffectStep, not the JSON: mode, brightness, speed, direction,
  // multicolour, red, green, blue, Time, and "Cyle" last.
  EXPECT_EQ(steps[0], (LedEffectStep{1, 4, 2, 1, 0, 255, 128, 0, 500, 3}));
  EXPECT_EQ(steps[1].Time, 70000);
  // SelectItem 1 points past the single preset, which gives an empty list instead of an error.
  EXPECT_TRUE(EffectsFor(1).empty());  // no preset at that position
}

TEST_F(LedEffectsTest, GuidThatIsNotAPlainFileNameIsRefused) {
  // Each of these names an existing effect file somewhere; none may be read.
  WriteText(xdg_.dir() / "outside.light", kSteps);
  WriteText(folder_ + "sub/inner.light", kSteps);
  WriteText(folder_ + ".light", kSteps);
  // An absolute guid that names the outside file without its ".light" suffix.
  const std::string absolute = "\"" + (xdg_.dir() / "outside").string() + "\"";
  for (const std::string& guid :
       {std::string(R"("../../../outside")"), absolute, std::string(R"("sub/inner")"),
        std::string(R"("")"), std::string("null"), std::string(R"("..")")}) {
    SCOPED_TRACE(guid);
    WritePresets(guid);
    EXPECT_TRUE(EffectsFor(0).empty());
  }
}

TEST_F(LedEffectsTest, FailedReadEmptiesEarlierSteps) {
  WritePresets(R"("fx")");
  WriteText(folder_ + "fx.light", kSteps);
  auto p = WithSection<CBasicProfiledata>(R"({"LightInfo": {"SelectItem": 0}})");
  p.GetLightInfo();
  p.LoadLightConfig(p.GetLightConfigPath());
  ASSERT_EQ(p.GetLedEffects().size(), 2u);
  // The effect file is cut short after a good read. The next GetLedEffects reads it again without
  // a reload and gives no steps instead of the two earlier ones.
  WriteText(folder_ + "fx.light", "{\"LEDEffectList\": ");
  EXPECT_TRUE(p.GetLedEffects().empty());
  // The preset list loaded earlier stays: guid "fx" with name "Mine".
  EXPECT_EQ(p.GetLightPresets(), (std::vector<LightPreset>{{"fx", "Mine"}}));
}

TEST_F(ProfiledataTest, DpiStagesMergeByPositionAndNeverShrink) {
  auto p = WithSection<CMouseProfiledata>(R"({"DPIStages": {"StageActive": 4, "StageDPIs": [
      {"StageDPIX": 100}, {"StageDPIX": 200}, {"StageDPIX": 300}, {"StageDPIX": 400},
      {"StageDPIX": 500}]}})");
  ASSERT_EQ(p.GetDpiStages().size(), 5u);
  // StageActive 4 is kept as given even though stages are counted from zero here.
  EXPECT_EQ(p.GetActiveStage(), 4);

  WriteText(profile_, R"({"Device": [{"DPIStages": {"StageActive": 2, "StageDPIs": [
      {"StageActive": 1, "StageXY": 1, "StageDPIX": 70000, "StageDPIY": 1600, "StageColorR": 1,
       "StageColorG": 2, "StageColorB": 3}, {"StageDPIX": 11}, {"StageDPIX": 12}]}}]})");
  // The reloaded file has only three stages. They replace positions 0 to 2, and positions 3 and 4
  // keep the values from the first load.
  p.LoadSection(profile_);
  const std::vector<DpiStage> stages = p.GetDpiStages();
  ASSERT_EQ(stages.size(), 5u);
  // StageDPIX is held in 16 bits, so 70000 becomes 70000 − 65536 = 4464.
  EXPECT_EQ(stages[0], (DpiStage{1, 1, 4464, 1600, 1, 2, 3}));
  EXPECT_EQ(stages[2].StageDPIX, 12);
  EXPECT_EQ(stages[3].StageDPIX, 400);
  EXPECT_EQ(stages[4].StageDPIX, 500);
  EXPECT_EQ(p.GetActiveStage(), 2);

  // A section without stages leaves the list and the active stage alone.
  WriteText(profile_, R"({"Device": [{}]})");
  p.LoadSection(profile_);
  EXPECT_EQ(p.GetDpiStages().size(), 5u);
  EXPECT_EQ(p.GetActiveStage(), 2);
}

TEST_F(ProfiledataTest, SetDpiStagesKeepsStoredStagesBeyondTheList) {
  auto p = WithSection<CMouseProfiledata>(R"({"DPIStages": {"StageActive": 0, "StageDPIs": [
      {"StageDPIX": 1, "Extra": 5}, {"StageDPIX": 2}, {"StageDPIX": 3}]}})");
  // One stage in the list: its fields overwrite element 0 but keep that element's unknown "Extra"
  // member, and elements 1 and 2 stay as stored.
  p.SetDpiStages({DpiStage{1, 0, 800, 900, 10, 20, 30}});
  // SetActiveStage takes 3 while the list has one stage; the value is stored without a bounds
  // check against that list.
  p.SetActiveStage(3);
  p.Save();
  const Json::Value stored = StoredSection()["DPIStages"];
  EXPECT_EQ(stored["StageActive"], 3);
  EXPECT_EQ(stored["StageDPIs"][0],
            Parse(R"({"StageActive": 1, "StageXY": 0, "StageDPIX": 800, "StageDPIY": 900,
                      "StageColorR": 10, "StageColorG": 20, "StageColorB": 30, "Extra": 5})"));
  EXPECT_EQ(stored["StageDPIs"][1], Parse(R"({"StageDPIX": 2})"));
  EXPECT_EQ(stored["StageDPIs"].size(), 3u);
  EXPECT_EQ(p.GetActiveStage(), 3);
}

// Two programs (the window and a script, say) load the same profile and save their changes in turn.
TEST_F(ProfiledataTest, ASaveKeepsWhatAnotherProgramSavedMeanwhile) {
  // Three stages and a light value, shared by both objects through the same file.
  const char* const section = R"({"DPIStages": {"StageActive": 0, "StageDPIs": [
      {"StageDPIX": 100}, {"StageDPIX": 200}, {"StageDPIX": 300}]},
      "LightInfo": {"Light": 1}})";
  auto window = WithSection<CMouseProfiledata>(section);
  auto script = Make<CMouseProfiledata>();
  // A second object on the same path, loaded from the same bytes as the window.
  script.LoadSection(profile_);

  std::vector<DpiStage> stages = script.GetDpiStages();
  stages[2].StageDPIX = 3200;
  script.SetDpiStages(stages);
  // The script saves first, changing only stage 2.
  ASSERT_EQ(script.Save(), 0);

  stages = window.GetDpiStages();
  stages[0].StageDPIX = 1600;
  window.SetDpiStages(stages);
  LightInfoRecord light = window.GetLightInfo();
  light.Light = 4;
  window.SetLightInfo(light);
  // The window saves second. Its memory still holds the old stage 2 of 300, yet stage 2 must come
  // out as 3200.
  ASSERT_EQ(window.Save(), 0);

  const Json::Value stored = StoredSection();
  EXPECT_EQ(stored["DPIStages"]["StageDPIs"][0]["StageDPIX"], 1600);
  EXPECT_EQ(stored["DPIStages"]["StageDPIs"][2]["StageDPIX"], 3200) << "the script's stage was lost";
  EXPECT_EQ(stored["LightInfo"]["Light"], 4);
  // The window now holds what the file holds, the script's stage included.
  EXPECT_EQ(window.GetDpiStages()[2].StageDPIX, 3200);

  // Where both changed the same value, the later save wins.
  stages = script.GetDpiStages();
  // The script's memory already holds the window's stage 0 of 1600 and Light 4 from the file? No:
  // the asserts show that only the value it changes, stage 0, overrides the file, while Light
  // stays at the window's 4.
  stages[0].StageDPIX = 400;
  script.SetDpiStages(stages);
  ASSERT_EQ(script.Save(), 0);
  EXPECT_EQ(StoredSection()["DPIStages"]["StageDPIs"][0]["StageDPIX"], 400);
  EXPECT_EQ(StoredSection()["LightInfo"]["Light"], 4);
}

TEST_F(ProfiledataTest, MouseSystemStagesNeedSystemStagesForTheReportRate) {
  struct Case {
    const char* section;
    MouseSystemStages expected;
  };
  // The sixth field, StageActive from ReportStages, is read only when SystemStages exists. Without
  // it, the third case gives all defaults.
  const Case cases[] = {
      {R"({"SystemStages": {"DoubleClickTime": 500, "MouseSpeed": 10, "PointerPrecision": 1,
           "ScorllPage": 3, "WheelScorlllinse": 70000}, "ReportStages": {"StageActive": 2}})",
       {500, 10, 1, 3, 4464, 2}},
      {R"({"SystemStages": {"MouseSpeed": 10}})", {0, 10, 0, 0, 0, 0}},
      {R"({"ReportStages": {"StageActive": 2}})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    auto p = WithSection<CMouseProfiledata>(c.section);
    EXPECT_EQ(p.GetMouseSystemStages(), c.expected);
  }

  auto p = WithSection<CMouseProfiledata>("{}");
  p.SetMouseSystemStages({1, 2, 3, 4, 5, 6});
  p.Save();
  EXPECT_EQ(StoredSection()["SystemStages"],
            Parse(R"({"DoubleClickTime": 1, "MouseSpeed": 2, "PointerPrecision": 3,
                      "ScorllPage": 4, "WheelScorlllinse": 5})"));
  // The sixth value goes to its own ReportStages object, not into SystemStages.
  EXPECT_EQ(StoredSection()["ReportStages"], Parse(R"({"StageActive": 6})"));
}

TEST_F(ProfiledataTest, KeyboardSystemStagesRoundTrip) {
  auto p = WithSection<CKeyboardProfiledata>("{}");
  EXPECT_EQ(p.GetSystemStages(), KeyboardSystemStages{});
  p.SetSystemStages({1, 2, 3, 4, 5, 6});
  p.Save();
  EXPECT_EQ(StoredSection()["SystemStages"],
            Parse(R"({"Repeat": 1, "RepeatDelay": 2, "Key6Flag": 3, "PollingRate": 4,
                      "WFlag": 5, "WinFlag": 6})"));
  auto again = Make<CKeyboardProfiledata>();
  again.LoadSection(profile_);
  EXPECT_EQ(again.GetSystemStages(), (KeyboardSystemStages{1, 2, 3, 4, 5, 6}));
}

TEST_F(ProfiledataTest, CustomColoursFillMissingGroupsWithZeros) {
  auto p = WithSection<CKeyboardProfiledata>("{}");
  // A getter that also writes: asking for group 2 on an empty section grows the array to three
  // groups, and group 2 gets four zero colours.
  EXPECT_EQ(p.GetCustomColours(2, 4), std::vector<CustomKeyColour>(4));
  const char* zero = R"({"Red": 0, "Green": 0, "Blue": 0, "Alpha": 0})";
  Json::Value group(Json::arrayValue);
  for (int i = 0; i < 4; ++i) group.append(Parse(zero));
  Json::Value groups(Json::arrayValue);
  groups.append(Json::Value());
  groups.append(Json::Value());
  groups.append(group);
  // Compared as written: arrays grown by index hold their null elements only implicitly.
  EXPECT_EQ(JsonFileStore::StyledText(p.Section()["CustomLightMode"]["LightColorInfo"]),
            JsonFileStore::StyledText(groups));
  // With no CustomLightMode, the group index reads as 0.
  EXPECT_EQ(p.GetCustomGroup(), 0);

  // Present entries are read, missing ones in a present group are filled.
  auto q = WithSection<CKeyboardProfiledata>(R"({"CustomLightMode": {"CustomLightModeGroupIndex": 3,
      "LightColorInfo": [[{"Red": 1, "Green": 2, "Blue": 3, "Alpha": 4}, null]]}})");
  EXPECT_EQ(q.GetCustomColours(0, 3),
            (std::vector<CustomKeyColour>{{1, 2, 3, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  // The null colour at position 1 of group 0 is replaced in the section by an all-zero colour
  // object, while position 2 is only filled in the returned list.
  EXPECT_EQ(q.Section()["CustomLightMode"]["LightColorInfo"][0][1], Parse(zero));
  EXPECT_EQ(q.GetCustomGroup(), 3);
  q.SetCustomColours(0, {{9, 8, 7, 6}});
  q.SetCustomGroup(1);
  q.Save();
  EXPECT_EQ(StoredSection()["CustomLightMode"]["LightColorInfo"][0][0],
            Parse(R"({"Red": 9, "Green": 8, "Blue": 7, "Alpha": 6})"));
  EXPECT_EQ(StoredSection()["CustomLightMode"]["CustomLightModeGroupIndex"], 1);
  // A negative group or a negative count gives an empty list.
  EXPECT_TRUE(q.GetCustomColours(-1, 4).empty());
  EXPECT_TRUE(q.GetCustomColours(0, -4).empty());
}

TEST_F(ProfiledataTest, EqBandsMapPresetsAndFillMissingWithZeros) {
  // Ten bands per preset, each band an object with a "value" member.
  const std::string preset1 = R"([{"value": 1}, {"value": 2}, {"value": 3}, {"value": 4},
      {"value": 5}, {"value": 6}, {"value": 7}, {"value": 8}, {"value": 9}, {"value": 10}])";
  const std::string section = R"({"EQHzValueInfo": [null, )" + preset1 + "]}";
  const std::vector<int32_t> bands1{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<int32_t> zeros(10, 0);
  struct Case {
    int32_t preset;
    std::vector<int32_t> expected;
    bool sectionUnchanged;
  };
  // Preset numbers 1, 0, 20 and -3 all read element 1 of EQHzValueInfo, 13 gives nothing, and 5
  // reads element 5, which is missing and gets filled with ten zeros.
  const Case cases[] = {
      {1, bands1, true},  {0, bands1, true}, {20, bands1, true},
      {-3, bands1, true}, {13, {}, true},    {5, zeros, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    auto p = WithSection<CHs6533Profiledata>(section);
    const Json::Value before = p.Section();
    EXPECT_EQ(p.GetEqBands(c.preset), c.expected);
    // Only the preset 5 case changes the section, because the read creates the missing bands.
    EXPECT_EQ(p.Section() == before, c.sectionUnchanged);
  }

  auto p = WithSection<CHs6533Profiledata>(section);
  p.GetEqBands(5);
  // After GetEqBands(5), element 5 holds ten band objects, each set to zero.
  EXPECT_EQ(p.Section()["EQHzValueInfo"][5].size(), 10u);
  EXPECT_EQ(p.Section()["EQHzValueInfo"][5][9], Parse(R"({"value": 0})"));

  const Json::Value before = p.Section();
  // Setting preset 13 changes nothing, just as reading it returns nothing.
  p.SetEqBands(13, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(p.Section(), before);
  // Preset 14 writes the element that preset 1 reads, so GetEqBands(1) returns these values.
  p.SetEqBands(14, {-5, 0, 0, 0, 0, 0, 0, 0, 0, 12});
  EXPECT_EQ(p.GetEqBands(1), (std::vector<int32_t>{-5, 0, 0, 0, 0, 0, 0, 0, 0, 12}));

  // Custom bands are kept apart from preset bands; a missing group reads as ten zeros.
  EXPECT_EQ(p.GetCustomEqBands(2), zeros);
  p.SetCustomEqBands(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  p.Save();
  auto again = Make<CHs6533Profiledata>();
  again.LoadSection(profile_);
  EXPECT_EQ(again.GetCustomEqBands(2), bands1);
  EXPECT_TRUE(again.GetCustomEqBands(-1).empty());
}

TEST_F(ProfiledataTest, HeadsetSystemSetStagesRoundTrip) {
  auto p = WithSection<CHs6533Profiledata>("{}");
  EXPECT_EQ(p.GetSystemSetStages(), HeadsetSystemStages{});
  // MicInValue -6 and MicMoniterValue 100000 are stored unchanged, so these fields are not cut to
  // one or two bytes.
  p.SetSystemSetStages({1, 2, 3, 4, 5, -6, 7, 100000});
  p.Save();
  EXPECT_EQ(StoredSection()["SystemSetStages"],
            Parse(R"({"MagicEnable": 1, "MagicType": 2, "EqType": 3, "CustomEqSeletIndex": 4,
                      "MicInSelect": 5, "MicInValue": -6, "MicMoniterSelect": 7,
                      "MicMoniterValue": 100000})"));
}

TEST_F(ProfiledataTest, UnicodeNamesSurviveWriteAndRead) {
  // The last name is empty, and it still takes a place in the list that is read back.
  const std::vector<std::string> names{"Größe", "低音增强", "🎧 Bass", ""};
  auto p = WithSection<CHs6533Profiledata>("{}");
  p.SetCustomEqNames(names);
  ASSERT_EQ(p.Save(), 0);
  auto again = Make<CHs6533Profiledata>();
  again.LoadSection(profile_);
  EXPECT_EQ(again.GetCustomEqNames(), names);

  // Escaped and raw UTF-8 read the same.
  auto mouse = WithSection<CMouseProfiledata>(
      R"({"CorrectInfo": [{"CorrectPixThresh": 300, "CorrectMinSq": 2, "CorrectSelect": 1,
          "CorrectName": "\u5e03\ud83c\udfae"}, {"CorrectName": "布🎮"}, 7]})");
  const std::vector<CorrectInfoEntry> info = mouse.GetCorrectInfo();
  ASSERT_EQ(info.size(), 3u);
  // CorrectPixThresh 300 is read as one byte, 44, and the non-object element 7 gives a default
  // entry.
  EXPECT_EQ(info[0], (CorrectInfoEntry{44, 2, 1, "布🎮"}));
  EXPECT_EQ(info[1].CorrectName, "布🎮");
  EXPECT_EQ(info[2], CorrectInfoEntry{});
}

// A section whose members all have the wrong shape: every getter gives its default, every setter
// still works, and the saved file has the right shapes.
TEST_F(ProfiledataTest, WrongShapedMembersReadAsDefaultsAndCanBeWritten) {
  // Each member has a type its getter does not expect, such as a number, array or string where an
  // object or array should be.
  const char* section = R"({"LightInfo": 5, "AudioLightInfo": [], "KeyList": {"a": 1},
      "DPIStages": [], "SystemStages": "x", "ReportStages": 1, "CorrectInfo": {},
      "CustomLightMode": [], "EQHzValueInfo": 3, "CustomEQHzValueInfo": "x",
      "CustomEQNameInfo": 4, "SystemSetStages": []})";
  auto mouse = WithSection<CMouseProfiledata>(section);
  EXPECT_EQ(mouse.GetLightInfo(), LightInfoRecord{});
  EXPECT_EQ(mouse.GetAudioLightInfo(), AudioLightInfoRecord{});
  EXPECT_TRUE(mouse.GetKeyList().empty());
  EXPECT_TRUE(mouse.GetDpiStages().empty());
  EXPECT_EQ(mouse.GetMouseSystemStages(), MouseSystemStages{});
  EXPECT_TRUE(mouse.GetCorrectInfo().empty());
  // The setters replace the wrongly shaped members: KeyList was an object and DPIStages an array,
  // and both are stored in the right shape.
  mouse.SetKeyList({KeyAssignmentEntry{0, {1, 0, 1}, {}}});
  mouse.SetDpiStages({DpiStage{1, 0, 400, 400, 0, 0, 0}});
  mouse.SetMouseSystemStages({1, 1, 1, 1, 1, 1});
  ASSERT_EQ(mouse.Save(), 0);
  auto reread = Make<CMouseProfiledata>();
  reread.LoadSection(profile_);
  EXPECT_EQ(reread.GetKeyList()[0].current, (KeyAssignment{1, 0, 1}));
  EXPECT_EQ(reread.GetDpiStages()[0].StageDPIX, 400);
  EXPECT_EQ(reread.GetMouseSystemStages(), (MouseSystemStages{1, 1, 1, 1, 1, 1}));

  auto keyboard = WithSection<CKeyboardProfiledata>(section);
  EXPECT_EQ(keyboard.GetSystemStages(), KeyboardSystemStages{});
  // CustomLightMode is an array here, yet two default colours come back.
  EXPECT_EQ(keyboard.GetCustomColours(1, 2).size(), 2u);
  EXPECT_EQ(keyboard.GetCustomGroup(), 0);
  keyboard.SetCustomGroup(2);
  EXPECT_EQ(keyboard.Save(), 0);

  auto headset = WithSection<CHs6533Profiledata>(section);
  EXPECT_EQ(headset.GetSystemSetStages(), HeadsetSystemStages{});
  // Preset 2 and custom group 0 read as ten zeros although their members are a number and a
  // string.
  EXPECT_EQ(headset.GetEqBands(2), std::vector<int32_t>(10, 0));
  EXPECT_EQ(headset.GetCustomEqBands(0), std::vector<int32_t>(10, 0));
  EXPECT_TRUE(headset.GetCustomEqNames().empty());
  EXPECT_EQ(headset.Save(), 0);
}

TEST_F(ProfiledataTest, SectionIndexOutOfRangeReadsNothingAndWritesNothing) {
  WriteText(profile_, R"({"Device": [{"LightInfo": {"Red": 1}}]})");
  const std::string before = ReadText(profile_);
  auto p = Make<CBasicProfiledata>();
  // -1 selects no element of "Device".
  p.SetSectionIndex(-1);
  EXPECT_TRUE(p.LoadSection(profile_).isNull());
  // No section to replace, so Save fails and the file keeps its bytes.
  EXPECT_EQ(p.Save(), -1);
  EXPECT_EQ(ReadText(profile_), before);
}

TEST(ProfilePathsTest, KindFilesLiveInTheKindFolders) {
  test::ScopedXdgHome xdg;
  // The old value is copied to a string, because setenv may invalidate the pointer getenv
  // returned.
  const char* old = std::getenv("SKARVEL_DATA_DIR");
  const std::string saved = old != nullptr ? old : "";
  // SKARVEL_DATA_DIR sets the root of the factory files, which sit in its "DefaultData" folder
  // under "<kind>.Json".
  setenv("SKARVEL_DATA_DIR", "/opt/skarvel", 1);
  EXPECT_EQ(FactoryProfilePath("MousePad"), "/opt/skarvel/DefaultData/MousePad.Json");
  const std::string light = LightPresetListPath("HD");
  EXPECT_EQ(light,
            (xdg.dir() / "data" / "Skarvel QX400-RGB" / "HD" / "dulvo_light.config").string());
  // The test expects the folder of the preset list to exist once the path has been asked for.
  EXPECT_TRUE(fs::is_directory(FolderOfPath(light)));
  // Restores the variable to how it was, unsetting it if it was not set, so later tests see the
  // original environment.
  if (old != nullptr) {
    setenv("SKARVEL_DATA_DIR", saved.c_str(), 1);
  } else {
    unsetenv("SKARVEL_DATA_DIR");
  }
}

TEST(ProfilePathsTest, NamesFromFilesNeverLeaveTheFolder) {
  EXPECT_EQ(ProfileFilePath("/data/mouse/", "2024_01_01_00_00_00_000"),
            "/data/mouse/2024_01_01_00_00_00_000.Json");
  // A folder without a trailing separator gets one added.
  EXPECT_EQ(ProfileFilePath("/data/mouse", "x"), "/data/mouse/x.Json");
  // Names that are empty, are dot entries, hold a separator or are absolute all give an empty path
  // instead of one outside the folder.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd"}) {
    EXPECT_EQ(ProfileFilePath("/data/mouse/", bad), "") << bad;
  }
  EXPECT_EQ(ProfileFilePath("", "x"), "");
  // The factory kind name is checked the same way, so ".." gives no path.
  EXPECT_EQ(FactoryProfilePath(".."), "");
}

}  // namespace
}  // namespace skarvel

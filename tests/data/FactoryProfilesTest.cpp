// The factory profiles: every member a kind's profile reads is there, spelt as the readers spell
// it, with values the devices accept; and a new installation's first profile, made from the
// factory file by the profile classes, reads back the factory settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FactoryData.h"
#include "platform/DataPaths.h"
#include "profiles/BasicProfiledata.h"
#include "profiles/Hs6533Profiledata.h"
#include "profiles/JsonFileStore.h"
#include "profiles/KeyboardProfiledata.h"
#include "profiles/MouseProfiledata.h"
#include "profiles/ProfileFiles.h"
#include "support/TempDir.h"

namespace skarvel::test {
namespace {

// Every reader in this file reaches a profile's settings through the first element of the
// document's "Device" member. If that location changes, this helper and every test here change
// with it.
const Json::Value& Section(const Json::Value& document) {
  return json::Element(json::Member(document, "Device"), 0);
}

::testing::AssertionResult IsLightInfo(const Json::Value& v) {
  // Each listed member must be an integer between the two bounds given beside it. Light and Speed
  // take 0 to 4, Fx and MultiColor are 0/1 flags, and the rest fit one byte.
  return IsIntRecord(v, {{"SelectItem", 0, 255},
                         {"Light", 0, 4},
                         {"Speed", 0, 4},
                         {"Fx", 0, 1},
                         {"MultiColor", 0, 1},
                         {"Red", 0, 255},
                         {"Green", 0, 255},
                         {"Blue", 0, 255},
                         {"ZZCCLedMode", 0, 255},
                         {"CustomGroup", 0, 255},
                         {"OldLedmode", 0, 255}});
}

::testing::AssertionResult IsAudioLightInfo(const Json::Value& v) {
  // The background and foreground colours are held as separate byte channels, and the two trailing
  // flags only take 0 or 1.
  return IsIntRecord(v, {{"AudioMode", 0, 255},
                         {"BkColorR", 0, 255},
                         {"BkColorG", 0, 255},
                         {"BkColorB", 0, 255},
                         {"FgColorR", 0, 255},
                         {"FgColorG", 0, 255},
                         {"FgColorB", 0, 255},
                         {"7ColorFlags", 0, 1},
                         {"ColorTypeFlags", 0, 1}});
}

::testing::AssertionResult IsLightList(const Json::Value& v) {
  // An empty list or a non-array fails before any entry is looked at, so a light list needs at
  // least one entry.
  if (!v.isArray() || v.empty()) return ::testing::AssertionFailure() << "no light list";
  for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
    // Null entries are skipped, so the list may have gaps; only the entries that are present must
    // be complete records.
    if (v[i].isNull()) continue;
    ::testing::AssertionResult entry = IsIntRecord(v[i], {{"LEDREGMode", 0, 255},
                                                          {"LEDBrightness", 0, 4},
                                                          {"LEDSpeed", 0, 4},
                                                          {"LEDDirection", 0, 1},
                                                          {"LEDMultiColor", 0, 1},
                                                          {"red", 0, 255},
                                                          {"green", 0, 255},
                                                          {"blue", 0, 255}});
    // The entry's index is put in front of the inner message, e.g. "light list 3: ...", so one bad
    // entry among many can be found.
    if (!entry)
      return ::testing::AssertionFailure() << "light list " << i << ": " << entry.message();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsKeyList(const Json::Value& v) {
  // Unlike the light list, an empty key list passes here. The number of keys is compared with the
  // device defaults in the key list test further down.
  if (!v.isArray()) return ::testing::AssertionFailure() << "no key list";
  for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
    ::testing::AssertionResult entry =
        IsIntRecord(v[i], {{"Assignment", 0, 0xFFFFFF}, {"DefaultAssignment", 0, 0xFFFFFF}});
    // Both the current and the default assignment must fit in 24 bits, 0 to 0xFFFFFF.
    if (!entry) return ::testing::AssertionFailure() << "key " << i << ": " << entry.message();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsBandList(const Json::Value& v) {
  // An equaliser holds exactly ten bands. Nine or eleven fail here, before any band value is read.
  if (!v.isArray() || v.size() != 10) return ::testing::AssertionFailure() << "not ten bands";
  for (const Json::Value& band : v) {
    ::testing::AssertionResult ok = IsIntRecord(band, {{"value", -128, 127}});
    // This returns the failing band's own result without a band index, so the caller adds the
    // preset number.
    if (!ok) return ok;
  }
  return ::testing::AssertionSuccess();
}

// The profile members each kind reads, and nothing else.
TEST(FactoryProfiles, HoldExactlyTheMembersOfTheirKind) {
  // Each case pairs a factory file with the members its kind reads in addition to the three common
  // ones.
  struct Case {
    const char* file;
    std::vector<std::string> members;
  };
  const std::vector<std::string> common = {"LightInfo", "AudioLightInfo", "LightList"};
  // This appends the common members to a kind's own list. The list is taken by value, so every
  // case gets its own copy.
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), common.begin(), common.end());
    return more;
  };
  // The mouse pad adds nothing, so its section must hold exactly the three common members.
  const Case cases[] = {
      {"mouse.Json", with({"KeyList", "DPIStages", "SystemStages", "ReportStages", "CorrectInfo"})},
      {"keyboard.Json", with({"KeyList", "SystemStages", "CustomLightMode"})},
      {"MousePad.Json", with({})},
      {"HD.Json",
       with({"SystemSetStages", "EQHzValueInfo", "CustomEQHzValueInfo", "CustomEQNameInfo"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Json::Value document = ReadFactory(c.file);
    // Every profile keeps its section at "Device"[0]; the profile list names a copy itself.
    ASSERT_TRUE(HasExactMembers(document, {"Device"}));
    // Exactly one element under "Device", so Section() never picks one of several candidates.
    ASSERT_EQ(json::Size(document["Device"]), 1u);
    const Json::Value& section = Section(document);
    ASSERT_TRUE(section.isObject());
    std::vector<std::string> names = section.getMemberNames();
    std::vector<std::string> expected = c.members;
    // Both lists are sorted, so the comparison ignores member order. It still fails on any missing
    // or extra member, e.g. a stray "KeyList" in the pad file.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // All four kinds list the common members, so these three record checks run for every file.
    EXPECT_TRUE(IsLightInfo(section["LightInfo"]));
    EXPECT_TRUE(IsAudioLightInfo(section["AudioLightInfo"]));
    EXPECT_TRUE(IsLightList(section["LightList"]));
    // Only the mouse and keyboard carry a key list.
    if (section.isMember("KeyList")) {
      EXPECT_TRUE(IsKeyList(section["KeyList"]));
    }
  }
}

TEST(FactoryProfiles, MouseSettingsAreWithinWhatTheMouseAccepts) {
  const Json::Value section = Section(ReadFactory("mouse.Json"));

  const Json::Value& dpi = section["DPIStages"];
  // Exactly these two members; an extra one fails like a missing one.
  ASSERT_TRUE(HasExactMembers(dpi, {"StageActive", "StageDPIs"}));
  const Json::Value& stages = dpi["StageDPIs"];
  ASSERT_TRUE(stages.isArray());
  // The profile block has room for exactly five stages.
  ASSERT_EQ(stages.size(), 5u);
  // The active index must be one of the five stages. Being an ASSERT, it stops the test before the
  // index is used to pick a stage below.
  ASSERT_TRUE(IsIntIn(dpi["StageActive"], 0, 4));
  // Starting at 0 makes the DPI list strictly increasing from the first stage: 400, 800, 1600
  // passes, while 800, 800 fails.
  int previous = 0;
  for (Json::ArrayIndex i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(IsIntRecord(stages[i], {{"StageActive", 0, 1},
                                        {"StageXY", 0, 1},
                                        {"StageDPIX", 1, 0xFFFF},
                                        {"StageDPIY", 1, 0xFFFF},
                                        {"StageColorR", 0, 255},
                                        {"StageColorG", 0, 255},
                                        {"StageColorB", 0, 255}}));
    // Stages go from slow to fast, so that "next stage up" speeds the pointer up.
    EXPECT_GT(stages[i]["StageDPIX"].asInt(), previous);
    previous = stages[i]["StageDPIX"].asInt();
  }
  // The stage named as active must also carry its own on flag.
  EXPECT_EQ(stages[dpi["StageActive"].asUInt()]["StageActive"].asInt(), 1)
      << "the active stage is switched off";

  // The member names are spelt exactly as the profile readers spell them. Only the
  // pointer-precision and scroll-page members are 0/1 flags.
  EXPECT_TRUE(IsIntRecord(section["SystemStages"], {{"DoubleClickTime", 0, 0xFFFF},
                                                    {"MouseSpeed", 0, 0xFFFF},
                                                    {"PointerPrecision", 0, 1},
                                                    {"ScorllPage", 0, 1},
                                                    {"WheelScorlllinse", 0, 0xFFFF}}));
  // Five report-rate options.
  EXPECT_TRUE(IsIntRecord(section["ReportStages"], {{"StageActive", 0, 4}}));

  // Each entry describes one tracking surface with its two thresholds, a selection flag and a
  // name.
  const Json::Value& surfaces = section["CorrectInfo"];
  ASSERT_TRUE(surfaces.isArray());
  // Each CorrectSelect is 0 or 1, so a sum of 1 means exactly one surface is selected. An empty
  // array sums to 0 and fails.
  int selected = 0;
  for (const Json::Value& surface : surfaces) {
    ASSERT_TRUE(HasExactMembers(
        surface, {"CorrectPixThresh", "CorrectMinSq", "CorrectSelect", "CorrectName"}));
    EXPECT_TRUE(IsIntIn(surface["CorrectPixThresh"], 0, 255));
    EXPECT_TRUE(IsIntIn(surface["CorrectMinSq"], 0, 255));
    EXPECT_TRUE(IsIntIn(surface["CorrectSelect"], 0, 1));
    // A name must be a non-empty string.
    EXPECT_TRUE(surface["CorrectName"].isString() && !surface["CorrectName"].asString().empty());
    selected += surface["CorrectSelect"].asInt();
  }
  EXPECT_EQ(selected, 1) << "one surface is the one in use";
}

TEST(FactoryProfiles, KeyboardSettingsAreWithinWhatTheKeyboardAccepts) {
  const Json::Value section = Section(ReadFactory("keyboard.Json"));
  // Four repeat delays and four report rates.
  EXPECT_TRUE(IsIntRecord(section["SystemStages"], {{"Repeat", 0, 0xFFFF},
                                                    {"RepeatDelay", 0, 3},
                                                    {"Key6Flag", 0, 1},
                                                    {"PollingRate", 0, 3},
                                                    {"WFlag", 0, 1},
                                                    {"WinFlag", 0, 1}}));

  // Exactly the colour groups and the index of the group in use.
  const Json::Value& custom = section["CustomLightMode"];
  ASSERT_TRUE(HasExactMembers(custom, {"LightColorInfo", "CustomLightModeGroupIndex"}));
  const Json::Value& groups = custom["LightColorInfo"];
  ASSERT_TRUE(groups.isArray());
  // At least one group, so the index range checked below is never empty.
  ASSERT_FALSE(groups.empty());
  for (Json::ArrayIndex g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(g);
    // One colour per key, as the keyboard asks for a group.
    ASSERT_TRUE(groups[g].isArray());
    // Each group holds one colour record per key, kKeyboardKeys entries.
    ASSERT_EQ(groups[g].size(), static_cast<Json::ArrayIndex>(kKeyboardKeys));
    for (const Json::Value& colour : groups[g]) {
      ASSERT_TRUE(IsIntRecord(
          colour, {{"Red", 0, 255}, {"Green", 0, 255}, {"Blue", 0, 255}, {"Alpha", 0, 255}}));
    }
  }
  // Held as a signed 64-bit value so the bound groupCount - 1 is computed in a signed type: with
  // three groups the index must be 0 to 2.
  const int64_t groupCount = groups.size();
  ASSERT_TRUE(IsIntIn(custom["CustomLightModeGroupIndex"], 0, groupCount - 1));
  // The light record and the custom light mode name the same group.
  EXPECT_EQ(section["LightInfo"]["CustomGroup"], custom["CustomLightModeGroupIndex"]);
}

// Band values of the twelve equaliser presets, as the headset applies them.
constexpr int kEqPresets[12][10] = {
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},   {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
    {10, 4, 0, -3, -4, -3, -2, -1, 0, 0}, {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},  {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
    {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},  {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
    {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},  {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
};

TEST(FactoryProfiles, HeadsetSettingsAreWithinWhatTheHeadsetAccepts) {
  const Json::Value section = Section(ReadFactory("HD.Json"));
  // EqType runs 1 to 13 and MagicType 1 to 4; 0 is not an accepted value for either.
  EXPECT_TRUE(IsIntRecord(section["SystemSetStages"], {{"MagicEnable", 0, 1},
                                                       {"MagicType", 1, 4},
                                                       {"EqType", 1, 13},
                                                       {"CustomEqSeletIndex", 0, 255},
                                                       {"MicInSelect", 0, 1},
                                                       {"MicInValue", 0, 100},
                                                       {"MicMoniterSelect", 0, 1},
                                                       {"MicMoniterValue", 0, 100}}));

  // Index 0 is never read; 1 to 12 are the presets (their values are read back below).
  const Json::Value& presets = section["EQHzValueInfo"];
  ASSERT_TRUE(presets.isArray());
  // Thirteen entries: the unused slot 0 plus the twelve presets.
  ASSERT_EQ(presets.size(), 13u);
  for (Json::ArrayIndex p = 0; p < presets.size(); ++p) {
    // The unused slot 0 must still be a valid ten-band list.
    EXPECT_TRUE(IsBandList(presets[p])) << "preset " << p;
  }

  // Custom equalisers come in name and band pairs.
  const Json::Value& names = section["CustomEQNameInfo"];
  const Json::Value& bands = section["CustomEQHzValueInfo"];
  ASSERT_TRUE(names.isArray() && bands.isArray());
  // The loop below indexes both arrays by the count of names.
  EXPECT_EQ(names.size(), bands.size());
  for (Json::ArrayIndex i = 0; i < names.size(); ++i) {
    // Each name entry is an object holding only a string "Name".
    EXPECT_TRUE(HasExactMembers(names[i], {"Name"}) && names[i]["Name"].isString());
    EXPECT_TRUE(IsBandList(bands[i]));
  }
}

TEST(FactoryProfiles, KeyListsCarryTheFactoryFunctionOfEveryButtonAndKey) {
  struct Case {
    const char* file;
    // The factory assignment of each key, in key order.
    std::vector<KeyAssignment> defaults;
  };
  // The default tables are copied into vectors so both kinds share one case type.
  const auto& mouse = MouseButtonDefaults();
  const auto& keyboard = KeyboardKeyDefaults();
  const Case cases[] = {
      {"mouse.Json", {mouse.begin(), mouse.end()}},
      {"keyboard.Json", {keyboard.begin(), keyboard.end()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CBasicProfiledata profile;
    // The factory file is made the default path and then loaded directly from that path, so no
    // user file is involved.
    profile.SetDefaultPath(FactoryPath(c.file));
    profile.LoadSection(profile.GetDefaultPath());
    const std::vector<KeyAssignmentEntry> keys = profile.GetKeyList();
    // The list must have exactly one entry per default; the element checks below rely on this
    // size.
    ASSERT_EQ(keys.size(), c.defaults.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(i);
      // Entries are in key order, so the position in the list is the key index.
      EXPECT_EQ(keys[i].keyIndex, i);
      // The device finds each key in its key table by this default; a factory profile assigns
      // every key its default.
      EXPECT_EQ(keys[i].defaultAssignment, c.defaults[i]);
      // The current assignment must equal the default, for every key.
      EXPECT_EQ(keys[i].current, keys[i].defaultAssignment);
    }
  }
}

// A new installation: the user's first profile file does not exist yet, so loading it takes the
// factory section and writes it into the user's file. Everything read back is the factory data.
class NewInstallation : public ::testing::Test {
 protected:
  template <class Profile>
  std::unique_ptr<Profile> LoadFirstProfile(const char* kind) {
    auto profile = std::make_unique<Profile>();
    FactoryPath("");  // the factory folder is the repository's
    // The factory path is set before loading, so that loading a user file that does not exist yet
    // can fall back to it.
    profile->SetDefaultPath(FactoryProfilePath(kind));
    // The user file sits in the kind's user data folder; its path is kept so the read-back below
    // uses the same path.
    userFile_ = UserDataFolder(kind) + "first.Json";
    profile->SetProfilePath(userFile_);
    profile->LoadSection(profile->GetProfilePath());
    // The expected value is read straight from the factory file, independently of the profile
    // classes.
    const Json::Value factory = Section(ReadFactory(std::string(kind) + ".Json"));
    // The section held in memory must match the factory section.
    EXPECT_EQ(profile->Section(), factory);
    // The user file must exist and hold the factory section after loading.
    EXPECT_EQ(Section(JsonFileStore().ReadJson(userFile_)), factory) << "user file not made";
    return profile;
  }

  ScopedXdgHome home_;
  // Path of the user file made by the last LoadFirstProfile call.
  std::string userFile_;
};

TEST_F(NewInstallation, MouseProfileReadsBackTheFactoryMouse) {
  auto profile = LoadFirstProfile<CMouseProfiledata>("mouse");
  // One key list entry per mouse button.
  EXPECT_EQ(profile->GetKeyList().size(), static_cast<std::size_t>(kMouseButtons));
  const std::vector<DpiStage> stages = profile->GetDpiStages();
  ASSERT_EQ(stages.size(), 5u);
  // The active stage is bounded to 0 to 4 before it is used to index the stages.
  ASSERT_GE(profile->GetActiveStage(), 0);
  ASSERT_LT(profile->GetActiveStage(), 5);
  EXPECT_EQ(stages[profile->GetActiveStage()].StageActive, 1);
  const std::vector<CorrectInfoEntry> surfaces = profile->GetCorrectInfo();
  // This requires at least one selected surface; the factory file test already requires exactly
  // one.
  EXPECT_TRUE(std::any_of(surfaces.begin(), surfaces.end(),
                          [](const CorrectInfoEntry& e) { return e.CorrectSelect != 0; }));
  const MouseSystemStages system = profile->GetMouseSystemStages();
  // Zero in either value would leave the mouse unusable with its first profile.
  EXPECT_GT(system.WheelScorlllinse, 0) << "the wheel would not scroll";
  EXPECT_GT(system.MouseSpeed, 0) << "the pointer would not move";
}

TEST_F(NewInstallation, KeyboardProfileReadsBackTheFactoryKeyboard) {
  auto profile = LoadFirstProfile<CKeyboardProfiledata>("keyboard");
  EXPECT_EQ(profile->GetKeyList().size(), static_cast<std::size_t>(kKeyboardKeys));
  // Reading a group fills in what it lacks; the factory groups lack nothing.
  const Json::Value before = profile->Section();
  // The group count comes from the loaded section itself rather than from a constant.
  const int groups = static_cast<int>(
      json::Size(json::Member(json::Member(before, "CustomLightMode"), "LightColorInfo")));
  for (int g = 0; g < groups; ++g) {
    // Each group must come back with one colour per key.
    EXPECT_EQ(profile->GetCustomColours(g, kKeyboardKeys).size(),
              static_cast<std::size_t>(kKeyboardKeys));
  }
  // An unchanged section proves that reading the groups filled nothing in.
  EXPECT_EQ(profile->Section(), before);
  // The group read through the custom mode and the group in the light record must agree.
  EXPECT_EQ(profile->GetCustomGroup(), profile->GetLightInfo().CustomGroup);
}

TEST_F(NewInstallation, HeadsetProfileReadsBackThePresetsUntouched) {
  auto profile = LoadFirstProfile<CHs6533Profiledata>("HD");
  const Json::Value before = profile->Section();
  // Presets are numbered 1 to 12 and map to row preset - 1 of kEqPresets, e.g. preset 5 is row 4,
  // all zeros.
  for (int preset = 1; preset <= 12; ++preset) {
    const std::vector<int32_t> bands = profile->GetEqBands(preset);
    EXPECT_EQ(bands, std::vector<int32_t>(kEqPresets[preset - 1], kEqPresets[preset - 1] + 10))
        << preset;
  }
  // Reading the presets must not change the section.
  EXPECT_EQ(profile->Section(), before) << "reading the presets had to fill something in";
  // The factory headset profile has no custom equalisers.
  EXPECT_TRUE(profile->GetCustomEqNames().empty());
  // The parsed EqType must equal the raw member of the section.
  EXPECT_EQ(profile->GetSystemSetStages().EqType, before["SystemSetStages"]["EqType"].asInt());
}

TEST_F(NewInstallation, MousePadProfileReadsBackItsLighting) {
  auto profile = LoadFirstProfile<CBasicProfiledata>("MousePad");
  // The raw light record of the loaded section, compared field by field with the parsed record.
  const Json::Value& light = profile->Section()["LightInfo"];
  const LightInfoRecord record = profile->GetLightInfo();
  EXPECT_EQ(record.SelectItem, light["SelectItem"].asInt());
  EXPECT_EQ(record.Light, light["Light"].asInt());
  EXPECT_EQ(record.Red, light["Red"].asInt());
  // One parsed light entry per element of the raw LightList, null entries included.
  EXPECT_EQ(profile->GetLightList().size(), profile->Section()["LightList"].size());
}

}  // namespace
}  // namespace skarvel::test

/*
 * Checks deleting a macro together with repairing the keys that refer to it.
 * RepairKeysForDeletedMacro gives keys that used the deleted macro their default, and moves higher
 * macro indexes down by one. KeysUseMacro looks for a current reference. DeleteMacroWithKeyRepair
 * asks a callback to confirm when the current profile uses the macro. It then repairs that profile
 * in memory and on disk, repairs each listed profile file once, and drops the macro and its file
 * from the library.
 */
#include "macros/MacroKeyRepair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MacroTestUtil.h"
#include "macros/MacroLibrary.h"
#include "profiles/JsonFileStore.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

using test::ReadFile;

namespace fs = std::filesystem;

constexpr KeyAssignment kLeft{0x10, 0x01, 0};
constexpr KeyAssignment kRight{0x10, 0x02, 0};
constexpr KeyAssignment kMiddle{0x10, 0x04, 0};
constexpr KeyAssignment kStageUp{0x13, 1, 0};

// The mode byte must survive a repair.
constexpr KeyAssignment Macro(uint8_t index, uint8_t mode = 0) {
  return {0x70, index, mode};
}
// The third byte is a count the repair must keep.
constexpr KeyAssignment Repeat(uint8_t index, uint8_t count) {
  return {0x71, index, count};
}

KeyAssignmentEntry Key(KeyAssignment current, KeyAssignment defaults) {
  KeyAssignmentEntry entry;
  entry.current = current;
  entry.defaultAssignment = defaults;
  return entry;
}

// A reference to the deleted index takes the default, even when the default is itself a macro. A
// higher index drops by one with its mode or count kept, so Repeat(49, 200) becomes Repeat(48,
// 200). Lower indexes and other first bytes such as 0x72 stay as they are.
TEST(MacroKeyRepairWalk, DeletedMacroGivesTheDefaultLaterMacrosMoveDown) {
  struct Case {
    const char* what;
    KeyAssignment before;
    KeyAssignment defaults;
    int deleted;
    KeyAssignment after;
  };
  const Case cases[] = {
      {"plays the deleted macro", Macro(1, 2), kRight, 1, kRight},
      {"repeats the deleted macro", Repeat(1, 9), kMiddle, 1, kMiddle},
      {"plays a later macro", Macro(2, 3), kRight, 1, Macro(1, 3)},
      {"repeats a later macro", Repeat(49, 200), kRight, 0, Repeat(48, 200)},
      {"plays an earlier macro", Macro(0, 1), kRight, 1, Macro(0, 1)},
      {"plays a macro past the list", Macro(200), kRight, 3, Macro(199)},
      {"not a macro, index-like bytes", KeyAssignment{0x72, 1, 0}, kRight, 1,
       KeyAssignment{0x72, 1, 0}},
      {"button", kLeft, kLeft, 0, kLeft},
      {"deleted macro, default is a macro too", Macro(0), Macro(5), 0, Macro(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyAssignmentEntry> keys = {Key(c.before, c.defaults)};
    const bool changed = RepairKeysForDeletedMacro(keys, c.deleted);
    EXPECT_EQ(keys[0].current, c.after);
    EXPECT_EQ(keys[0].defaultAssignment, c.defaults);
    // Defaults are never rewritten, and the result is true exactly when the current assignment
    // changed.
    EXPECT_EQ(changed, !(c.before == c.after));
  }
}

TEST(MacroKeyRepairWalk, UsesMacroLooksAtCurrentAssignmentsOnly) {
  const std::vector<KeyAssignmentEntry> keys = {Key(kLeft, Macro(1)), Key(Repeat(2, 5), kRight)};
  // Key 0's default refers to macro 1 but its current assignment does not, so macro 1 counts as
  // unused.
  EXPECT_FALSE(KeysUseMacro(keys, 1));
  EXPECT_TRUE(KeysUseMacro(keys, 2));
  EXPECT_FALSE(KeysUseMacro({}, 0));
}

// A device folder with a factory profile, a profile list, profile files and a macro library of
// three macros.
class MacroDeletionTest : public ::testing::Test {
 protected:
  MacroDeletionTest() {
    // The folder ends in a slash because paths below append file names to it. The library lists a,
    // b and c, each with a file holding no events.
    folder_ = device_.str() + "/";
    WriteProfile(factory_ / "mouse.Json", "factory",
                 {Key(kLeft, kLeft), Key(kRight, kRight), Key(kMiddle, kMiddle)});
    Json::Value macros;
    for (const char* name : {"a", "b", "c"}) {
      Json::Value entry;
      entry["MacroName"] = name;
      entry["Guid"] = std::string("guid_") + name;
      macros["MacroInfo"].append(entry);
      std::ofstream(device_ / (std::string("guid_") + name + ".mac")) << R"({"Events":[]})";
    }
    EXPECT_EQ(store_.WriteJson(folder_ + "macro.config", macros), 0);
    library_.SetFolder(folder_);
    library_.LoadList();
  }

  void WriteProfile(const fs::path& path, const std::string& name,
                    const std::vector<KeyAssignmentEntry>& keys) {
    Json::Value document;
    document["profilename"] = name;
    document["profileUUID"] = path.stem().string();
    Json::Value& list = document["Device"][0]["KeyList"] = Json::arrayValue;
    for (const KeyAssignmentEntry& key : keys) {
      Json::Value element;
      element["Assignment"] = key.current.Encode();
      element["DefaultAssignment"] = key.defaultAssignment.Encode();
      list.append(element);
    }
    // An unrelated member that a rewrite must carry through unchanged.
    document["Device"][0]["LightInfo"]["Light"] = 3;
    ASSERT_EQ(store_.WriteJson(path.string(), document), 0);
  }

  void WriteProfileList(const std::vector<std::string>& uuids) {
    Json::Value list;
    list["profilelist"] = Json::arrayValue;
    for (const std::string& uuid : uuids) {
      Json::Value entry;
      entry["profilename"] = uuid;
      entry["profileUUID"] = uuid;
      entry["profileislink"] = 0;
      entry["profilelinkmame"] = "";
      list["profilelist"].append(entry);
    }
    list["profileselect"] = 0;
    ASSERT_EQ(store_.WriteJson(folder_ + "ProfileList.ini", list), 0);
  }

  std::vector<KeyAssignment> AssignmentsOnDisk(const std::string& uuid) const {
    const Json::Value document = store_.ReadJson(folder_ + uuid + ".Json");
    std::vector<KeyAssignment> result;
    for (const Json::Value& key : document["Device"][0]["KeyList"]) {
      result.push_back(KeyAssignment::Decode(key["Assignment"].asInt64()));
    }
    return result;
  }

  // The current profile as a device holds it.
  void LoadCurrent(const std::string& uuid) {
    current_.SetDefaultPath((factory_ / "mouse.Json").string());
    current_.SetProfilePath(folder_ + uuid + ".Json");
    current_.LoadSection(current_.GetProfilePath());
  }

  // Builds a fresh ProfileList for each call; the callback counts questions and returns the given
  // answer.
  MacroDeletionResult Delete(int index, bool answer = true) {
    ProfileList profiles;
    profiles.SetPaths(folder_, (factory_ / "mouse.Json").string());
    return DeleteMacroWithKeyRepair(library_, index, current_, profiles, [&] {
      ++questions_;
      return answer;
    });
  }

  JsonFileStore store_;
  test::TempDir device_;
  test::TempDir factory_;
  std::string folder_;
  MacroLibrary library_;
  CBasicProfiledata current_;
  int questions_ = 0;
};

TEST_F(MacroDeletionTest, OtherProfilesAreRepairedOnDisk) {
  WriteProfile(device_ / "p0.Json", "current", {Key(kLeft, kLeft), Key(Macro(0), kRight)});
  WriteProfile(device_ / "p1.Json", "game",
               {Key(Macro(2, 1), kLeft), Key(Repeat(1, 4), kRight), Key(Macro(0, 3), kMiddle)});
  WriteProfile(device_ / "p2.Json", "work", {Key(kStageUp, kLeft), Key(Macro(0), kRight)});
  WriteProfileList({"p0", "p1", "p2"});
  LoadCurrent("p0");
  const std::string untouched = ReadFile(device_ / "p2.Json");
  const std::string currentBefore = ReadFile(device_ / "p0.Json");

  const MacroDeletionResult result = Delete(1);

  EXPECT_EQ(result.outcome, MacroDeletion::kDeleted);
  EXPECT_EQ(questions_, 0);  // the current profile does not use macro 1
  EXPECT_FALSE(result.currentKeysChanged);
  EXPECT_TRUE(result.unwrittenProfiles.empty());
  // Macro 2 is now macro 1; the key that repeated macro 1 has its default again.
  EXPECT_EQ(AssignmentsOnDisk("p1"),
            (std::vector<KeyAssignment>{Macro(1, 1), kRight, Macro(0, 3)}));
  const Json::Value p1 = store_.ReadJson(folder_ + "p1.Json");
  EXPECT_EQ(p1["profilename"].asString(), "game");
  EXPECT_EQ(p1["Device"][0]["LightInfo"]["Light"].asInt(), 3);
  // The rewrite keeps the key's default, not just its assignment.
  EXPECT_EQ(p1["Device"][0]["KeyList"][1]["DefaultAssignment"].asInt(), kRight.Encode());
  // Profiles without a change are not rewritten.
  EXPECT_EQ(ReadFile(device_ / "p2.Json"), untouched);
  // p0 has only kLeft and macro 0, below the deleted index, so it is not rewritten.
  EXPECT_EQ(ReadFile(device_ / "p0.Json"), currentBefore);
  EXPECT_EQ(library_.names(), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(fs::exists(device_ / "guid_b.mac"));
}

TEST_F(MacroDeletionTest, CurrentProfileIsRepairedInMemoryAndSavedAfterConfirmation) {
  WriteProfile(device_ / "p0.Json", "current",
               {Key(Macro(1), kLeft), Key(Macro(2), kRight), Key(kMiddle, kMiddle)});
  WriteProfile(device_ / "p1.Json", "other", {Key(Macro(2), kLeft)});
  WriteProfileList({"p0", "p1"});
  LoadCurrent("p0");

  const MacroDeletionResult result = Delete(1, true);

  EXPECT_EQ(result.outcome, MacroDeletion::kDeleted);
  EXPECT_EQ(questions_, 1);
  EXPECT_TRUE(result.currentKeysChanged);
  // Walking p0 again from the list would treat its new Macro(1), moved down from 2, as the deleted
  // macro and turn it into kRight.
  const std::vector<KeyAssignment> expected = {kLeft, Macro(1), kMiddle};
  EXPECT_EQ(AssignmentsOnDisk("p0"), expected);
  std::vector<KeyAssignment> inMemory;
  for (const KeyAssignmentEntry& key : current_.GetKeyList()) inMemory.push_back(key.current);
  EXPECT_EQ(inMemory, expected);
  // The current profile is walked once, not again as one of the listed profiles.
  EXPECT_EQ(AssignmentsOnDisk("p1"), (std::vector<KeyAssignment>{Macro(1)}));
}

TEST_F(MacroDeletionTest, KeepingTheMacroChangesNoFileAtAll) {
  WriteProfile(device_ / "p0.Json", "current", {Key(Macro(1), kLeft)});
  WriteProfile(device_ / "p1.Json", "other", {Key(Macro(2), kLeft), Key(Macro(1), kRight)});
  WriteProfileList({"p0", "p1"});
  LoadCurrent("p0");
  const std::string p0 = ReadFile(device_ / "p0.Json");
  const std::string p1 = ReadFile(device_ / "p1.Json");
  const std::string list = ReadFile(device_ / "macro.config");

  const MacroDeletionResult result = Delete(1, false);

  // Declining leaves every file, the library and the keys in memory exactly as they were.
  EXPECT_EQ(result.outcome, MacroDeletion::kCancelled);
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(ReadFile(device_ / "p0.Json"), p0);
  EXPECT_EQ(ReadFile(device_ / "p1.Json"), p1);
  EXPECT_EQ(ReadFile(device_ / "macro.config"), list);
  EXPECT_EQ(library_.size(), 3u);
  EXPECT_EQ(current_.GetKeyList()[0].current, Macro(1));
}

TEST_F(MacroDeletionTest, NoSuchMacroTouchesNothing) {
  WriteProfile(device_ / "p1.Json", "other", {Key(Macro(2), kLeft)});
  WriteProfileList({"p0", "p1"});
  LoadCurrent("p0");
  const std::string p1 = ReadFile(device_ / "p1.Json");
  // With three macros, 3 and -1 fail before anything is asked or written.
  EXPECT_EQ(Delete(3).outcome, MacroDeletion::kFailed);
  EXPECT_EQ(Delete(-1).outcome, MacroDeletion::kFailed);
  EXPECT_EQ(ReadFile(device_ / "p1.Json"), p1);
  EXPECT_EQ(library_.size(), 3u);
}

TEST_F(MacroDeletionTest, DuplicateAndUnsafeListEntriesAndBadProfilesDoNotDerailTheWalk) {
  WriteProfile(device_ / "p0.Json", "current", {Key(kLeft, kLeft)});
  WriteProfile(device_ / "p1.Json", "twice listed", {Key(Macro(2), kLeft)});
  WriteProfile(device_ / "p3.Json", "after the bad ones", {Key(Repeat(2, 7), kLeft)});
  std::ofstream(device_ / "broken.Json") << "{ not json";
  std::ofstream(device_ / "wrong.Json") << R"({"Device": [{"KeyList": {"0": 1}}]})";
  // A profile outside the folder that an unsafe identifier would reach.
  const test::TempDir outside;
  WriteProfile(outside / "victim.Json", "victim", {Key(Macro(2), kLeft)});
  const std::string victim = ReadFile(outside / "victim.Json");
  const std::string escape = "../" + outside.path().filename().string() + "/victim";
  // The list holds a duplicate, a path out of the folder, an empty identifier, a broken file, a
  // file whose KeyList is an object, and a missing file; p3 comes last so the walk must get past
  // them all.
  WriteProfileList({"p0", "p1", "p1", escape, "", "broken", "wrong", "missing", "p3"});
  LoadCurrent("p0");

  const MacroDeletionResult result = Delete(1);

  EXPECT_EQ(result.outcome, MacroDeletion::kDeleted);
  // A second pass would have moved Macro(1) on to Macro(0).
  EXPECT_EQ(AssignmentsOnDisk("p1"), (std::vector<KeyAssignment>{Macro(1)}));  // once, not twice
  EXPECT_EQ(AssignmentsOnDisk("p3"), (std::vector<KeyAssignment>{Repeat(1, 7)}));
  EXPECT_EQ(ReadFile(outside / "victim.Json"), victim);
}

// With no ProfileList.ini, p1 keeps its bytes even though it also refers to macro 2.
TEST_F(MacroDeletionTest, WithoutAProfileListOnlyTheCurrentProfileIsRepaired) {
  WriteProfile(device_ / "p0.Json", "current", {Key(Macro(2), kLeft)});
  WriteProfile(device_ / "p1.Json", "unlisted", {Key(Macro(2), kLeft)});
  LoadCurrent("p0");
  const std::string p1 = ReadFile(device_ / "p1.Json");
  EXPECT_EQ(Delete(0).outcome, MacroDeletion::kDeleted);
  EXPECT_EQ(AssignmentsOnDisk("p0"), (std::vector<KeyAssignment>{Macro(1)}));
  EXPECT_EQ(ReadFile(device_ / "p1.Json"), p1);
}

}  // namespace
}  // namespace skarvel

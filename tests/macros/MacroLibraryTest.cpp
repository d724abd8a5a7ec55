/*
 * Tests a MacroLibrary that keeps a list file, macro.config, and one event file per macro named
 * after its guid plus ".mac", all inside a temporary folder. The fixture gives the library a clock
 * that returns the now_ member, so a test fixes or moves time by assigning to now_. Most tests
 * seed the folder with WriteList or WriteFile, call LoadList, act, and then compare both the
 * library's memory and the bytes or names on disk. The cases cover guid creation, creating,
 * renaming, deleting, importing, exporting, damaged input, paths that leave the folder, and
 * several libraries writing one list at once.
 */
#include "macros/MacroLibrary.h"

#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "MacroTestUtil.h"
#include "profiles/JsonFileStore.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

// The files of a folder, its lock file (".lock", made by the first change) not counted.
std::ptrdiff_t FileCount(const std::filesystem::path& folder) {
  // Returned as ptrdiff_t so it compares directly with int literals such as 2; folders inside the
  // folder count as entries too.
  std::ptrdiff_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != ".lock") ++count;
  }
  return count;
}

using test::Event;
using test::ReadFile;
using test::WriteFile;

namespace fs = std::filesystem;
using std::chrono::system_clock;

// 2020-05-01 13:02:03.045 local time.
system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second,
                                   int millisecond) {
  // Zero-initialised first, so every field not set below is 0 when mktime reads it.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies, so the fields read as wall-clock local
  // time in any season.
  tm.tm_isdst = -1;
  // mktime works in whole seconds, so the milliseconds are added afterwards: (2020,5,1,13,2,3,45)
  // becomes the guid "2020_05_01_13_02_03_045".
  return system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(millisecond);
}

// Documents are read through the same JsonFileStore the tests write with, so assertions see what
// that store parses.
Json::Value ReadDoc(const fs::path& path) {
  return JsonFileStore().ReadJson(path.string());
}

class MacroLibraryTest : public ::testing::Test {
 protected:
  // Members start in declaration order, so dir_ and now_ exist before library_ runs this
  // constructor. The lambda reads now_ on every call rather than copying it.
  MacroLibraryTest() : library_([this] { return now_; }) { library_.SetFolder(dir_.str()); }

  // A list file of these names, with guids g0, g1, ...
  void WriteList(const std::vector<std::string>& names) {
    // An empty names list still writes "MacroInfo" as an empty array.
    Json::Value document;
    Json::Value& info = document["MacroInfo"] = Json::arrayValue;
    for (std::size_t i = 0; i < names.size(); ++i) {
      Json::Value entry;
      entry["MacroName"] = names[i];
      // Guids are "g" plus the position, so the first macro's event file is g0.mac.
      entry["Guid"] = "g" + std::to_string(i);
      info.append(entry);
    }
    // An ASSERT inside a void helper only ends the helper on failure; the calling test keeps
    // running.
    ASSERT_EQ(JsonFileStore().WriteJson((dir_ / "macro.config").string(), document), 0);
  }

  // Reads the names back from the file itself, independent of what the library holds in memory.
  std::vector<std::string> ListNamesOnDisk() const {
    std::vector<std::string> names;
    const Json::Value document = ReadDoc(dir_ / "macro.config");
    for (const Json::Value& entry : document["MacroInfo"]) {
      names.push_back(json::AsString(json::Member(entry, "MacroName")));
    }
    return names;
  }

  test::TempDir dir_;
  system_clock::time_point now_ = LocalTime(2020, 5, 1, 13, 2, 3, 45);
  MacroLibrary library_;
};

// Five guids taken in the same millisecond run 045 to 049. Moving the clock back an hour still
// yields 050, so guids never go backward.
TEST_F(MacroLibraryTest, GuidsAreUniqueWithinOneMillisecondAndAfterTheClockGoesBack) {
  std::set<std::string> seen;
  // insert().second is false only for a guid already seen.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(seen.insert(library_.NewGuid()).second);
  EXPECT_EQ(*seen.begin(), "2020_05_01_13_02_03_045");
  EXPECT_EQ(*seen.rbegin(), "2020_05_01_13_02_03_049");
  now_ -= std::chrono::hours(1);
  EXPECT_EQ(library_.NewGuid(), "2020_05_01_13_02_03_050");
}

// Event files 045 and 046 already exist, so the first free guid at 045 is 047.
TEST_F(MacroLibraryTest, GuidsSkipEventFilesAlreadyInTheFolder) {
  WriteFile(dir_ / "2020_05_01_13_02_03_045.mac", "{}");
  WriteFile(dir_ / "2020_05_01_13_02_03_046.mac", "{}");
  EXPECT_EQ(library_.NewGuid(), "2020_05_01_13_02_03_047");
}

TEST_F(MacroLibraryTest, LoadListKeepsOrderAndUnicodeNames) {
  WriteList({"Reload", "连发", "macro_3"});
  library_.LoadList();
  ASSERT_EQ(library_.size(), 3u);
  EXPECT_EQ(library_.names(), (std::vector<std::string>{"Reload", "连发", "macro_3"}));
  EXPECT_EQ(library_.entries()[1].guid, "g1");
  // A freshly loaded list has no macro selected.
  EXPECT_EQ(library_.selected(), -1);
}

// Empty text reads as an empty list and is not kept aside. Text that cannot be parsed, or whose
// "MacroInfo" is not an array, is copied aside. Inside an array, members that are not objects keep
// their position with an empty name, and the number 12 reads as the name "12".
TEST_F(MacroLibraryTest, BadListFilesReadAsEmptyOrKeepTheirPositions) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    bool keptAside;  // unusable: saved as macro.config.bad before the list is rewritten
  };
  const Case cases[] = {
      {"", {}, false},
      {"{", {}, true},
      {"not json", {}, true},
      {"[]", {}, true},
      {R"({"MacroInfo": 5})", {}, true},
      {R"({"MacroInfo": {"MacroName": "a"}})", {}, true},
      {R"({"MacroInfo": [{"MacroName": "a"}, 7, null, {"MacroName": 12, "Guid": []}]})",
       {"a", "", "", "12"},
       false},
      {"// saved by hand\n{\"MacroInfo\": [{\"MacroName\": \"x\", \"Guid\": \"g\"}]}",
       {"x"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the copy left by the previous case, so each case's check sees only its own.
    fs::remove(dir_ / "macro.config.bad");
    WriteFile(dir_ / "macro.config", c.text);
    library_.LoadList();
    EXPECT_EQ(library_.names(), c.names);
    // Whatever was read, the library stays usable.
    EXPECT_FALSE(library_.CreateMacro().empty());
    // One CreateMacro adds one entry in memory and one on disk, whatever state was loaded.
    EXPECT_EQ(library_.size(), c.names.size() + 1);
    EXPECT_EQ(ListNamesOnDisk().size(), c.names.size() + 1);
    EXPECT_EQ(fs::exists(dir_ / "macro.config.bad"), c.keptAside);
    if (c.keptAside) {
      EXPECT_EQ(ReadFile(dir_ / "macro.config.bad"), c.text);
    }
    // Only the first write keeps the damaged file: the second must not replace the copy.
    EXPECT_FALSE(library_.CreateMacro().empty());
    if (c.keptAside) {
      EXPECT_EQ(ReadFile(dir_ / "macro.config.bad"), c.text);
    }
  }
  // With no list file at all, LoadList gives an empty library.
  fs::remove(dir_ / "macro.config");
  library_.LoadList();
  EXPECT_EQ(library_.size(), 0u);
}

// Names compare without regard to case, so "MACRO_1" occupies 1. "macro_01" and "macro_1 " are
// different names, so 1 stays free.
TEST_F(MacroLibraryTest, CreateTakesTheSmallestFreeNumberIgnoringCase) {
  struct Case {
    std::vector<std::string> existing;
    std::string created;
  };
  const Case cases[] = {
      {{}, "macro_1"},
      {{"macro_1", "macro_3"}, "macro_2"},
      {{"MACRO_1"}, "macro_2"},
      {{"macro_2", "Macro_1", "macro_3"}, "macro_4"},
      {{"macro_01", "macro_1 "}, "macro_1"},
  };
  for (const Case& c : cases) {
    // Each case rewrites and reloads the list, so earlier cases leave nothing behind.
    WriteList(c.existing);
    library_.LoadList();
    EXPECT_EQ(library_.CreateMacro(), c.created);
    // The new macro is appended and selected, so its index equals the old count.
    EXPECT_EQ(library_.selected(), static_cast<int>(c.existing.size()));
    std::vector<std::string> expected = c.existing;
    expected.push_back(c.created);
    EXPECT_EQ(ListNamesOnDisk(), expected);
  }
}

TEST_F(MacroLibraryTest, CreateStoresTheGuidAndMakesNoEventFile) {
  library_.LoadList();
  ASSERT_EQ(library_.CreateMacro(), "macro_1");
  const Json::Value document = ReadDoc(dir_ / "macro.config");
  EXPECT_EQ(document["MacroInfo"][0]["Guid"].asString(), "2020_05_01_13_02_03_045");
  EXPECT_FALSE(fs::exists(dir_ / "2020_05_01_13_02_03_045.mac"));
  // The guid of a macro that was never saved points to no file, and LoadEvents on it gives no
  // events.
  EXPECT_TRUE(library_.LoadEvents(0).empty());
  // The file ends with a line break, as every file of ours does.
  EXPECT_EQ(ReadFile(dir_ / "macro.config").back(), '\n');
}

// 49 listed plus one created makes 50. After that, both Create and Import return "" and leave the
// list file byte-for-byte the same.
TEST_F(MacroLibraryTest, CreateAndImportStopAtFiftyMacros) {
  std::vector<std::string> names;
  for (int i = 0; i < 49; ++i) names.push_back("m" + std::to_string(i));
  WriteList(names);
  library_.LoadList();
  EXPECT_EQ(library_.CreateMacro(), "macro_1");
  const std::string before = ReadFile(dir_ / "macro.config");
  const fs::path source = dir_ / "outside.mac";
  WriteFile(source, R"({"Events":[]})");

  EXPECT_EQ(library_.CreateMacro(), "");
  EXPECT_EQ(library_.ImportMacro(source.string()), "");
  EXPECT_EQ(library_.size(), 50u);
  EXPECT_EQ(ReadFile(dir_ / "macro.config"), before);
}

// Blank means empty or only whitespace, including tab and newline. Duplicate checks ignore case
// and include the macro's own name. Indices 2 and -1 are out of range. No case changes memory or
// the file.
TEST_F(MacroLibraryTest, RenameOutcomes) {
  struct Case {
    int index;
    std::string text;
    RenameOutcome outcome;
  };
  const Case cases[] = {
      {0, "  ", RenameOutcome::kBlank},
      {0, "", RenameOutcome::kBlank},
      {0, "\t\n", RenameOutcome::kBlank},
      {0, "fire", RenameOutcome::kDuplicate},  // its own name
      {0, "FIRE", RenameOutcome::kDuplicate},
      {0, "Reload", RenameOutcome::kDuplicate},  // another's name
      {1, "reload", RenameOutcome::kDuplicate},
      {2, "x", RenameOutcome::kFailed},
      {-1, "x", RenameOutcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case starts again from the same two-entry list.
    WriteList({"Fire", "Reload"});
    library_.LoadList();
    const std::string before = ReadFile(dir_ / "macro.config");
    EXPECT_EQ(library_.RenameMacro(c.index, c.text), c.outcome);
    EXPECT_EQ(library_.names(), (std::vector<std::string>{"Fire", "Reload"}));
    EXPECT_EQ(ReadFile(dir_ / "macro.config"), before);
  }
}

TEST_F(MacroLibraryTest, RenameStoresTheUntrimmedNameAndKeepsTheEventFile) {
  WriteList({"Fire", "Reload"});
  library_.LoadList();
  // Saving first makes g1.mac exist, so keeping the guid on rename can be checked through
  // LoadEvents.
  ASSERT_TRUE(library_.SaveEvents(1, {Event(MacroAction::kDown, 4, kMacroKey, 10)}));
  // The blank check ignores the spaces, yet the stored name keeps them.
  EXPECT_EQ(library_.RenameMacro(1, " Burst 3 "), RenameOutcome::kRenamed);
  EXPECT_EQ(library_.names()[1], " Burst 3 ");
  EXPECT_EQ(ListNamesOnDisk(), (std::vector<std::string>{"Fire", " Burst 3 "}));
  EXPECT_EQ(ReadDoc(dir_ / "macro.config")["MacroInfo"][1]["Guid"].asString(), "g1");
  EXPECT_EQ(library_.LoadEvents(1).size(), 1u);
  // Names that differ only outside ASCII letters are different names.
  EXPECT_EQ(library_.RenameMacro(0, "fire²"), RenameOutcome::kRenamed);
}

// The rename writes back the whole document, so members the library does not use, such as "Extra"
// and "Color", survive.
TEST_F(MacroLibraryTest, RenameKeepsUnknownMembersOfTheList) {
  WriteFile(dir_ / "macro.config",
            R"({"Extra": 1, "MacroInfo": [{"MacroName": "a", "Guid": "g0", "Color": "red"}]})");
  library_.LoadList();
  ASSERT_EQ(library_.RenameMacro(0, "b"), RenameOutcome::kRenamed);
  const Json::Value document = ReadDoc(dir_ / "macro.config");
  EXPECT_EQ(document["Extra"].asInt(), 1);
  EXPECT_EQ(document["MacroInfo"][0]["Color"].asString(), "red");
  EXPECT_EQ(document["MacroInfo"][0]["MacroName"].asString(), "b");
}

// Deleting the selected macro clears the selection to -1. Later entries shift down one, so index 1
// then holds g2.
TEST_F(MacroLibraryTest, DeleteRemovesTheEntryAndItsFileOnly) {
  WriteList({"a", "b", "c"});
  library_.LoadList();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(library_.SaveEvents(i, {}));
  library_.Select(1);

  ASSERT_TRUE(library_.DeleteMacro(1));
  EXPECT_EQ(library_.names(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(library_.selected(), -1);
  EXPECT_EQ(ListNamesOnDisk(), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(fs::exists(dir_ / "g0.mac"));
  EXPECT_FALSE(fs::exists(dir_ / "g1.mac"));
  EXPECT_TRUE(fs::exists(dir_ / "g2.mac"));
  EXPECT_EQ(library_.entries()[1].guid, "g2");

  // After the first delete only two entries remain, so index 2 is out of range.
  EXPECT_FALSE(library_.DeleteMacro(2));
  EXPECT_FALSE(library_.DeleteMacro(-1));
  ASSERT_TRUE(library_.DeleteMacro(0));
  ASSERT_TRUE(library_.DeleteMacro(0));
  EXPECT_EQ(library_.size(), 0u);
  // Deleting every macro still leaves "MacroInfo" as an array.
  EXPECT_TRUE(ReadDoc(dir_ / "macro.config")["MacroInfo"].isArray());
}

// The first guid climbs through the folder's parent into another temp folder. Its event path is
// therefore empty, and deleting it removes only the entry. The two entries with guid "same" share
// one file, which stays while either entry is listed.
TEST_F(MacroLibraryTest, DeleteNeverRemovesFilesOutsideTheFolderOrSharedByAnotherEntry) {
  const test::TempDir outside;
  WriteFile(outside / "victim.mac", "keep");
  Json::Value document;
  document["MacroInfo"][0]["MacroName"] = "escape";
  // Built from the outside folder's own name, so the path resolves only if both temp folders share
  // a parent.
  document["MacroInfo"][0]["Guid"] = "../" + outside.path().filename().string() + "/victim";
  document["MacroInfo"][1]["MacroName"] = "twin1";
  document["MacroInfo"][1]["Guid"] = "same";
  document["MacroInfo"][2]["MacroName"] = "twin2";
  document["MacroInfo"][2]["Guid"] = "same";
  ASSERT_EQ(JsonFileStore().WriteJson((dir_ / "macro.config").string(), document), 0);
  WriteFile(dir_ / "same.mac", R"({"Events":[{"Type":1}]})");
  library_.LoadList();

  EXPECT_EQ(library_.EventFilePath(0), "");
  ASSERT_TRUE(library_.DeleteMacro(0));
  EXPECT_EQ(ReadFile(outside / "victim.mac"), "keep");
  ASSERT_TRUE(library_.DeleteMacro(0));
  EXPECT_TRUE(fs::exists(dir_ / "same.mac"));
  EXPECT_EQ(library_.LoadEvents(0).size(), 1u);
}

// The guids are a parent step, an empty string, a nested path, a path that climbs out, and an
// absolute path. For each one, saving, loading and exporting all refuse and touch no file.
TEST_F(MacroLibraryTest, AGuidThatIsNotAFileNameIsNeverWrittenOrRead) {
  const test::TempDir outside;
  const std::string escaping = (outside / "evil").string();  // absolute
  Json::Value document;
  const char* guids[] = {"../evil", "", "a/b", "x/../../evil"};
  for (const char* guid : guids) {
    Json::Value entry;
    entry["MacroName"] = guid;
    entry["Guid"] = guid;
    document["MacroInfo"].append(entry);
  }
  Json::Value entry;
  entry["MacroName"] = "abs";
  entry["Guid"] = escaping;
  document["MacroInfo"].append(entry);
  ASSERT_EQ(JsonFileStore().WriteJson((dir_ / "macro.config").string(), document), 0);
  library_.LoadList();
  const fs::path exportTo = dir_ / "out.mac";
  // Five entries: the four guids from the array plus the absolute one.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(library_.SaveEvents(i, {Event(MacroAction::kDown, 1, 1, 1)})) << i;
    EXPECT_TRUE(library_.LoadEvents(i).empty());
    EXPECT_FALSE(library_.ExportMacro(i, exportTo.string()));
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // Where "../evil" would have landed had the guid been joined onto the folder.
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "evil.mac"));
  EXPECT_FALSE(fs::exists(exportTo));
}

// A stored Delay may be a number or a string. "70000" clamps to 65535, the uint16 ceiling. Saving
// rewrites Version as 64, takes MacroName from the list rather than the file, adds the Guid, and
// writes each Delay as a string.
TEST_F(MacroLibraryTest, SavedEventsHoldVersionNameGuidAndDelaysAsText) {
  WriteList({"Fire"});
  library_.LoadList();
  WriteFile(dir_ / "g0.mac", R"({"Events":[
      {"Action":"down","Button":4,"Type":10,"Delay":0},
      {"Action":"up","Button":4,"Type":10,"Delay":"70000"}],
      "MacroName":"old name","Version":3})");
  const std::vector<MacroEvent> loaded = library_.LoadEvents(0);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].delay, 0);
  EXPECT_EQ(loaded[1].delay, 65535);

  ASSERT_TRUE(library_.SaveEvents(0, loaded));
  const Json::Value document = ReadDoc(dir_ / "g0.mac");
  EXPECT_EQ(document["Version"], Json::Value(64));
  EXPECT_EQ(document["MacroName"].asString(), "Fire");
  EXPECT_EQ(document["Guid"].asString(), "g0");
  ASSERT_EQ(document["Events"].size(), 2u);
  EXPECT_EQ(document["Events"][0]["Delay"], Json::Value("0"));
  EXPECT_EQ(document["Events"][1]["Delay"], Json::Value("65535"));
  EXPECT_EQ(library_.LoadEvents(0), loaded);
}

// 4000 events are accepted and 4001 are refused. The refused save leaves the earlier file intact.
TEST_F(MacroLibraryTest, SaveRefusesMoreEventsThanAMacroHoldsAndKeepsTheOldFile) {
  WriteList({"Fire"});
  library_.LoadList();
  ASSERT_TRUE(
      library_.SaveEvents(0, std::vector<MacroEvent>(4000, Event(MacroAction::kDown, 4, 10, 1))));
  const std::string before = ReadFile(dir_ / "g0.mac");
  EXPECT_FALSE(library_.SaveEvents(0, std::vector<MacroEvent>(4001)));
  EXPECT_EQ(ReadFile(dir_ / "g0.mac"), before);
  EXPECT_EQ(library_.LoadEvents(0).size(), 4000u);
}

TEST_F(MacroLibraryTest, SaveWithoutAMacroDoesNothing) {
  library_.LoadList();
  EXPECT_FALSE(library_.SaveEvents(-1, {}));
  EXPECT_FALSE(library_.SaveEvents(0, {}));
  // Not even a list or lock file is created when the index matches no macro.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// Each broken text gives no events, and so do a missing file and an index past the end.
TEST_F(MacroLibraryTest, BrokenEventFilesGiveNoEvents) {
  WriteList({"a"});
  library_.LoadList();
  const char* texts[] = {"", "{", "[]", R"({"Events": 4})", R"({"Events": {"0": {}}})", "\x01\x02"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    WriteFile(dir_ / "g0.mac", text);
    EXPECT_TRUE(library_.LoadEvents(0).empty());
  }
  fs::remove(dir_ / "g0.mac");
  EXPECT_TRUE(library_.LoadEvents(0).empty());
  EXPECT_TRUE(library_.LoadEvents(1).empty());
}

// The name is the file name minus its last ".mac"; a name without an extension is used whole.
// While a candidate is taken, ignoring case, a counter is appended to it: Fire, then Fire_1, then
// Fire_1_2. The MacroName inside the file is ignored.
TEST_F(MacroLibraryTest, ImportNamesFromTheFileNameAndAppendsCounters) {
  struct Case {
    std::vector<std::string> existing;
    std::string file;
    std::string name;
  };
  const Case cases[] = {
      {{}, "Fire.mac", "Fire"},
      {{"fire"}, "Fire.mac", "Fire_1"},
      {{"fire", "Fire_1"}, "Fire.mac", "Fire_1_2"},
      {{"fire", "Fire_1", "FIRE_1_2"}, "Fire.mac", "Fire_1_2_3"},
      {{"a"}, "a.b.mac", "a.b"},
      {{}, "no extension", "no extension"},
      {{}, "连发.mac", "连发"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteList(c.existing);
    library_.LoadList();
    const test::TempDir source;
    WriteFile(source / c.file, R"({"MacroName":"inside","Events":[{"Type":1}]})");
    EXPECT_EQ(library_.ImportMacro((source / c.file).string()), c.name);
    EXPECT_EQ(library_.names().back(), c.name);
    // The imported macro is appended and selected.
    EXPECT_EQ(library_.selected(), static_cast<int>(c.existing.size()));
    EXPECT_EQ(ListNamesOnDisk().back(), c.name);
  }
}

// Import copies the file byte for byte under a guid taken from the clock.
TEST_F(MacroLibraryTest, ImportCopiesTheBytesUnderANewGuid) {
  library_.LoadList();
  const test::TempDir source;
  // The file's own name and guid would put it elsewhere; neither is looked at.
  const std::string bytes =
      "// by hand\n{\"Guid\":\"../../escape\",\"MacroName\":\"inside\","
      "\"Events\":[{\"Action\":\"down\",\"Button\":4,\"Type\":10,\"Delay\":\"9\"}]}";
  WriteFile(source / "Fire.mac", bytes);

  ASSERT_EQ(library_.ImportMacro((source / "Fire.mac").string()), "Fire");
  const std::string guid = library_.entries()[0].guid;
  EXPECT_EQ(guid, "2020_05_01_13_02_03_045");
  EXPECT_EQ(ReadFile(dir_ / (guid + ".mac")), bytes);
  EXPECT_EQ(ReadDoc(dir_ / "macro.config")["MacroInfo"][0]["Guid"].asString(), guid);
  const std::vector<MacroEvent> events = library_.LoadEvents(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], Event(MacroAction::kDown, 4, kMacroKey, 9));
  // Only the list file and the one copied event file exist.
  EXPECT_EQ(FileCount(dir_.path()), 2);

  // Two imports in the same millisecond get two files.
  ASSERT_EQ(library_.ImportMacro((source / "Fire.mac").string()), "Fire_1");
  // Same clock, yet the second import gets a distinct guid and leaves the first copy untouched.
  EXPECT_NE(library_.entries()[1].guid, guid);
  EXPECT_EQ(ReadFile(dir_ / (guid + ".mac")), bytes);
}

// The inputs are a missing file, a folder, a named pipe and an empty path. None is imported, the
// list keeps its bytes, and no file is added beside macro.config.
TEST_F(MacroLibraryTest, ImportOfWhatCannotBeReadChangesNothing) {
  WriteList({"a"});
  library_.LoadList();
  const std::string before = ReadFile(dir_ / "macro.config");
  const test::TempDir source;
  // mkfifo is POSIX, so this test relies on a POSIX system.
  ASSERT_EQ(::mkfifo((source / "pipe.mac").c_str(), 0600), 0);
  const std::string paths[] = {(source / "missing.mac").string(), source.str(),
                               (source / "pipe.mac").string(), ""};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(library_.ImportMacro(path), "");
  }
  EXPECT_EQ(library_.size(), 1u);
  EXPECT_EQ(ReadFile(dir_ / "macro.config"), before);
  EXPECT_EQ(FileCount(dir_.path()), 1);
}

// Bytes that are not a macro document are still copied; they simply load as no events.
TEST_F(MacroLibraryTest, ImportOfAnEmptyOrNonMacroFileGivesAMacroWithoutEvents) {
  library_.LoadList();
  const test::TempDir source;
  WriteFile(source / "empty.mac", "");
  WriteFile(source / "text.mac", "hello");
  ASSERT_EQ(library_.ImportMacro((source / "empty.mac").string()), "empty");
  ASSERT_EQ(library_.ImportMacro((source / "text.mac").string()), "text");
  EXPECT_TRUE(library_.LoadEvents(0).empty());
  EXPECT_TRUE(library_.LoadEvents(1).empty());
  EXPECT_EQ(ReadFile(library_.EventFilePath(1)), "hello");
}

// Export overwrites an existing target with the stored bytes as they are, comments included.
TEST_F(MacroLibraryTest, ExportCopiesTheBytesUnchanged) {
  WriteList({"a", "b"});
  library_.LoadList();
  const std::string bytes = "/* kept */ {\"Events\": [], \"Version\": 1}";
  WriteFile(dir_ / "g0.mac", bytes);
  const test::TempDir target;
  const fs::path path = target / "Out.mac";
  WriteFile(path, "old contents");

  ASSERT_TRUE(library_.ExportMacro(0, path.string()));
  EXPECT_EQ(ReadFile(path), bytes);

  // Macro b was never saved: nothing to copy, and the target is left alone.
  WriteFile(path, "old contents");
  EXPECT_FALSE(library_.ExportMacro(1, path.string()));
  // An empty target path, an index past the end, and a folder that does not exist all fail before
  // the target is touched.
  EXPECT_FALSE(library_.ExportMacro(0, ""));
  EXPECT_FALSE(library_.ExportMacro(2, path.string()));
  EXPECT_FALSE(library_.ExportMacro(0, (target / "no such folder" / "x.mac").string()));
  EXPECT_EQ(ReadFile(path), "old contents");
}

// Importing the exported copy gets the name Combo_1 because Combo is already listed, and its
// events load equal to those saved.
TEST_F(MacroLibraryTest, ExportThenImportRoundTrips) {
  WriteList({"Combo"});
  library_.LoadList();
  const std::vector<MacroEvent> events = {Event(MacroAction::kDown, 0x02, kMacroModifierKey, 30),
                                          Event(MacroAction::kDown, 0x04, kMacroKey, 40),
                                          Event(MacroAction::kUp, 0x04, kMacroKey, 50),
                                          Event(MacroAction::kUp, 0x02, kMacroModifierKey, 0)};
  ASSERT_TRUE(library_.SaveEvents(0, events));
  const test::TempDir target;
  ASSERT_TRUE(library_.ExportMacro(0, (target / "Combo.mac").string()));
  ASSERT_EQ(library_.ImportMacro((target / "Combo.mac").string()), "Combo_1");
  EXPECT_EQ(library_.LoadEvents(1), events);
}

// Each thread's library reads the one-entry list and appends one macro. All twelve appends must
// survive, giving 13.
TEST_F(MacroLibraryTest, ProgramsChangingTheListAtOnceLoseNothing) {
  WriteList({"a"});
  library_.LoadList();
  // Twelve programs, each with its own library over the folder, make a macro at once.
  std::vector<std::thread> programs;
  std::atomic<int> made{0};
  for (int i = 0; i < 12; ++i) {
    programs.emplace_back([this, &made] {
      // Built without the fixture's clock, so these libraries' guids do not follow now_.
      MacroLibrary own;
      own.SetFolder(dir_.str());
      own.LoadList();
      if (!own.CreateMacro().empty()) ++made;
    });
  }
  for (std::thread& program : programs) program.join();
  EXPECT_EQ(made, 12);
  ASSERT_EQ(ListNamesOnDisk().size(), 13U);

  // This library read the list before them: a rename keeps their macros, and the macro it
  // chose stays chosen.
  library_.Select(0);
  // library_ still holds the one-entry list it read earlier. After the rename it holds all 13, so
  // the rename works from the list on disk, not from its own memory.
  EXPECT_EQ(library_.RenameMacro(0, "first"), RenameOutcome::kRenamed);
  EXPECT_EQ(ListNamesOnDisk().size(), 13U);
  EXPECT_EQ(ListNamesOnDisk()[0], "first");
  EXPECT_EQ(library_.size(), 13U);
  EXPECT_EQ(library_.selected(), 0);
}

// A folder named macro.config makes every list write fail, which lets the test check that memory
// and files are left as they were.
TEST_F(MacroLibraryTest, AFailedListWriteLeavesTheLibraryAsItWas) {
  WriteList({"a", "b"});
  library_.LoadList();
  ASSERT_TRUE(library_.SaveEvents(1, {}));
  const test::TempDir source;
  WriteFile(source / "x.mac", "{}");
  // A folder where the list file should be makes every list write fail, also for root.
  fs::remove(dir_ / "macro.config");
  fs::create_directory(dir_ / "macro.config");

  EXPECT_EQ(library_.CreateMacro(), "");
  EXPECT_EQ(library_.RenameMacro(0, "z"), RenameOutcome::kFailed);
  EXPECT_FALSE(library_.DeleteMacro(1));
  EXPECT_EQ(library_.ImportMacro((source / "x.mac").string()), "");

  EXPECT_EQ(library_.names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(library_.entries()[1].guid, "g1");
  EXPECT_TRUE(fs::exists(dir_ / "g1.mac"));
  // Neither the imported copy nor a temporary file is left behind.
  EXPECT_EQ(FileCount(dir_.path()), 2);
}

}  // namespace
}  // namespace skarvel

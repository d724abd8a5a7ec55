// The profile list: the list file, the profile files it names, and every operation's rules,
// asserted on the files on disk.
#include <gtest/gtest.h>

#include <thread>

#include <set>

#include <atomic>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ProfileTestFiles.h"
#include "platform/DataPaths.h"
#include "profiles/ProfileFiles.h"
#include "profiles/ProfileIdentifier.h"
#include "profiles/ProfileList.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;
using test::FilesIn;
using test::Parse;
using test::ReadDoc;
using test::ReadText;
using test::WriteDoc;
using test::WriteText;

// 2024-03-05 06:07:08.009 UTC.
const system_clock::time_point kMoment{milliseconds(1709618828009)};
// The identifier for kMoment read in UTC: year, month, day, hour, minute, second and millisecond
// joined by underscores. The first profile created at that moment takes it.
const char* const kFirstId = "2024_03_05_06_07_08_009";

// Identifiers are local time: the tests pin the zone.
class ScopedUtc {
 public:
  // Sets TZ to UTC and calls tzset, so the local-time formatting of identifiers matches kFirstId
  // wherever the tests run; any earlier TZ is saved for the destructor.
  ScopedUtc() {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Restores or removes TZ and calls tzset again, so later tests see the original zone.
  ~ScopedUtc() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Each test gets a fresh XDG home, a factory profile with LightInfo and a factory custom EQ name,
// and list_ bound to the mouse folder with a clock fixed at kMoment. utc_ is declared before xdg_
// and list_, so the zone is pinned before they are built and restored only after they are
// destroyed.
class ProfileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = UserDataFolder("mouse");
    factory_ = (xdg_.dir() / "factory" / "mouse.Json").string();
    WriteText(factory_, R"({"Device": [{"LightInfo": {"Red": 1},
        "CustomEQNameInfo": [{"Name": "factory"}]}]})");
    list_.SetDeviceType(2);
    list_.SetPaths(folder_, factory_);
  }

  // A list file with these names; profile files hold the name as their "Device" marker.
  void Seed(const std::vector<std::string>& names, int select = 0) {
    Json::Value root;
    root["profilelist"] = Json::Value(Json::arrayValue);
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Identifiers are id0, id1 and so on by position. Each file's Device[0].Marker holds its
      // name, so a test can tell which file a copy came from or whether a reset replaced Device.
      const std::string id = "id" + std::to_string(i);
      Json::Value entry;
      entry["profilename"] = names[i];
      entry["profileUUID"] = id;
      entry["profileislink"] = 0;
      entry["profilelinkmame"] = "";
      root["profilelist"].append(entry);
      Json::Value profile;
      profile["profilename"] = names[i];
      profile["profileUUID"] = id;
      profile["Device"][0]["Marker"] = names[i];
      WriteDoc(folder_ + id + ".Json", profile);
    }
    // The selection is written unchecked, so tests can store any value here or overwrite it
    // afterwards.
    root["profileselect"] = select;
    WriteDoc(ListPath(), root);
  }

  std::string ListPath() const { return folder_ + "ProfileList.ini"; }
  Json::Value StoredList() const { return ReadDoc(ListPath()); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const ProfileEntry& e : list_.Entries()) names.push_back(e.name);
    return names;
  }
  // Names reads list_'s in-memory entries, while StoredNames reads the list file, so tests can
  // check that the two agree.
  std::vector<std::string> StoredNames() const {
    const Json::Value stored = StoredList();
    std::vector<std::string> names;
    for (const Json::Value& e : stored["profilelist"]) names.push_back(e["profilename"].asString());
    return names;
  }
  Json::Value CurrentFile() const { return ReadDoc(list_.CurrentProfilePath()); }

  ScopedUtc utc_;
  test::ScopedXdgHome xdg_;
  std::string folder_;
  std::string factory_;
  // The clock returns kMoment on every call, so distinct identifiers can only come from
  // IdentifierSource stepping past ones already taken.
  ProfileList list_{[] { return kMoment; }};
};

// With no list file, LoadList creates profile1 under the kMoment identifier, copies the factory
// Device array into it and stores selection 0; currentChanged reports the new current profile.
TEST_F(ProfileListTest, FirstLoadCreatesProfile1FromTheFactoryProfile) {
  const ProfileResult result = list_.LoadList();
  EXPECT_TRUE(result.ok());
  EXPECT_TRUE(result.currentChanged);
  EXPECT_EQ(list_.GetCurrentUuid(), kFirstId);
  EXPECT_EQ(list_.SelectedIndex(), 0);
  EXPECT_EQ(StoredList(), Parse(R"({"profilelist": [{"profilename": "profile1",
      "profileUUID": "2024_03_05_06_07_08_009", "profileislink": 0, "profilelinkmame": ""}],
      "profileselect": 0})"));
  const Json::Value profile = ReadDoc(folder_ + kFirstId + ".Json");
  EXPECT_EQ(profile["profilename"], "profile1");
  EXPECT_EQ(profile["profileUUID"], kFirstId);
  EXPECT_EQ(profile["Device"], ReadDoc(factory_)["Device"]);
}

TEST_F(ProfileListTest, ProgramsAddingAtOnceLoseNoEntryAndLeaveNoStrayFile) {
  ASSERT_TRUE(list_.LoadList().ok());
  // Twelve threads, each with its own ProfileList over the same folder, add at once. Every add
  // must succeed, every entry must have a distinct identifier, and the .Json files must match the
  // listed identifiers exactly. A lost list update or an orphaned file fails the test.
  constexpr int kPrograms = 12;
  std::vector<std::thread> programs;
  std::atomic<int> added{0};
  for (int i = 0; i < kPrograms; ++i) {
    programs.emplace_back([this, &added] {
      ProfileList own;  // each program has its own list object over the same folder
      own.SetDeviceType(2);
      own.SetPaths(folder_, factory_);
      if (own.AddProfile().ok()) ++added;
    });
  }
  for (std::thread& program : programs) program.join();
  EXPECT_EQ(added, kPrograms);
  const Json::Value stored = StoredList()["profilelist"];
  // Twelve added entries plus the profile1 created by the first LoadList.
  ASSERT_EQ(stored.size(), static_cast<Json::ArrayIndex>(kPrograms + 1));
  std::set<std::string> listed;
  for (const Json::Value& entry : stored) listed.insert(entry["profileUUID"].asString() + ".Json");
  EXPECT_EQ(listed.size(), stored.size()) << "two entries share an identifier";
  std::set<std::string> files;
  for (const auto& file : std::filesystem::directory_iterator(folder_)) {
    if (file.path().extension() == ".Json") files.insert(file.path().filename().string());
  }
  EXPECT_EQ(files, listed);
}

TEST_F(ProfileListTest, IdentifiersStayUniqueWithinOneMillisecond) {
  IdentifierSource ids([] { return kMoment; });
  const auto none = [](const std::string&) { return false; };
  // When the clock repeats, Next steps one millisecond past its last result: 009, then 010.
  EXPECT_EQ(ids.Next(none), kFirstId);
  EXPECT_EQ(ids.Next(none), "2024_03_05_06_07_08_010");
  // A taken identifier (a file that is already there) is skipped.
  EXPECT_EQ(ids.Next([](const std::string& id) { return id == "2024_03_05_06_07_08_011"; }),
            "2024_03_05_06_07_08_012");
  // When every candidate is taken, Next gives up and returns an empty string.
  EXPECT_EQ(ids.Next([](const std::string&) { return true; }), "");

  // Carries over seconds, minutes and the year.
  EXPECT_EQ(FormatIdentifier(system_clock::time_point{milliseconds(1704067199999)}),
            "2023_12_31_23_59_59_999");

  // Two profiles added in the same millisecond get their own files.
  list_.LoadList();
  // LoadList took 009, so two adds in the same fixed millisecond take 010 and 011.
  list_.AddProfile();
  list_.AddProfile();
  EXPECT_EQ(FilesIn(folder_), (std::vector<std::string>{
                                  "2024_03_05_06_07_08_009.Json", "2024_03_05_06_07_08_010.Json",
                                  "2024_03_05_06_07_08_011.Json", "ProfileList.ini"}));
}

TEST_F(ProfileListTest, StoredSelectionOutsideTheListSelectsTheFirst) {
  // Out-of-range, negative, string, null and fractional selections all fall back to index 0, and
  // LoadList rewrites the stored selection as 0.
  for (const char* select : {"7", "-1", "\"x\"", "null", "1.5"}) {
    SCOPED_TRACE(select);
    Seed({"a", "b"});
    Json::Value root = StoredList();
    root["profileselect"] = Parse(select);
    WriteDoc(ListPath(), root);
    // A fresh list object for each case, so every LoadList reads the rewritten file from scratch.
    ProfileList list([] { return kMoment; });
    list.SetPaths(folder_, factory_);
    list.LoadList();
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(list.GetCurrentUuid(), "id0");
    EXPECT_EQ(StoredList()["profileselect"], 0);
  }
  // A valid stored selection is kept: index 1 makes id1 current.
  Seed({"a", "b"}, 1);
  list_.LoadList();
  EXPECT_EQ(list_.GetCurrentUuid(), "id1");
}

TEST_F(ProfileListTest, AddNamesTheFirstFreeProfileNumberIgnoringCase) {
  struct Case {
    std::vector<std::string> existing;
    const char* added;
  };
  // The new name is profileN for the smallest N that no existing name matches, ignoring case. With
  // PROFILE1 and profile3 taken, it picks profile2; Game and profile10 don't block profile2.
  const Case cases[] = {
      {{"profile1", "Profile2"}, "profile3"},
      {{"profile2"}, "profile1"},
      {{"PROFILE1", "profile3"}, "profile2"},
      {{"Game", "profile1", "profile10"}, "profile2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added);
    Seed(c.existing);
    list_.LoadList();
    const ProfileResult result = list_.AddProfile();
    ASSERT_TRUE(result.ok());
    // The new entry is appended, so its index equals the count before adding.
    EXPECT_EQ(result.index, static_cast<int>(c.existing.size()));
    EXPECT_EQ(Names().back(), c.added);
    EXPECT_EQ(StoredNames().back(), c.added);
    // The stored selection moves to the new profile, and so does the current profile.
    EXPECT_TRUE(result.currentChanged);
    EXPECT_EQ(StoredList()["profileselect"], result.index);
    EXPECT_EQ(list_.SelectedIndex(), result.index);
    EXPECT_EQ(CurrentFile()["profilename"], c.added);
    EXPECT_EQ(CurrentFile()["Device"], ReadDoc(factory_)["Device"]);
  }
}

TEST_F(ProfileListTest, AddStopsAtFiftyProfiles) {
  std::vector<std::string> names;
  // 49 seeded plus one added makes fifty. The next AddProfile must report kLimitReached and leave
  // the list file unchanged byte for byte.
  for (int i = 0; i < 49; ++i) names.push_back("p" + std::to_string(i));
  Seed(names);
  list_.LoadList();
  EXPECT_TRUE(list_.AddProfile().ok());
  const std::string before = ReadText(ListPath());
  const ProfileResult full = list_.AddProfile();
  EXPECT_EQ(full.outcome, ProfileOutcome::kLimitReached);
  EXPECT_EQ(ReadText(ListPath()), before);
  EXPECT_EQ(list_.Entries().size(), 50u);
  // Copies and imports are not limited.
  EXPECT_TRUE(list_.CopyProfile().ok());
}

TEST_F(ProfileListTest, DeleteSelectsThePreviousProfileAndRemovesTheFile) {
  struct Case {
    int selected;
    int newSelect;
    const char* newCurrent;
  };
  // Each case is {selected, newSelect, newCurrent}. Deleting index 0 keeps selection 0, which is
  // now id1; deleting 1 moves to 0 (id0); deleting 2 moves to 1 (id1).
  const Case cases[] = {{0, 0, "id1"}, {1, 0, "id0"}, {2, 1, "id1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    Seed({"a", "b", "c"}, c.selected);
    list_.LoadList();
    // The path is taken before deleting, since afterwards CurrentProfilePath names the newly
    // selected file.
    const std::string removed = list_.CurrentProfilePath();
    const ProfileResult result = list_.DeleteProfile();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.currentChanged);
    EXPECT_EQ(StoredList()["profileselect"], c.newSelect);
    EXPECT_EQ(StoredList()["profilelist"].size(), 2u);
    EXPECT_EQ(list_.GetCurrentUuid(), c.newCurrent);
    EXPECT_EQ(list_.SelectedIndex(), c.newSelect);
    EXPECT_FALSE(fs::exists(removed));
  }
}

TEST_F(ProfileListTest, DeleteKeepsTheLastProfile) {
  Seed({"only"});
  list_.LoadList();
  const ProfileResult result = list_.DeleteProfile();
  // With one profile left, DeleteProfile reports kNothingDone and keeps both the entry and its
  // file.
  EXPECT_EQ(result.outcome, ProfileOutcome::kNothingDone);
  EXPECT_TRUE(fs::exists(list_.CurrentProfilePath()));
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"only"});
}

TEST_F(ProfileListTest, CopyAppendsCopyUntilTheNameIsFree) {
  // " copy" is appended until the name matches none, ignoring case. "Game copy" collides with
  // "game COPY", so "Game copy copy" is used. The copy keeps the source's Device but gets a new
  // name and identifier, and the selection stays on the source.
  Seed({"Game", "game COPY", "Other"});
  list_.LoadList();
  const ProfileResult result = list_.CopyProfile();
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result.currentChanged);
  EXPECT_EQ(StoredNames(),
            (std::vector<std::string>{"Game", "game COPY", "Other", "Game copy copy"}));
  EXPECT_EQ(StoredList()["profileselect"], 0);
  EXPECT_EQ(list_.GetCurrentUuid(), "id0");
  // The count check keeps the read from using ProfilePath(3) when the copy wasn't appended;
  // ProfilePath returns empty for out-of-range indexes.
  const Json::Value copy = ReadDoc(list_.ProfileCount() == 4 ? list_.ProfilePath(3) : "");
  EXPECT_EQ(copy["Device"][0]["Marker"], "Game");
  EXPECT_EQ(copy["profilename"], "Game copy copy");
  EXPECT_EQ(copy["profileUUID"], StoredList()["profilelist"][3]["profileUUID"]);
}

TEST_F(ProfileListTest, ImportAppendsNumbersUntilTheNameIsFree) {
  Seed({"a", "A(1)"});
  list_.LoadList();
  const std::string source = (xdg_.dir() / "in" / "a.json").string();
  // The name comes only from the file name. "a" is taken, and "a(1)" matches "A(1)" ignoring case,
  // so (2) is appended, giving "a(1)(2)". The profileUUID in the file never becomes a path, so
  // nothing appears under etc.
  WriteText(source, R"({"profilename": "whatever", "profileUUID": "../../../../etc/evil",
      "Device": [{"Marker": "imported", "Unknown": [1, 2]}]})");
  const ProfileResult result = list_.ImportProfile(source);
  ASSERT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a", "A(1)", "a(1)(2)"}));

  // The new file is named by a new identifier and holds the imported "Device" unchanged.
  const std::string id = StoredList()["profilelist"][2]["profileUUID"].asString();
  // The identifier comes from the clock; kFirstId is still free because Seed used id0 and id1.
  EXPECT_EQ(id, kFirstId);
  const Json::Value imported = ReadDoc(folder_ + id + ".Json");
  EXPECT_EQ(imported["Device"], Parse(R"([{"Marker": "imported", "Unknown": [1, 2]}])"));
  EXPECT_EQ(imported["profilename"], "a(1)(2)");
  EXPECT_EQ(imported["profileUUID"], id);
  EXPECT_FALSE(fs::exists(xdg_.dir() / "etc"));
}

TEST_F(ProfileListTest, ImportRefusesFilesThatAreNotProfiles) {
  Seed({"a"});
  list_.LoadList();
  const fs::path in = xdg_.dir() / "in";
  struct Case {
    const char* what;
    std::string path;
    const char* text;  // nullptr: no file
  };
  // Each case must be refused with kMessageFileRefused and a non-empty reason, and leave the list
  // file and the folder listing unchanged. The cases are a missing file, empty or non-JSON text, a
  // non-object, no profilename, no profileUUID, a Device that is absent or not an array, a folder,
  // and a 300-character file name.
  const Case cases[] = {
      {"missing", (in / "missing.json").string(), nullptr},
      {"empty", (in / "empty.json").string(), ""},
      {"not JSON", (in / "text.json").string(), "profilename profileUUID"},
      {"truncated", (in / "cut.json").string(), R"({"profilename": "a", "profileUUID": )"},
      {"array", (in / "array.json").string(), R"([{"profilename": "a", "profileUUID": "b"}])"},
      {"no name", (in / "noname.json").string(), R"({"profileUUID": "b", "Device": []})"},
      {"no identifier", (in / "noid.json").string(), R"({"profilename": "a", "Device": []})"},
      {"no Device", (in / "nodevice.json").string(), R"({"profilename": "a", "profileUUID": "b"})"},
      {"Device not a list", (in / "devobj.json").string(),
       R"({"profilename": "a", "profileUUID": "b", "Device": {"0": {}}})"},
      {"a folder", in.string(), nullptr},
      {"name too long", (in / (std::string(300, 'n') + ".json")).string(), nullptr},
  };
  // Created after the table, so the folder case names an existing directory before any case file
  // is written into it.
  fs::create_directories(in);
  const std::string listBefore = ReadText(ListPath());
  const std::vector<std::string> filesBefore = FilesIn(folder_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text != nullptr) WriteText(c.path, c.text);
    const ProfileResult result = list_.ImportProfile(c.path);
    EXPECT_EQ(result.outcome, ProfileOutcome::kRefused);
    EXPECT_EQ(result.messageKey, kMessageFileRefused);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(ReadText(ListPath()), listBefore);
    EXPECT_EQ(FilesIn(folder_), filesBefore);
  }
}

TEST_F(ProfileListTest, ImportNamesComeOnlyFromTheFileName) {
  Seed({"a"});
  list_.LoadList();
  const fs::path in = xdg_.dir() / "in";
  // Every body carries a 100000-character profilename and an absolute profileUUID, to show that
  // neither reaches the entry name or the file name.
  const std::string body = R"({"profilename": ")" + std::string(100000, 'x') +
                           R"(", "profileUUID": "/tmp/x", "Device": []})";
  struct Case {
    const char* file;
    const char* name;
  };
  // The name is the file name with its final .json removed. "..json" leaves ".", a bare ".json"
  // gives "profile", backslashes and spaces are kept, and a name without an extension is used
  // whole.
  const Case cases[] = {
      {"..json", "."},
      {".json", "profile"},
      {"a b\\c..json", "a b\\c."},
      {"no extension", "no extension"},
      {"配置 🎮.json", "配置 🎮"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteText(in / c.file, body);
    const ProfileResult result = list_.ImportProfile((in / c.file).string());
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(list_.Entries().back().name, c.name);
    const std::string file = list_.Entries().back().uuid + ".Json";
    EXPECT_TRUE(fs::exists(folder_ + file));
    EXPECT_EQ(ReadDoc(folder_ + file)["profilename"], c.name);
  }
  EXPECT_FALSE(fs::exists("/tmp/x.Json"));
}

TEST_F(ProfileListTest, ExportWritesTheCurrentFileAndNeverReplacesWithNothing) {
  Seed({"a", "b"}, 1);
  list_.LoadList();
  const std::string target = (xdg_.dir() / "out.json").string();
  ASSERT_TRUE(list_.ExportProfile(target).ok());
  EXPECT_EQ(ReadDoc(target), CurrentFile());
  // Comparing bytes as well as parsed values shows the export is a copy of the file, not a
  // re-serialisation.
  EXPECT_EQ(ReadText(target), ReadText(list_.CurrentProfilePath()));

  // A current file that no longer parses makes the export refused, and the existing target keeps
  // its text.
  WriteText(list_.CurrentProfilePath(), "{ damaged");
  WriteText(target, "the user's own file");
  const ProfileResult result = list_.ExportProfile(target);
  EXPECT_EQ(result.outcome, ProfileOutcome::kRefused);
  EXPECT_EQ(ReadText(target), "the user's own file");

  EXPECT_EQ(list_.ExportProfile("").outcome, ProfileOutcome::kNothingDone);
  // Made parseable again, so the last check reaches the write and fails on the missing folder.
  WriteText(list_.CurrentProfilePath(), R"({"Device": []})");
  EXPECT_EQ(list_.ExportProfile((xdg_.dir() / "no" / "such" / "x.json").string()).outcome,
            ProfileOutcome::kWriteFailed);
}

TEST_F(ProfileListTest, RenameChecksBlankAndTakenNames) {
  Seed({"Game", "Work"}, 1);
  list_.LoadList();
  struct Case {
    const char* name;
    int code;
    std::string_view messageKey;
    const char* stored;
  };
  // Code() is 2 for a blank name, 0 for a name another profile has (ignoring case) and 1 on
  // success. Renaming to a case variant of its own name is allowed, and surrounding spaces are
  // kept, not trimmed.
  const Case cases[] = {
      {"   ", 2, kMessageBlankName, "Work"},
      {"\t\n", 2, kMessageBlankName, "Work"},
      {"", 2, kMessageBlankName, "Work"},
      {"GAME", 0, kMessageDuplicateName, "Work"},
      {"WORK", 1, "", "WORK"},
      {" Play ", 1, "", " Play "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileResult result = list_.RenameProfile(c.name);
    EXPECT_EQ(result.Code(), c.code);
    EXPECT_EQ(result.messageKey, c.messageKey);
    // Each case checks that the list file, the current profile file and the in-memory entry agree
    // on the name.
    EXPECT_EQ(StoredNames()[1], c.stored);
    EXPECT_EQ(CurrentFile()["profilename"], c.stored);
    EXPECT_EQ(Names()[1], c.stored);
  }
}

TEST_F(ProfileListTest, UnicodeNamesSurviveARoundTrip) {
  Seed({"a"});
  list_.LoadList();
  // Non-ASCII text, quotes and a backslash must survive JSON escaping through rename, copy and a
  // reload by a new ProfileList.
  const std::string name = "Ünïcödé 配置 🎮 \"quoted\" \\ back";
  ASSERT_TRUE(list_.RenameProfile(name).ok());
  ASSERT_TRUE(list_.CopyProfile().ok());
  ProfileList reloaded([] { return kMoment; });
  reloaded.SetPaths(folder_, factory_);
  reloaded.LoadList();
  ASSERT_EQ(reloaded.Entries().size(), 2u);
  EXPECT_EQ(reloaded.Entries()[0].name, name);
  EXPECT_EQ(reloaded.Entries()[1].name, name + " copy");
}

TEST_F(ProfileListTest, ResetKeepsTheHeadsetCustomEqualisersOnly) {
  // Run once with the headset type and once with type 2. For the headset only, CustomEQNameInfo
  // and CustomEQHzValueInfo carry over. Otherwise Device is replaced wholesale by the factory one,
  // as the vanished Marker shows; name and identifier are kept in both cases.
  for (const int32_t type : {kHeadsetDeviceType, 2}) {
    SCOPED_TRACE(type);
    list_.SetDeviceType(type);
    Seed({"a"});
    list_.LoadList();
    Json::Value current = CurrentFile();
    current["Device"][0]["CustomEQNameInfo"] = Parse(R"([{"Name": "mine"}])");
    current["Device"][0]["CustomEQHzValueInfo"] = Parse(R"([[{"value": 3}]])");
    WriteDoc(list_.CurrentProfilePath(), current);

    const ProfileResult result = list_.ResetProfile();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.currentChanged);
    const Json::Value reset = CurrentFile();
    EXPECT_EQ(reset["profilename"], "a");
    EXPECT_EQ(reset["profileUUID"], "id0");
    EXPECT_EQ(reset["Device"][0]["LightInfo"], Parse(R"({"Red": 1})"));
    EXPECT_TRUE(reset["Device"][0]["Marker"].isNull());
    const bool kept = type == kHeadsetDeviceType;
    EXPECT_EQ(reset["Device"][0]["CustomEQNameInfo"],
              Parse(kept ? R"([{"Name": "mine"}])" : R"([{"Name": "factory"}])"));
    EXPECT_EQ(reset["Device"][0]["CustomEQHzValueInfo"].isNull(), !kept);
  }
}

TEST_F(ProfileListTest, ResetWithoutFactoryProfileLeavesTheProfileAlone) {
  Seed({"a"});
  list_.LoadList();
  const std::string before = ReadText(list_.CurrentProfilePath());
  // No factory file, an empty one, a JSON array or unparseable text each make ResetProfile refuse
  // and leave the current file's bytes unchanged.
  for (const char* factory : {static_cast<const char*>(nullptr), "", "[1]", "{ broken"}) {
    fs::remove(factory_);
    if (factory != nullptr) WriteText(factory_, factory);
    const ProfileResult result = list_.ResetProfile();
    EXPECT_EQ(result.outcome, ProfileOutcome::kRefused);
    EXPECT_EQ(result.messageKey, kMessageFileRefused);
    EXPECT_EQ(ReadText(list_.CurrentProfilePath()), before);
  }
}

TEST_F(ProfileListTest, DamagedListIsRebuiltFromTheProfileFilesAndKept) {
  Seed({"Game", "Work"}, 1);
  WriteText(folder_ + "stray.Json", R"({"profilename": "Stray", "profileUUID": "elsewhere"})");
  WriteText(folder_ + "macro.config", R"({"MacroInfo": []})");
  // Truncated JSON, binary junk, an array and a non-array profilelist all count as damaged. The
  // text is kept as ProfileList.ini.bad, entries are rebuilt from the profile files, and the
  // rebuilt list is written back. stray.Json, whose identifier differs from its file name, and
  // macro.config are not listed.
  const char* damaged[] = {"{\"profilelist\": [", "\x01\x02garbage", "[]", "{\"profilelist\": 5}"};
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    WriteText(ListPath(), text);
    ProfileList list([] { return kMoment; });
    list.SetPaths(folder_, factory_);
    list.LoadList();
    // Rebuilt order is Game then Work; the stored selection of 1 is lost, so id0 becomes current.
    ASSERT_EQ(list.Entries(), (std::vector<ProfileEntry>{{"Game", "id0"}, {"Work", "id1"}}));
    EXPECT_EQ(list.GetCurrentUuid(), "id0");
    EXPECT_EQ(ReadText(ListPath() + ".bad"), text);
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Game", "Work"}));
  }
}

TEST_F(ProfileListTest, EntriesNamingFilesOutsideTheFolderAreDropped) {
  const fs::path victim = xdg_.dir() / "victim.Json";
  WriteText(victim, "precious");
  WriteText(folder_ + "good.Json", R"({"profilename": "good", "profileUUID": "good"})");
  // Entries are dropped when the identifier leads outside the folder, is absolute, is empty or a
  // dot, or when the item isn't an object; a later entry repeating a listed identifier is dropped
  // too. The numeric identifier 5 is kept as "5".
  WriteText(ListPath(), R"({"profileselect": 0, "profilelist": [
      {"profilename": "evil", "profileUUID": "../../../victim"},
      {"profilename": "abs", "profileUUID": ")" +
                            (xdg_.dir() / "victim").string() + R"("},
      {"profilename": "dot", "profileUUID": ".."},
      {"profilename": "empty", "profileUUID": ""},
      {"profilename": "number", "profileUUID": 5},
      "not an object",
      {"profilename": "good", "profileUUID": "good"},
      {"profilename": "twin", "profileUUID": "good"}]})");
  list_.LoadList();
  EXPECT_EQ(list_.Entries(), (std::vector<ProfileEntry>{{"number", "5"}, {"good", "good"}}));
  // Deleting and resetting every profile there is never reaches outside the folder.
  list_.ResetProfile();
  list_.DeleteProfile();
  list_.ResetProfile();
  EXPECT_EQ(ReadText(victim), "precious");
  // Dropping entries also sets the original list text aside as .bad, and after one delete a single
  // entry remains.
  EXPECT_TRUE(fs::exists(ListPath() + ".bad"));
  EXPECT_EQ(StoredList()["profilelist"].size(), 1u);
}

TEST_F(ProfileListTest, FailedWritesLeaveListAndFilesAsTheyWere) {
  Seed({"a", "b"});
  list_.LoadList();
  const std::string listBefore = ReadText(ListPath());
  const std::vector<std::string> filesBefore = FilesIn(folder_);
  {
    // The file size limit of 40 bytes is too small for the list file. Each operation must report
    // kWriteFailed with kMessageWriteFailed and leave the list file and folder unchanged.
    // Afterwards the in-memory list is still id0 with two entries, and adding works again.
    test::ScopedFileSizeLimit diskFull(40);
    for (const auto& op : std::vector<std::function<ProfileResult()>>{
             [&] { return list_.AddProfile(); }, [&] { return list_.CopyProfile(); },
             [&] { return list_.DeleteProfile(); }, [&] { return list_.RenameProfile("new"); },
             [&] { return list_.ResetProfile(); }}) {
      const ProfileResult result = op();
      EXPECT_EQ(result.outcome, ProfileOutcome::kWriteFailed);
      EXPECT_EQ(result.messageKey, kMessageWriteFailed);
      EXPECT_EQ(ReadText(ListPath()), listBefore);
      EXPECT_EQ(FilesIn(folder_), filesBefore);
    }
  }
  EXPECT_EQ(list_.GetCurrentUuid(), "id0");
  EXPECT_EQ(list_.Entries().size(), 2u);
  EXPECT_TRUE(list_.AddProfile().ok());
}

TEST_F(ProfileListTest, NewProfileFileIsRemovedWhenTheListCannotTakeIt) {
  Seed({"first profile", "second profile", "third profile", "fourth profile", "fifth profile"});
  list_.LoadList();
  const std::string source = (xdg_.dir() / "in.json").string();
  WriteText(source, R"({"profilename": "x", "profileUUID": "y", "Device": []})");
  const std::string listBefore = ReadText(ListPath());
  const std::vector<std::string> filesBefore = FilesIn(folder_);
  // Room for a profile file, not for a longer list.
  test::ScopedFileSizeLimit limit(listBefore.size());
  // Add, copy and import must each remove the profile file they just wrote when the longer list
  // can't be stored.
  for (const auto& op : std::vector<std::function<ProfileResult()>>{
           [&] { return list_.AddProfile(); }, [&] { return list_.CopyProfile(); },
           [&] { return list_.ImportProfile(source); }}) {
    EXPECT_EQ(op().outcome, ProfileOutcome::kWriteFailed);
    EXPECT_EQ(ReadText(ListPath()), listBefore);
    EXPECT_EQ(FilesIn(folder_), filesBefore);
    EXPECT_EQ(list_.Entries().size(), 5u);
  }
}

TEST_F(ProfileListTest, WithoutAFolderNothingIsWrittenAnywhere) {
  // With an empty folder, load and add do nothing, the list stays empty, and no ProfileList.ini
  // appears in the working directory.
  ProfileList unset([] { return kMoment; });
  unset.SetPaths("", factory_);
  EXPECT_EQ(unset.LoadList().outcome, ProfileOutcome::kNothingDone);
  EXPECT_EQ(unset.AddProfile().outcome, ProfileOutcome::kNothingDone);
  EXPECT_EQ(unset.ProfileCount(), 0);
  EXPECT_TRUE(unset.GetCurrentUuid().empty());
  EXPECT_FALSE(fs::exists("ProfileList.ini"));
}

TEST_F(ProfileListTest, ProfileCountAndPathsFollowTheListFile) {
  Seed({"a", "b", "c"});
  list_.LoadList();
  EXPECT_EQ(list_.ProfileCount(), 3);
  EXPECT_EQ(list_.ProfilePath(2), folder_ + "id2.Json");
  // ProfilePath returns empty for an index past the end or a negative one.
  EXPECT_EQ(list_.ProfilePath(3), "");
  EXPECT_EQ(list_.ProfilePath(-1), "");
  // Seed rewrites the file without LoadList, yet ProfileCount follows at once, so the count is
  // read from the list file, not from the loaded entries.
  Seed({"a"});
  EXPECT_EQ(list_.ProfileCount(), 1);
  EXPECT_EQ(list_.ProfilePath(1), "");
}

}  // namespace
}  // namespace skarvel

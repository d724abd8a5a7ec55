/*
 * Tests for ShootPatternFiles, which keeps one JSON pattern file per gun in a user folder and
 * takes fresh copies from a factory folder. The fixture writes generated factory files for guns 0
 * to 3 and points the object at both folders. Tests select a gun and a bullet, then use ShowBullet
 * to read that bullet's six-event group, SaveBullet to rewrite it, and ResetPattern, ImportPattern
 * and ExportPattern to copy whole files. Each test checks the bytes left on disk, including the
 * .bad copies kept of damaged files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "profiles/JsonFileStore.h"
#include "shoot/ShootPatterns.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

Json::Value Event(const char* action, int button, int delay, int type) {
  Json::Value e;
  e["Action"] = action;
  e["Button"] = button;
  e["Delay"] = delay;
  e["Type"] = type;
  return e;
}

// A whole pattern written out by hand: bullet b moves b to the left and 2b upward, waits 100 + b.
std::string FactoryPattern(int gun) {
  Json::Value doc;
  doc["Comment"] = "gun " + std::to_string(gun);
  Json::Value& events = doc["Events"];
  for (int b = 0; b < 30; ++b) {
    events.append(Event("down", 1, 10, 1));
    events.append(Event("up", 1, 0, 1));
    events.append(Event("down", b, 5, 4));
    events.append(Event("down", 2 * b + gun, 100 + b, 5));
    events.append(Event("down", 0, 0, 4));
    events.append(Event("down", 0, 0, 5));
  }
  // The tests compare files with this exact text, so the formatting must match what InitPatterns
  // and ResetPattern copy.
  return JsonFileStore::StyledText(doc);
}

class ShootPatternsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(user());
    fs::create_directories(factory());
    for (int gun = 0; gun < 4; ++gun)
      WriteBytes(factory() / ShootPatternFileName(gun), FactoryPattern(gun));
    files_.SetUserFolder(user().string());
    // The factory folder is given with a trailing slash and the user folder without one.
    files_.SetFactoryFolder(factory().string() + "/");
  }

  fs::path user() const { return dir_.path() / "user"; }
  fs::path factory() const { return dir_.path() / "factory"; }
  fs::path userFile(int gun) const { return user() / ShootPatternFileName(gun); }
  Json::Value ReadUser(int gun) const { return JsonFileStore().ReadJson(userFile(gun).string()); }

  test::TempDir dir_;
  ShootPatternFiles files_;
};

// InitPatterns fills in the factory file where the user file is missing, empty or unparsable, and
// keeps a file that parses. Here gun 0 has no user file, gun 1 is cut off and gun 3 is empty.
TEST_F(ShootPatternsTest, InitPatternsReplacesOnlyFilesThatDoNotReadAsJson) {
  WriteBytes(userFile(1), "{\"Events\": [");      // corrupt
  WriteBytes(userFile(2), "{\"Events\": []}\n");  // valid, kept
  WriteBytes(userFile(3), "");                    // empty
  files_.InitPatterns();
  EXPECT_EQ(ReadBytes(userFile(0)), FactoryPattern(0));
  EXPECT_EQ(ReadBytes(userFile(1)), FactoryPattern(1));
  EXPECT_EQ(ReadBytes(userFile(2)), "{\"Events\": []}\n");
  EXPECT_EQ(ReadBytes(userFile(3)), FactoryPattern(3));
  // What the damaged file held is kept beside it; an empty file held nothing.
  EXPECT_EQ(ReadBytes(userFile(1).string() + ".bad"), "{\"Events\": [");
  EXPECT_FALSE(fs::exists(userFile(3).string() + ".bad"));
}

// No bullet is selected at first, shown as -1. Gun indexes are clamped to 0..3 and bullet indexes
// to 0..29. A change of gun keeps the selected bullet.
TEST_F(ShootPatternsTest, SelectionsStayWithinTheGunsAndBullets) {
  EXPECT_EQ(files_.gunIndex(), 0);
  EXPECT_EQ(files_.bulletIndex(), -1);
  const struct {
    const char* step;
    std::function<void(ShootPatternFiles&)> act;
    int gun, bullet;
  } steps[] = {
      {"select bullet 0", [](auto& f) { f.SelectBullet(0); }, 0, 0},
      {"previous on the first", [](auto& f) { f.PrevBullet(); }, 0, 0},
      {"next", [](auto& f) { f.NextBullet(); }, 0, 1},
      {"select past the end", [](auto& f) { f.SelectBullet(40); }, 0, 29},
      {"next on the last", [](auto& f) { f.NextBullet(); }, 0, 29},
      {"gun 7", [](auto& f) { f.SelectGun(7); }, 3, 29},
      {"gun -2", [](auto& f) { f.SelectGun(-2); }, 0, 29},
      {"bullet -5", [](auto& f) { f.SelectBullet(-5); }, 0, 0},
  };
  for (const auto& s : steps) {
    s.act(files_);
    EXPECT_EQ(files_.gunIndex(), s.gun) << s.step;
    EXPECT_EQ(files_.bulletIndex(), s.bullet) << s.step;
  }
}

TEST_F(ShootPatternsTest, ShowBulletReadsTheSelectedGunsBullet) {
  files_.InitPatterns();
  files_.SelectBullet(6);
  // The Bullet order is x, y, delay, then the two directions. "down" on the x event reads as left
  // and on the y event as up. For gun 0, bullet 6 gives x = 6, y = 2 x 6 + 0 = 12 and delay 106.
  EXPECT_EQ(files_.ShowBullet(), (Bullet{6, 12, 106, true, true}));
  // Another gun keeps the bullet.
  files_.SelectGun(2);
  EXPECT_EQ(files_.bulletIndex(), 6);
  EXPECT_EQ(files_.ShowBullet(), (Bullet{6, 14, 106, true, true}));
  // Reading changes no file.
  EXPECT_EQ(ReadBytes(userFile(2)), FactoryPattern(2));
}

// Only events 2 and 3 of bullet 0's group are read. Action matching ignores case, and a numeric
// string is accepted as a button. Any other member type, or a fractional delay, gives zeroes and
// false. Anything unreadable gives an all-zero Bullet.
TEST_F(ShootPatternsTest, ShowBulletReadsBadShapesAsZeroes) {
  const struct {
    const char* name;
    const char* text;
    Bullet expected;
  } cases[] = {
      {"missing file", nullptr, Bullet{}},
      {"not JSON", "Events", Bullet{}},
      {"events not an array", R"({"Events": {"2": 1}})", Bullet{}},
      {"too few events", R"({"Events": [1, 2, 3]})", Bullet{}},
      {"actions in capitals", R"({"Events": [{}, {}, {"Action": "DOWN", "Button": 3},
          {"Action": "Down", "Button": "4", "Delay": 9}]})",
       Bullet{3, 4, 9, true, true}},
      {"wrong member types", R"({"Events": [{}, {}, {"Action": 1, "Button": "x"},
          {"Action": "up", "Button": [], "Delay": 1.5}]})",
       Bullet{}},
      {"moves to the right and down", R"({"Events": [{}, {}, {"Action": "up", "Button": 8},
          {"Action": "up", "Button": 2, "Delay": 70}]})",
       Bullet{8, 2, 70, false, false}},
  };
  files_.SelectBullet(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(userFile(0), ignored);
    if (c.text != nullptr) WriteBytes(userFile(0), c.text);
    EXPECT_EQ(files_.ShowBullet(), c.expected);
  }
}

TEST_F(ShootPatternsTest, SaveBulletWritesTheSixEventsAndKeepsTheRest) {
  files_.InitPatterns();
  files_.SelectBullet(7);
  // An empty delay text becomes 0. With left false and up true, bullet 7 is written to events 42
  // to 47.
  ASSERT_EQ(files_.SaveBullet(BulletFromTexts("3", "12", "", false, true)), 0);
  EXPECT_EQ(files_.ShowBullet(), (Bullet{3, 12, 0, false, true}));

  const Json::Value doc = ReadUser(0);
  const Json::Value& events = doc["Events"];
  ASSERT_EQ(events.size(), 180u);
  // The click pair comes first. The x event (type 4) always has delay 5. The typed delay goes on
  // the y event, and "up" or "down" encodes the direction. The last two events are zeroed.
  const Json::Value expected[] = {Event("down", 1, 10, 1), Event("up", 1, 0, 1),
                                  Event("up", 3, 5, 4),    Event("down", 12, 0, 5),
                                  Event("up", 0, 0, 4),    Event("down", 0, 0, 5)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(events[42 + i], expected[i]) << "event " << 42 + i;
  // Every other event and the other top-level members are as they were.
  Json::Value factory = JsonFileStore::ParseJson(FactoryPattern(0));
  for (Json::ArrayIndex i = 0; i < 180; ++i) {
    if (i < 42 || i >= 48) {
      EXPECT_EQ(events[i], factory["Events"][i]) << "event " << i;
    }
  }
  EXPECT_EQ(doc["Comment"], "gun 0");
  // Another gun's file is untouched.
  EXPECT_EQ(ReadBytes(userFile(1)), FactoryPattern(1));
}

// x and y are clamped to 0..255 and the delay to 0..65535. Negatives are stored as 0. Saving never
// changes the file's 180 events.
TEST_F(ShootPatternsTest, SavedValuesAreLimitedToWhatTheDeviceCarries) {
  const struct {
    Bullet typed, stored;
  } cases[] = {
      {{255, 0, 65535, true, false}, {255, 0, 65535, true, false}},
      {{256, 300, 65536, false, false}, {255, 255, 65535, false, false}},
      {{-1, -300, -7, true, true}, {0, 0, 0, true, true}},
  };
  files_.InitPatterns();
  files_.SelectBullet(29);
  for (const auto& c : cases) {
    ASSERT_EQ(files_.SaveBullet(c.typed), 0);
    EXPECT_EQ(files_.ShowBullet(), c.stored);
  }
  EXPECT_EQ(ReadUser(0)["Events"].size(), 180u);
}

// Bullet 2 occupies events 12 to 17, so a fresh Events array is grown to 18 with nulls before it.
// Event 15 is the y event: "up", because up is false, with button 5 and delay 6. An object whose
// Events is not an array keeps its other members and gets no .bad copy.
TEST_F(ShootPatternsTest, SaveBulletOnABadFileStartsFromAnEmptyDocument) {
  const struct {
    const char* name;
    const char* text;  // nullptr: no file
    const char* keptMember;
  } cases[] = {
      {"missing", nullptr, nullptr},
      {"not JSON", "{{{", nullptr},
      {"top level array", "[1, 2]", nullptr},
      {"events not an array", R"({"Events": "none", "Name": "mine"})", "Name"},
  };
  files_.SelectBullet(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(userFile(0), ignored);
    if (c.text != nullptr) WriteBytes(userFile(0), c.text);
    ASSERT_EQ(files_.SaveBullet(Bullet{4, 5, 6, true, false}), 0);
    const Json::Value doc = ReadUser(0);
    ASSERT_TRUE(doc.isObject());
    const Json::Value& events = doc["Events"];
    ASSERT_EQ(events.size(), 18u);
    for (Json::ArrayIndex i = 0; i < 12; ++i) EXPECT_TRUE(events[i].isNull()) << i;
    EXPECT_EQ(events[15], Event("up", 5, 6, 5));
    if (c.keptMember != nullptr) {
      EXPECT_EQ(doc[c.keptMember], "mine");
    }
    EXPECT_EQ(files_.ShowBullet(), (Bullet{4, 5, 6, true, false}));
    // A file that held something else is kept before it is replaced.
    const std::string bad = userFile(0).string() + ".bad";
    if (c.text != nullptr && c.keptMember == nullptr) EXPECT_EQ(ReadBytes(bad), c.text);
    fs::remove(bad, ignored);
  }
  // An event that is not an object becomes one; extra members of one that is stay.
  WriteBytes(userFile(0), R"({"Events": [0,0,0,0,0,0,0,0,0,0,0,0, 5, {"Note": "n"}]})");
  ASSERT_EQ(files_.SaveBullet(Bullet{1, 1, 1, false, false}), 0);
  const Json::Value events = ReadUser(0)["Events"];
  EXPECT_EQ(events[12], Event("down", 1, 10, 1));
  EXPECT_EQ(events[13]["Note"], "n");
  EXPECT_EQ(events[13]["Action"], "up");
}

// With no bullet selected, the call returns -1 and creates no file.
TEST_F(ShootPatternsTest, NothingIsSavedBeforeABulletIsSelected) {
  EXPECT_EQ(files_.SaveBullet(Bullet{1, 2, 3, true, true}), -1);
  EXPECT_FALSE(fs::exists(userFile(0)));
}

// Reset copies the factory file over the user file. Gun numbers outside 0..3 return -1.
TEST_F(ShootPatternsTest, ResetPutsTheFactoryFileBack) {
  files_.InitPatterns();
  files_.SelectGun(1);
  files_.SelectBullet(0);
  ASSERT_EQ(files_.SaveBullet(Bullet{9, 9, 9, false, false}), 0);
  EXPECT_EQ(files_.ResetPattern(1), 0);
  EXPECT_EQ(ReadBytes(userFile(1)), FactoryPattern(1));
  EXPECT_EQ(files_.ResetPattern(4), -1);
  EXPECT_EQ(files_.ResetPattern(-1), -1);
}

// Each failed copy must leave the edited user file byte for byte as it was. A missing source, a
// folder and a FIFO with no writer must each fail rather than hang.
TEST_F(ShootPatternsTest, ACopyWhoseSourceCannotBeReadLeavesTheTargetAsItWas) {
  files_.InitPatterns();
  files_.SelectGun(3);
  files_.SelectBullet(0);
  ASSERT_EQ(files_.SaveBullet(Bullet{1, 2, 3, true, true}), 0);
  const std::string edited = ReadBytes(userFile(3));

  fs::remove(factory() / ShootPatternFileName(3));
  EXPECT_EQ(files_.ResetPattern(3), -1);
  EXPECT_EQ(ReadBytes(userFile(3)), edited);

  const fs::path fifo = dir_.path() / "pipe.shoot";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    fs::path source;
  } sources[] = {{"missing", dir_.path() / "gone.shoot"},
                 {"a folder", dir_.path()},
                 {"a pipe nobody writes to", fifo}};
  for (const auto& s : sources) {
    EXPECT_NE(files_.ImportPattern(s.source.string()), 0) << s.name;
    EXPECT_EQ(ReadBytes(userFile(3)), edited) << s.name;
  }

  // Export of a pattern that is not there leaves an existing target alone.
  const fs::path target = dir_.path() / "out.shoot";
  WriteBytes(target, "keep me");
  fs::remove(userFile(3));
  // With no user pattern to read, export returns -1 and does not touch the existing target.
  EXPECT_EQ(files_.ExportPattern(target.string()), -1);
  EXPECT_EQ(ReadBytes(target), "keep me");
}

// Import accepts only a JSON object with an Events array and otherwise returns kNotAPattern,
// leaving the gun's file as it was. An accepted file is copied byte for byte. Export replaces the
// target entirely and returns -1 when the target's folder does not exist.
TEST_F(ShootPatternsTest, ImportAndExportCopyBytesUnchanged) {
  files_.InitPatterns();
  files_.SelectGun(2);
  files_.SelectBullet(3);
  // Only a pattern is imported: anything else leaves the gun's pattern as it was.
  const fs::path source = dir_.path() / "mine.shoot";
  for (const char* notAPattern : {"not a pattern\n", "", "[1, 2]", R"({"Events": 5})"}) {
    WriteBytes(source, notAPattern);
    EXPECT_EQ(files_.ImportPattern(source.string()), ShootPatternFiles::kNotAPattern) << notAPattern;
    EXPECT_EQ(ReadBytes(userFile(2)), FactoryPattern(2)) << notAPattern;
  }
  // A pattern comes in byte for byte.
  WriteBytes(source, "{\"Events\": [], \"Mine\": 1}\n");
  EXPECT_EQ(files_.ImportPattern(source.string()), 0);
  EXPECT_EQ(ReadBytes(userFile(2)), "{\"Events\": [], \"Mine\": 1}\n");

  ASSERT_EQ(files_.ResetPattern(2), 0);
  const fs::path out = dir_.path() / "export.shoot";
  WriteBytes(out, "a much longer old content that must not survive in part");
  EXPECT_EQ(files_.ExportPattern(out.string()), 0);
  EXPECT_EQ(ReadBytes(out), FactoryPattern(2));
  EXPECT_EQ(files_.ExportPattern((dir_.path() / "no" / "such" / "x.shoot").string()), -1);
  // Export and import round trip through another gun.
  files_.SelectGun(0);
  EXPECT_EQ(files_.ImportPattern(out.string()), 0);
  EXPECT_EQ(ReadBytes(userFile(0)), FactoryPattern(2));
}

// The direction labels are text keys. BulletFromTexts takes leading digits, so "12px" gives 12,
// while "abc" and "" give 0. The file name puts the gun number after ShootData_.
TEST(ShootTexts, DirectionLabelsAndTypedNumbers) {
  EXPECT_EQ(XDirectionLabel(true), "mouse_move_to_left_text");
  EXPECT_EQ(XDirectionLabel(false), "mouse_move_to_right_text");
  EXPECT_EQ(YDirectionLabel(true), "mouse_move_to_up_text");
  EXPECT_EQ(YDirectionLabel(false), "mouse_move_to_down_text");
  EXPECT_EQ(BulletFromTexts("12px", "", "abc", true, false), (Bullet{12, 0, 0, true, false}));
  EXPECT_EQ(ShootPatternFileName(3), "ShootData_3.Shoot");
}

}  // namespace
}  // namespace skarvel

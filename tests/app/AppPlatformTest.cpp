// The windowed program's platform pieces: one instance per user, the program's fonts and font
// table, the stored language, and the sleep signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/FontResource.h"
#include "app/LanguageSettings.h"
#include "app/SingleInstance.h"
#include "app/SleepWatcher.h"
#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "profiles/JsonFileStore.h"
#include "support/TempDir.h"
#include "ui/panels/PanelHost.h"

namespace skarvel::app {
namespace {

namespace fs = std::filesystem;
using test::ScopedXdgHome;
using test::TempDir;

// One application object for the whole program: fonts and sockets need it. A test main that
// made one already is used as it is.
class QtEnvironment : public ::testing::Environment {
 public:
  // Returns at once when an application object already exists, so a test main's own object is kept
  // and no second one is made. The offscreen platform is set only when QT_QPA_PLATFORM is empty,
  // so a platform the caller chose still wins and the tests need no display.
  void SetUp() override {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  // When SetUp found an existing application, app_ stays empty and this reset does nothing,
  // leaving that object to whoever made it.
  void TearDown() override { app_.reset(); }

 private:
  // argc_ and argv_ are members because the application object keeps referring to them, so they
  // must live as long as app_ does.
  int argc_ = 1;
  // A writable array rather than a literal, because argv entries are plain char pointers.
  char name_[16] = "test_app";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
// Registering at static initialisation runs SetUp before any test; gtest takes ownership of the
// environment object.
[[maybe_unused]] const auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The parent folders are created first because tests write into fresh temporary homes. The trunc
// flag replaces any earlier content.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The result of ReadFileBytes is not checked, so a missing file reads as an empty string;
// SmallRealFont's callers rely on that and treat empty as no font.
std::string ReadFile(const fs::path& path) {
  std::string bytes;
  JsonFileStore::ReadFileBytes(path.string(), bytes);
  return bytes;
}

// Collects the diagnostic lines written while it lives.
struct DiagCapture {
  std::vector<std::string> lines;
  // The sink's lambda holds this, so a DiagCapture must stay where it was made. lines is declared
  // first and so already exists when the sink is installed.
  ScopedDiagnosticSink sink{[this](std::string_view line) { lines.emplace_back(line); }};
  // Counts lines, not occurrences: a line that holds the text twice still adds 1.
  int Count(std::string_view text) const {
    int n = 0;
    // The bool comparison adds 0 or 1 per line.
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }
};

// ---------------------------------------------------------------------------------------------
// Stored language

struct IndexCase {
  const char* what;
  // std::nullopt means the file is not written at all, which is a different case from an empty or
  // damaged file.
  std::optional<std::string> settings;  // settings.json, none when absent
  std::optional<std::string> list;      // Language.config, none when absent
  int expected;
};

// The expected value is a position in the list, not an id. In list520, id 520 sits at position 2,
// so every case that has no usable stored value expects 2. A stored id that the list lacks expects
// 0.
TEST(LanguageSettingsTest, ReadLanguageIndexFollowsTheStoredIdAndFallsBackToTheFirst) {
  const std::string list520 =
      R"({"Language":[{"Language_ID":2052},{"Language_ID":1033},{"Language_ID":520}]})";
  const std::string list = R"({"Language":[{"Language_ID":2052},{"Language_ID":1033}]})";
  const IndexCase cases[] = {
      {"no value: the language with id 520", std::nullopt, list520, 2},
      {"no value and no 520: the first", std::nullopt, list, 0},
      {"settings without the member", R"({"other":1})", list520, 2},
      {"stored id", R"({"LANGUAGE":1033})", list, 1},
      {"stored id as decimal text", R"({"LANGUAGE":"1033"})", list, 1},
      {"stored id not in the list", R"({"LANGUAGE":1041})", list, 0},
      {"stored value not a number: as if none", R"({"LANGUAGE":"x"})", list520, 2},
      {"broken settings: as if none", "{\"LANGUAGE\":10", list520, 2},
      {"broken list", R"({"LANGUAGE":1033})", "{\"Language\":[", 0},
      {"no list", R"({"LANGUAGE":1033})", std::nullopt, 0},
      {"list not an array", R"({"LANGUAGE":1033})", R"({"Language":{"Language_ID":1033}})", 0},
      {"the first of two matches", R"({"LANGUAGE":1033})",
       R"({"Language":[{"Language_ID":2052},{"Language_ID":1033},{"Language_ID":1033}]})", 1},
      {"elements of the wrong shape keep their positions", R"({"LANGUAGE":1033})",
       R"({"Language":[7,{"Language_ID":"abc"},{"Language_ID":1033}]})", 2},
  };
  // Each case gets its own ScopedXdgHome, so a settings file written for one case never reaches
  // the next.
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedXdgHome home;
    // This must run after the home is scoped, so the path points inside the temporary home.
    const fs::path settings = SettingsFilePath();
    if (c.settings) WriteFile(settings, *c.settings);
    const fs::path listPath = home.dir() / "Language.config";
    if (c.list) WriteFile(listPath, *c.list);
    EXPECT_EQ(ReadLanguageIndex(listPath.string()), c.expected);
  }
}

// With no stored choice and no id 520, the desktop locale picks the entry. The full name matches
// first, then the language alone (en_GB gives the en_US entry at 1). A language missing from the
// list, C and POSIX fall back to English. A list without English gives 0.
TEST(LanguageSettingsTest, AFirstStartWithoutTheDefaultIdSpeaksTheDesktopsLanguage) {
  const std::string list = R"({"Language":[{"Language_ID":2052,"Language_name":"zh_CN"},)"
                           R"({"Language_ID":1033,"Language_name":"en_US"}]})";
  const std::string list520 =
      R"({"Language":[{"Language_ID":2052,"Language_name":"zh_CN"},)"
      R"({"Language_ID":520,"Language_name":"en_US"},{"Language_ID":1,"Language_name":"de_DE"}]})";
  const std::string chineseOnly = R"({"Language":[{"Language_ID":2052,"Language_name":"zh_CN"}]})";
  struct Case {
    const char* what;
    std::optional<std::string> settings;
    // A pointer keeps the case rows small; the three lists outlive the array.
    const std::string* list;
    const char* locale;
    int expected;
  };
  const Case cases[] = {
      {"exact name", std::nullopt, &list, "en_US", 1},
      {"same language", std::nullopt, &list, "en_GB", 1},
      {"Chinese desktop", std::nullopt, &list, "zh_CN", 0},
      {"a language the list lacks: English", std::nullopt, &list, "fr_FR", 1},
      {"the C locale of a bare session: English", std::nullopt, &list, "C", 1},
      {"the POSIX locale: English", std::nullopt, &list, "POSIX", 1},
      {"no English in the list: the first", std::nullopt, &chineseOnly, "C", 0},
      {"a stored choice wins", R"({"LANGUAGE":2052})", &list, "en_US", 0},
      {"the default id wins", std::nullopt, &list520, "de_DE", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedXdgHome home;
    if (c.settings) WriteFile(SettingsFilePath(), *c.settings);
    const fs::path listPath = home.dir() / "Language.config";
    // The list is always written here, unlike the previous test, because every case in this one
    // needs it.
    WriteFile(listPath, *c.list);
    EXPECT_EQ(ReadLanguageIndex(listPath.string(), c.locale), c.expected);
  }
}

// The store must change only LANGUAGE and leave the other members, here an object member and an
// array, as they were.
TEST(LanguageSettingsTest, StoreLanguageIdKeepsTheOtherSettingsAndIsReadBack) {
  ScopedXdgHome home;
  WriteFile(SettingsFilePath(), R"({"LANGUAGE":2052,"skin":"blue","volume":[1,2]})");
  DiagCapture diag;
  ASSERT_TRUE(StoreLanguageId(1033));
  // The diagnostic line looked for here must be written exactly once for one successful store.
  EXPECT_EQ(diag.Count("写成功！"), 1);

  const Json::Value settings = JsonFileStore().ReadJson(SettingsFilePath());
  EXPECT_EQ(json::AsInt(json::Member(settings, "LANGUAGE")), 1033);
  EXPECT_EQ(json::AsString(json::Member(settings, "skin")), "blue");
  EXPECT_EQ(json::Size(json::Member(settings, "volume")), 2u);
  // Reads the shipped list against the settings just written: id 1033 must sit at position 1 of
  // that file.
  EXPECT_EQ(ReadLanguageIndex(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/Language.config"),
            1);
}

// Two separate scopes give each part its own empty home: one with no settings file at all, one
// with a damaged file.
TEST(LanguageSettingsTest, StoreLanguageIdCreatesTheFileAndSetsADamagedOneAside) {
  {
    ScopedXdgHome home;
    ASSERT_FALSE(fs::exists(SettingsFilePath()));
    ASSERT_TRUE(StoreLanguageId(2052));
    EXPECT_EQ(json::AsInt(json::Member(JsonFileStore().ReadJson(SettingsFilePath()), "LANGUAGE")),
              2052);
  }
  {
    ScopedXdgHome home;
    WriteFile(SettingsFilePath(), "{ not json");
    ASSERT_TRUE(StoreLanguageId(1033));
    // The damaged bytes are kept unchanged beside the original name with ".bad" added, and a new
    // file holds the stored id.
    EXPECT_EQ(ReadFile(SettingsFilePath() + ".bad"), "{ not json");
    EXPECT_EQ(json::AsInt(json::Member(JsonFileStore().ReadJson(SettingsFilePath()), "LANGUAGE")),
              1033);
  }
}

// The store must return false, write no success line, and leave the obstacle in place.
TEST(LanguageSettingsTest, AFailedStoreIsReportedAndNotAnnounced) {
  ScopedXdgHome home;
  // A folder where the settings file should be: it cannot be replaced by a file.
  fs::create_directories(SettingsFilePath());
  DiagCapture diag;
  EXPECT_FALSE(StoreLanguageId(1033));
  EXPECT_EQ(diag.Count("写成功！"), 0);
  EXPECT_TRUE(fs::is_directory(SettingsFilePath()));
}

// Of the seven elements, only the two with an id, a name and a plain file name in the folder are
// kept. A file that climbs out, one in a subfolder, a missing file member, a non-object and a
// missing id are all dropped.
TEST(LanguageSettingsTest, ReadLanguageListKeepsUsableEntriesWithTheirPositions) {
  TempDir dir;
  const fs::path path = dir / "Language.config";
  WriteFile(path, R"({"Language":[
      {"Language_ID":2052,"Language_name":"zh_CN","Language_file":"zh_CN.json","Language_text":"简体中文"},
      {"Language_ID":1,"Language_name":"up","Language_file":"../../escape.json"},
      {"Language_ID":2,"Language_name":"sub","Language_file":"lang/sub.json"},
      {"Language_ID":3,"Language_name":"none"},
      "not an object",
      {"Language_name":"no id","Language_file":"noid.json"},
      {"Language_ID":1033,"Language_name":"en_US","Language_file":"en_US.json"}]})");
  const std::vector<LanguageEntry> entries = ReadLanguageList(path.string());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].index, 0);
  EXPECT_EQ(entries[0].id, 2052);
  EXPECT_EQ(entries[0].name, "zh_CN");
  EXPECT_EQ(entries[0].file, "zh_CN.json");
  EXPECT_EQ(entries[0].text, "简体中文");
  // index keeps the position in the original array, 6, not the position among the kept entries;
  // text is empty when the member is absent.
  EXPECT_EQ(entries[1].index, 6);
  EXPECT_EQ(entries[1].id, 1033);
  EXPECT_EQ(entries[1].text, "");

  // A missing file and a file that does not parse both give an empty list rather than an error.
  EXPECT_TRUE(ReadLanguageList((dir / "missing.config").string()).empty());
  WriteFile(dir / "broken.config", "[[[");
  EXPECT_TRUE(ReadLanguageList((dir / "broken.config").string()).empty());
}

// Only language positions 0, 2 and 15 have their own face. Every other position, negative and far
// out of range included, maps to the shared default face.
TEST(LanguageSettingsTest, FontFacesFollowTheLanguage) {
  EXPECT_EQ(FontFaceForLanguage(0), "汉仪菱心体简");
  EXPECT_EQ(FontFaceForLanguage(2), "Noto Sans CJK TC Regular");
  EXPECT_EQ(FontFaceForLanguage(15), "Noto Sans Thai");
  for (int other : {-1, 1, 3, 14, 16, 1000})
    EXPECT_EQ(FontFaceForLanguage(other), "Verdana Unicode MS");

  struct Change {
    int from, to;
    std::optional<std::string> face;
  };
  // nullopt means the face stays as it is. From -1 a face is always returned, even one equal to
  // FontFaceForLanguage(-1), as in -1 to 5. This makes -1 act as "no face chosen yet". Moves
  // between two positions with the same face, such as 5 to 7 or 2 to 2, return nullopt.
  const Change changes[] = {
      {-1, 0, "汉仪菱心体简"},      {-1, 5, "Verdana Unicode MS"},
      {0, 5, "Verdana Unicode MS"}, {5, 7, std::nullopt},
      {7, 15, "Noto Sans Thai"},    {15, 2, "Noto Sans CJK TC Regular"},
      {2, 3, "Verdana Unicode MS"}, {2, 2, std::nullopt},
      {15, 15, std::nullopt},       {3, 0, "汉仪菱心体简"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    EXPECT_EQ(FontFaceChange(c.from, c.to), c.face);
  }
}

// ---------------------------------------------------------------------------------------------
// Fonts

QString ProgramFontPath(std::string_view relative) {
  // The relative part is appended as it is, with no separator added, so ProgramDataDir's text has
  // to end in one for the result to lie inside it.
  return QString::fromStdString(ProgramDataDir()) +
         QString::fromUtf8(relative.data(), static_cast<qsizetype>(relative.size()));
}

// A real, small font from the program's Font folder (made by the build).
std::string SmallRealFont() {
  // Empty when the build made no such file; callers skip in that case.
  return ReadFile(ProgramFontPath("Font/Corvane-Regular.otf").toStdString());
}

// Each refused path must leave the resource unloaded with no families. The cases are a missing
// file, an empty one, non-font bytes, a folder, a fifo, a file over the size limit, relative paths
// out of the folder, an absolute path and an empty path.
TEST(FontResourceTest, FilesThatAreNotFontsOrLeaveTheFolderAreRefused) {
  const std::string font = SmallRealFont();
  if (font.empty()) GTEST_SKIP() << "the build made no Font/Corvane-Regular.otf";
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data / "Font");
  WriteFile(dir / "outside.otf", font);
  WriteFile(data / "Font/empty.ttf", "");
  WriteFile(data / "Font/text.ttf", std::string(4096, 'x'));
  fs::create_directories(data / "Font/folder.ttf");
  // A reader that opened the fifo would wait for a writer, so the test would hang if Load read it.
  ASSERT_EQ(::mkfifo((data / "Font/fifo.ttf").c_str(), 0600), 0);
  { std::ofstream big(data / "Font/big.ttf", std::ios::binary); }
  fs::resize_file(data / "Font/big.ttf", FontResource::kMaxFontFileSize + 1);
  WriteFile(data / "Font/good.otf", font);

  const QString folder = QString::fromStdString(data.string());
  // The absolute path names a real font, so its refusal comes from where the file lies, not from
  // what it holds.
  const std::string absolute = (dir / "outside.otf").string();
  const char* refused[] = {"Font/missing.ttf", "Font/empty.ttf",
                           "Font/text.ttf",    "Font/folder.ttf",
                           "Font/fifo.ttf",    "Font/big.ttf",
                           "../outside.otf",   "Font/../../outside.otf",
                           absolute.c_str(),   ""};
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    // A new resource for each path, so one refusal cannot leave state that a later case sees.
    FontResource resource(folder);
    EXPECT_FALSE(resource.Load(QString::fromUtf8(path)));
    EXPECT_FALSE(resource.IsLoaded());
    EXPECT_TRUE(resource.Families().isEmpty());
    resource.Unload();  // also fine with nothing loaded
  }

  // The same bytes inside the folder are accepted, with either separator.
  FontResource good(folder);
  // A backslash separator is accepted and RelativePath reports it with a forward slash.
  ASSERT_TRUE(good.Load(QStringLiteral("Font\\good.otf")));
  EXPECT_EQ(good.RelativePath(), QStringLiteral("Font/good.otf"));
  EXPECT_FALSE(good.Families().isEmpty());
  good.Unload();
  EXPECT_FALSE(good.IsLoaded());
  EXPECT_TRUE(good.Families().isEmpty());
}

TEST(FontResourceTest, AMissingFontFolderLoadsNothingAndSubstitutesNothing) {
  TempDir dir;
  // string_view is not null-terminated, so the size is passed explicitly.
  const QString face = QString::fromUtf8(kProgramFontFiles[0].face.data(),
                                         static_cast<qsizetype>(kProgramFontFiles[0].face.size()));
  // Substitutions are process-wide; earlier tests may have set them, so they are cleared before
  // checking that this call adds none.
  QFont::removeSubstitutions(face);
  ProgramFonts fonts(QString::fromStdString(dir.str()));
  // LoadAll returns how many files it loaded: 0 here because the temporary folder has no Font
  // folder.
  EXPECT_EQ(fonts.LoadAll(), 0);
  RegisterFaceSubstitutions(fonts);
  EXPECT_TRUE(QFont::substitutes(face).isEmpty());
  fonts.UnloadAll();
}

// Fonts()[i] and kProgramFontFiles[i] are paired by position. After the substitutions are
// registered, asking for a language's face at 15 px must resolve to a family of the file shipped
// for it.
TEST(FontResourceTest, FaceNamesOfTheLanguagesShowTheShippedFonts) {
  ProgramFonts fonts(QString::fromStdString(ProgramDataDir()));
  const int loaded = fonts.LoadAll();
  if (loaded == 0) GTEST_SKIP() << "the build made no Font folder";
  RegisterFaceSubstitutions(fonts);
  for (std::size_t i = 0; i < fonts.Fonts().size(); ++i) {
    const FontResource& font = *fonts.Fonts()[i];
    const QString face = QString::fromUtf8(
        kProgramFontFiles[i].face.data(), static_cast<qsizetype>(kProgramFontFiles[i].face.size()));
    SCOPED_TRACE(face.toStdString());
    // A file that failed to load is skipped, not failed, so a partial Font folder still tests the
    // rest.
    if (!font.IsLoaded()) continue;
    QFont asked(face);
    asked.setPixelSize(15);
    EXPECT_TRUE(font.Families().contains(QFontInfo(asked).family()))
        << QFontInfo(asked).family().toStdString() << " is not one of "
        << font.Families().join(", ").toStdString();
  }
  fonts.UnloadAll();
  for (const auto& font : fonts.Fonts()) EXPECT_FALSE(font->IsLoaded());
}

// The large fonts are registered only when a language asks for their face.
TEST(FontResourceTest, AFaceLoadsItsOwnFontAloneAndOnce) {
  // Loading by face must load only the file whose face matches; every other entry stays unloaded.
  ProgramFonts fonts(QString::fromStdString(ProgramDataDir()));
  if (!fonts.LoadFace(kThaiFace)) GTEST_SKIP() << "the build made no Font folder";
  for (std::size_t i = 0; i < fonts.Fonts().size(); ++i) {
    EXPECT_EQ(fonts.Fonts()[i]->IsLoaded(), kProgramFontFiles[i].face == kThaiFace)
        << kProgramFontFiles[i].relativePath;
  }
  QFont asked(QString::fromUtf8(kThaiFace.data(), static_cast<qsizetype>(kThaiFace.size())));
  asked.setPixelSize(15);
  std::size_t thai = 0;
  while (kProgramFontFiles[thai].face != kThaiFace) ++thai;
  EXPECT_TRUE(fonts.Fonts()[thai]->Families().contains(QFontInfo(asked).family()));
  // A second request for a face already loaded still succeeds; an unknown face fails.
  EXPECT_TRUE(fonts.LoadFace(kThaiFace));  // already there
  EXPECT_FALSE(fonts.LoadFace("No Such Face"));
  fonts.UnloadAll();
}

// Of the families offered, the longest one the face name starts with wins: "Noto Sans CJK TC" over
// "Noto Sans". When none matches, the first is taken, as for the Thai and WenQuanYi cases. An
// empty list gives an empty name.
TEST(FontResourceTest, FamilyForFacePrefersTheFamilyTheFaceIsNamedAfter) {
  struct Case {
    const char* face;
    QStringList families;
    const char* expected;
  };
  const Case cases[] = {
      {"Noto Sans CJK TC Regular",
       {"Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC", "Noto Sans CJK TC"},
       "Noto Sans CJK TC"},
      {"Noto Sans CJK TC Regular", {"Noto Sans", "Noto Sans CJK TC"}, "Noto Sans CJK TC"},
      {"Noto Sans Thai", {"Noto Sans Thai UI"}, "Noto Sans Thai UI"},
      {"汉仪菱心体简", {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"}, "WenQuanYi Micro Hei"},
      {"Verdana Unicode MS", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    EXPECT_EQ(FamilyForFace(QString::fromUtf8(c.face), c.families), QString::fromUtf8(c.expected));
  }
}

// The table must hold exactly ids 0 to 11, 50 and kDefaultFontId. Ids it lacks, here 12 and -7,
// get the default font.
TEST(FontTableTest, EveryIdHasItsSizeAndStyleScaledWithTheScreen) {
  std::set<int> ids;
  for (const FontTable::Entry& entry : FontTable::Entries()) ids.insert(entry.id);
  std::set<int> expectedIds = {FontTable::kDefaultFontId, 50};
  for (int id = 0; id <= 11; ++id) expectedIds.insert(id);
  EXPECT_EQ(ids, expectedIds);

  // Rows that stand out in the table, and ids it does not have (the default font).
  struct Row {
    int id, size;
    bool bold, underline;
  };
  // Pixel size is round(size × dpi / 96). At 144 dpi, id 1's 14 becomes 21; at 192 dpi, id 3's 30
  // becomes 60.
  const Row rows[] = {
      {FontTable::kDefaultFontId, 11, false, false},
      {1, 14, false, true},
      {3, 30, false, false},
      {50, 18, true, false},
      {12, 11, false, false},
      {-7, 11, false, false},
  };
  FontTable table;
  table.SetFontFace(QStringLiteral("Noto Sans Thai"));
  for (double dpi : {96.0, 144.0, 192.0}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    table.SetDpi(dpi);
    for (const Row& row : rows) {
      SCOPED_TRACE("id " + std::to_string(row.id));
      const QFont font = table.FontForId(row.id);
      EXPECT_EQ(font.pixelSize(), static_cast<int>(std::lround(row.size * dpi / 96.0)));
      EXPECT_EQ(font.bold(), row.bold);
      EXPECT_EQ(font.underline(), row.underline);
    }
    for (const FontTable::Entry& entry : FontTable::Entries()) {
      const QFont font = table.FontForId(entry.id);
      EXPECT_EQ(font.pixelSize(), static_cast<int>(std::lround(entry.size * dpi / 96.0)));
      // Every entry takes the face set on the table, whatever its id.
      EXPECT_EQ(font.family(), QStringLiteral("Noto Sans Thai"));
    }
  }
}

TEST(FontTableTest, UnusableScreenValuesKeepTheNaturalSize) {
  FontTable table;
  // Zero, negative, NaN and infinite dpi all leave the scale at 1.0 instead of sizing fonts from
  // them.
  for (double dpi : {0.0, -96.0, std::nan(""), HUGE_VAL}) {
    table.SetDpi(dpi);
    EXPECT_EQ(table.Scale(), 1.0);
  }
  // Absurd but finite values are clamped: 1e12 dpi gives id 3 its 30 × kMaxScale, and 1e-12 gives
  // id 9 its 10 × kMinScale.
  table.SetDpi(1e12);
  EXPECT_EQ(table.FontForId(3).pixelSize(), static_cast<int>(30 * FontTable::kMaxScale));
  table.SetDpi(1e-12);
  EXPECT_EQ(table.FontForId(9).pixelSize(), static_cast<int>(10 * FontTable::kMinScale));
}

// At 192 dpi the default font's 11 px becomes 22, and that becomes the application font.
TEST(FontTableTest, SetFontFaceMakesTheDefaultFontTheApplicationFont) {
  const QFont before = QGuiApplication::font();
  FontTable table;
  table.SetDpi(192.0);
  SetFontFace(table, QStringLiteral("Verdana Unicode MS"));
  EXPECT_EQ(table.Face(), QStringLiteral("Verdana Unicode MS"));
  EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Verdana Unicode MS"));
  EXPECT_EQ(QGuiApplication::font().pixelSize(), 22);
  // The application font is process-wide, so it is put back for later tests.
  QGuiApplication::setFont(before);
}

// ---------------------------------------------------------------------------------------------
// Single instance

// A first instance that runs on a thread of its own, so that a later start on the test's thread
// can wait for its answer.
class PrimaryOnThread {
 public:
  // The thread starts and context_ is moved onto it before Run. As a result SingleInstance is
  // created and lives on that thread, and the thread's event loop answers the socket while the
  // test thread blocks in AskPrimaryToActivate.
  explicit PrimaryOnThread(const QString& folder) {
    thread_.start();
    context_.moveToThread(&thread_);
    // Capturing by reference is sound only because Run blocks until the lambda ends.
    Run([&] {
      instance_ = std::make_unique<SingleInstance>(folder, nullptr);
      QObject::connect(instance_.get(), &SingleInstance::activateRequested,
                       [this] { ++activations_; });
      became_ = instance_->TryBecomePrimary();
      listening_ = instance_->IsListening();
    });
  }
  // The instance is destroyed on the thread it lives on, before that thread stops. Only then is
  // the thread told to quit and waited for.
  ~PrimaryOnThread() {
    Run([&] { instance_.reset(); });
    thread_.quit();
    thread_.wait();
  }
  bool became() const { return became_; }
  bool listening() const { return listening_; }
  int activations() const { return activations_; }

 private:
  template <typename F>
  void Run(F f) {
    // BlockingQueuedConnection makes the caller wait for f to finish on context_'s thread. Calling
    // Run from that thread itself would deadlock; here it is only called from the test's thread.
    QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection);
  }
  // Declared before context_ and so destroyed after it, once the destructor has already waited for
  // the thread to end.
  QThread thread_;
  QObject context_;
  std::unique_ptr<SingleInstance> instance_;
  bool became_ = false;
  bool listening_ = false;
  std::atomic<int> activations_{0};
};

// A socket file as a crashed first instance leaves it: bound, nobody listening.
void LeaveStaleSocket(const QString& path) {
  // bind creates the socket file, and closing without listen leaves that file behind with nothing
  // accepting on it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = path.toLocal8Bit();
  // Strictly less than, so at least one byte of the zero-initialised sun_path stays as the
  // terminator.
  ASSERT_LT(static_cast<std::size_t>(native.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(native.toStdString()));
}

// The lock file exists while the first instance lives. When the first is destroyed its server path
// must be gone, so a retry by the second then succeeds and listens.
TEST(SingleInstanceTest, OnlyOneHoldsTheLockUntilItEnds) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.str());
  auto first = std::make_unique<SingleInstance>(folder, nullptr);
  ASSERT_TRUE(first->TryBecomePrimary());
  EXPECT_TRUE(first->HoldsLock());
  EXPECT_TRUE(first->IsListening());
  EXPECT_TRUE(fs::exists(dir / SingleInstance::kLockFileName));

  SingleInstance second(folder, nullptr);
  EXPECT_FALSE(second.TryBecomePrimary());
  EXPECT_FALSE(second.HoldsLock());
  EXPECT_FALSE(second.IsListening());

  first.reset();
  EXPECT_FALSE(fs::exists(SingleInstance::ServerPath(folder).toStdString()));
  EXPECT_TRUE(second.TryBecomePrimary());
  EXPECT_TRUE(second.IsListening());
}

// Each count is read right after the ask returns. The ask must therefore return only once the
// first instance has taken the request; two asks give exactly two activations.
TEST(SingleInstanceTest, ASecondStartActivatesTheFirst) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.str());
  PrimaryOnThread primary(folder);
  ASSERT_TRUE(primary.became());
  ASSERT_TRUE(primary.listening());

  SingleInstance second(folder, nullptr);
  EXPECT_FALSE(second.TryBecomePrimary());
  EXPECT_TRUE(SingleInstance::AskPrimaryToActivate(folder));
  EXPECT_EQ(primary.activations(), 1);
  EXPECT_TRUE(SingleInstance::AskPrimaryToActivate(folder));
  EXPECT_EQ(primary.activations(), 2);
}

// The cases are a plain greeting, a near-miss of the real request, and 4096 bytes with no line
// end. None may activate, and a real ask afterwards must still work.
TEST(SingleInstanceTest, OtherTalkOnTheSocketActivatesNothing) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.str());
  PrimaryOnThread primary(folder);
  ASSERT_TRUE(primary.listening());
  for (const QByteArray& request :
       {QByteArray("hello\n"), QByteArray("activate now\n"), QByteArray(4096, 'a')}) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::ServerPath(folder));
    ASSERT_TRUE(socket.waitForConnected(SingleInstance::kAskTimeoutMs));
    socket.write(request);
    socket.waitForBytesWritten(SingleInstance::kAskTimeoutMs);
    // The first instance hangs up on anything that is not the one request it knows.
    if (socket.state() != QLocalSocket::UnconnectedState) {
      EXPECT_TRUE(socket.waitForDisconnected(5 * SingleInstance::kAskTimeoutMs));
    }
    // Nothing is written back to a request it does not know.
    EXPECT_EQ(socket.readAll(), QByteArray());
  }
  EXPECT_EQ(primary.activations(), 0);
  EXPECT_TRUE(SingleInstance::AskPrimaryToActivate(folder));
  EXPECT_EQ(primary.activations(), 1);
}

// The stale socket file refuses connections, so the short 500 ms ask fails. A new first instance
// must then take over the path and answer.
TEST(SingleInstanceTest, AStaleSocketOfACrashedInstanceDoesNotStopTheNextOne) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.str());
  LeaveStaleSocket(SingleInstance::ServerPath(folder));
  // Nobody answers on it.
  EXPECT_FALSE(SingleInstance::AskPrimaryToActivate(folder, 500));

  PrimaryOnThread primary(folder);
  ASSERT_TRUE(primary.became());
  EXPECT_TRUE(primary.listening());
  EXPECT_TRUE(SingleInstance::AskPrimaryToActivate(folder));
  EXPECT_EQ(primary.activations(), 1);
}

// An empty path, a missing folder and a regular file all let the program run as the first instance
// without holding a lock. An ask on them fails.
TEST(SingleInstanceTest, WithoutAUsableFolderTheProgramRunsAsTheFirst) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  for (const QString& folder : {QString(), QString::fromStdString((dir / "missing").string()),
                                QString::fromStdString((dir / "file").string())}) {
    SCOPED_TRACE(folder.toStdString());
    SingleInstance instance(folder, nullptr);
    EXPECT_TRUE(instance.TryBecomePrimary());
    EXPECT_FALSE(instance.HoldsLock());
    EXPECT_FALSE(SingleInstance::AskPrimaryToActivate(folder, 500));
  }
}

void SetRuntimeDir(const char* value) {
  if (value != nullptr) {
    qputenv("XDG_RUNTIME_DIR", value);
  } else {
    qunsetenv("XDG_RUNTIME_DIR");
  }
}

// Sets XDG_RUNTIME_DIR (unsets it for nullptr) for the lifetime of the object.
class ScopedRuntimeDir {
 public:
  // had_ keeps "unset" apart from "set but empty", which qgetenv alone cannot show.
  explicit ScopedRuntimeDir(const char* value)
      : had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), old_(qgetenv("XDG_RUNTIME_DIR")) {
    SetRuntimeDir(value);
  }
  ~ScopedRuntimeDir() { SetRuntimeDir(had_ ? old_.constData() : nullptr); }

 private:
  bool had_;
  QByteArray old_;
};

// A usable XDG_RUNTIME_DIR is used with a slash added. Unset, relative or missing values fall back
// to /tmp/skarvel-<effective uid>/, which must exist as a folder with mode 0700.
TEST(SingleInstanceTest, TheRuntimeFolderIsTheUsersOwn) {
  TempDir dir;
  {
    ScopedRuntimeDir runtime(dir.str().c_str());
    EXPECT_EQ(SingleInstance::RuntimeFolder(), QString::fromStdString(dir.str() + "/"));
  }
  const QString fallback = QStringLiteral("/tmp/skarvel-%1/").arg(::geteuid());
  for (const char* unusable :
       {static_cast<const char*>(nullptr), "relative/run", "/nonexistent/run"}) {
    SCOPED_TRACE(unusable == nullptr ? "unset" : unusable);
    ScopedRuntimeDir runtime(unusable);
    EXPECT_EQ(SingleInstance::RuntimeFolder(), fallback);
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the fallback path would fail the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(fallback.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
}

// ---------------------------------------------------------------------------------------------
// Sleep

TEST(SleepWatcherTest, WithoutABusItSaysSoOnceAndStaysQuiet) {
  // The bus address points at no socket, so the watcher must not watch and must write exactly one
  // line containing "sleep watcher".
  DiagCapture diag;
  const QDBusConnection none = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("skarvel-test-no-bus"));
  SleepWatcher watcher(none, nullptr);
  EXPECT_FALSE(watcher.IsWatching());
  EXPECT_EQ(diag.Count("sleep watcher"), 1);
  // Named connections stay registered until removed by name, so later tests can reuse the name.
  QDBusConnection::disconnectFromBus(QStringLiteral("skarvel-test-no-bus"));
}

TEST(SleepWatcherTest, PrepareForSleepBecomesSuspendingOrResumed) {
  // The named connection is never opened; OnPrepareForSleep is called directly. true means sleep
  // is starting (suspending), false means it has ended (resumed).
  SleepWatcher watcher(QDBusConnection(QStringLiteral("skarvel-test-unused")), nullptr);
  QSignalSpy suspending(&watcher, &SleepWatcher::suspending);
  QSignalSpy resumed(&watcher, &SleepWatcher::resumed);
  watcher.OnPrepareForSleep(true);
  EXPECT_EQ(suspending.count(), 1);
  EXPECT_EQ(resumed.count(), 0);
  watcher.OnPrepareForSleep(false);
  EXPECT_EQ(suspending.count(), 1);
  EXPECT_EQ(resumed.count(), 1);
}

// A private message bus on which the test plays logind.
class PrivateBus {
 public:
  // --print-address=1 makes the daemon write its address on standard output. Start fails if there
  // is no dbus-daemon, it does not start within 5 s, or it prints no address line.
  bool Start() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return false;
    process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!process_.waitForStarted(5000)) return false;
    // Output can come in pieces, so it waits until a whole line is there before reading the
    // address.
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(5000)) return false;
    }
    address_ = QString::fromUtf8(process_.readLine().trimmed());
    return !address_.isEmpty();
  }
  ~PrivateBus() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  // connectToBus with a name already in use returns that same connection. The ping on the
  // watcher's name therefore travels on the watcher's own connection.
  QDBusConnection Connect(const QString& name) const {
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QProcess process_;
  QString address_;
};

TEST(SleepWatcherTest, FollowsLogindOnTheBus) {
  PrivateBus bus;
  if (!bus.Start()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
  const QString logindName = QStringLiteral("skarvel-test-logind");
  const QString watcherName = QStringLiteral("skarvel-test-watcher");
  {
    QDBusConnection logind = bus.Connect(logindName);
    ASSERT_TRUE(logind.isConnected());

    {
      // Before logind is there the watcher subscribes anyway and says why nothing comes.
      DiagCapture diag;
      // Without the logind name on the bus the watcher still subscribes, and writes exactly one
      // line saying logind is not running.
      SleepWatcher early(bus.Connect(watcherName), nullptr);
      EXPECT_TRUE(early.IsWatching());
      EXPECT_EQ(diag.Count("logind is not running"), 1);
    }

    // From here the logind connection owns the service name, so its signals carry the sender the
    // watcher accepts.
    ASSERT_TRUE(logind.registerService(QLatin1String(SleepWatcher::kService)));
    DiagCapture diag;
    SleepWatcher watcher(bus.Connect(watcherName), nullptr);
    EXPECT_TRUE(watcher.IsWatching());
    EXPECT_EQ(diag.Count("sleep watcher"), 0);
    QSignalSpy suspending(&watcher, &SleepWatcher::suspending);
    QSignalSpy resumed(&watcher, &SleepWatcher::resumed);

    for (bool start : {true, false}) {
      QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(SleepWatcher::kPath),
                                                       QLatin1String(SleepWatcher::kInterface),
                                                       QLatin1String(SleepWatcher::kSignal));
      signal << start;
      ASSERT_TRUE(logind.send(signal));
      QSignalSpy& expected = start ? suspending : resumed;
      // The count is checked before waiting, because the signal may already have been delivered
      // while send ran.
      ASSERT_TRUE(expected.count() == 1 || expected.wait(10000));
    }
    EXPECT_EQ(suspending.count(), 1);
    EXPECT_EQ(resumed.count(), 1);

    // The same signal from anyone but logind is not taken for it.
    QDBusConnection stranger = bus.Connect(QStringLiteral("skarvel-test-stranger"));
    QDBusMessage fake = QDBusMessage::createSignal(QLatin1String(SleepWatcher::kPath),
                                                   QLatin1String(SleepWatcher::kInterface),
                                                   QLatin1String(SleepWatcher::kSignal));
    fake << true;
    ASSERT_TRUE(stranger.send(fake));
    // Round trips through the bus, first from the sender and then from the watcher's side: the
    // fake signal, had it been routed to the watcher, is queued before the second answer.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    stranger.call(ping);
    bus.Connect(watcherName).call(ping);
    // Delivers whatever the round trips queued, so a wrongly accepted fake signal would show in
    // the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(suspending.count(), 1);
  }
  // Called after the inner scope has dropped every handle, so each named connection is removed.
  for (const QString& name : {logindName, watcherName, QStringLiteral("skarvel-test-stranger")}) {
    QDBusConnection::disconnectFromBus(name);
  }
}

}  // namespace
}  // namespace skarvel::app

namespace skarvel::app {
namespace {

// --demo, with an optional state path, and --screen=WxH are the program's own options. -platform
// is left to Qt but recorded in platformGiven, and other Qt options such as -style pass silently.
// A zero size, a size that is not numeric, --screen without a value, an unknown option and a stray
// word each set error.
TEST(CommandLineTest, OwnOptionsAreReadAndQtsOwnAreLeftToQt) {
  struct Case {
    QStringList words;
    bool ok;
    bool demo;
    QString state;
    std::optional<QSize> screen;
    bool platform;
  };
  const Case cases[] = {
      {{}, true, false, {}, std::nullopt, false},
      {{"--demo"}, true, true, {}, std::nullopt, false},
      {{"--demo=/tmp/state.json"}, true, true, "/tmp/state.json", std::nullopt, false},
      {{"--screen=1366x768", "--demo"}, true, true, {}, QSize(1366, 768), false},
      {{"-platform", "offscreen", "--demo"}, true, true, {}, std::nullopt, true},
      {{"-style", "Fusion", "-reverse"}, true, false, {}, std::nullopt, false},
      {{"--screen=0x768"}, false, false, {}, std::nullopt, false},
      {{"--screen=wide"}, false, false, {}, std::nullopt, false},
      {{"--screen"}, false, false, {}, std::nullopt, false},
      {{"--bogus"}, false, false, {}, std::nullopt, false},
      {{"stray"}, false, false, {}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.join(' ').toStdString());
    // The program name is prepended as the first word, as a real argv has it.
    const CommandLine line = ParseCommandLine(QStringList{"skarvel"} + c.words);
    EXPECT_EQ(line.error.isEmpty(), c.ok) << line.error.toStdString();
    // On error no other field is checked.
    if (!c.ok) continue;
    EXPECT_EQ(line.demo, c.demo);
    EXPECT_EQ(line.demoState, c.state);
    EXPECT_EQ(line.screen, c.screen);
    EXPECT_EQ(line.platformGiven, c.platform);
    EXPECT_FALSE(line.showHelp);
  }
  const CommandLine help = ParseCommandLine({"skarvel", "--help"});
  EXPECT_TRUE(help.showHelp);
  EXPECT_TRUE(help.helpText.startsWith("Usage: skarvel [--demo")) << help.helpText.toStdString();
  // Qt's options, such as -platform, are left out of the help text.
  EXPECT_FALSE(help.helpText.contains("-platform")) << "Qt's own options stay Qt's to describe";
}

}  // namespace
}  // namespace skarvel::app

namespace skarvel::ui {
namespace {

// Exact names match in any case, but only as a whole: "deng_same_mode_x" fails. A prefix matches
// only at the start of the name, and only when a number follows, so "color_option_",
// "color_option_x" and "audiocolor_option_1" all fail.
TEST(ControlSetTest, NamesMatchWithoutCaseAndPrefixesOnlyWithTheirNumber) {
  const ControlSet set({"deng_same_mode", "key_butt_keysave"}, {"color_option_"});
  const struct {
    const char* name;
    bool owned;
  } cases[] = {
      {"deng_same_mode", true},  {"DENG_SAME_MODE", true},       {"deng_same_mode_x", false},
      {"color_option_0", true},  {"Color_Option_19", true},      {"color_option_", false},
      {"color_option_x", false}, {"audiocolor_option_1", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set.Contains(QString::fromLatin1(c.name)), c.owned) << c.name;
  }
}

}  // namespace
}  // namespace skarvel::ui

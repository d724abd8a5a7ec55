/*
 * Tests of the platform layer. Frame dumps reach only an installed ScopedDiagnosticSink. StopEvent
 * callbacks fire only while their Watch object lives. The data-path helpers build folders under
 * the XDG data and config homes or under SKARVEL_DATA_DIR, and fall back to the root for names
 * that are not a single plain component.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "platform/Threads.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

TEST(Diagnostics, FrameDumpGroupsBytesInFours) {
  uint8_t frame[64];
  // Byte i holds i, so each printed pair equals its own offset and the grouping is easy to read.
  for (int i = 0; i < 64; ++i) frame[i] = static_cast<uint8_t>(i);
  std::vector<std::string> lines;
  {
    ScopedDiagnosticSink sink([&](std::string_view line) { lines.emplace_back(line); });
    DiagFrame(frame, sizeof frame);
  }
  // 64 bytes give two lines of 32. Within a line, groups of four are separated by three spaces in
  // the first sixteen bytes and by two in the last sixteen.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "00 01 02 03   04 05 06 07   08 09 0a 0b   0c 0d 0e 0f  10 11 12 13  14 15 16 17  "
            "18 19 1a 1b  1c 1d 1e 1f");
  EXPECT_EQ(lines[1].substr(0, 14), "20 21 22 23   ");
  // Nothing is built or written without a sink.
  lines.clear();
  DiagFrame(frame, sizeof frame);
  EXPECT_TRUE(lines.empty());
}

TEST(StopEvent, SettingItWakesItsWatchersWhileTheyWatch) {
  StopEvent stop;
  auto calls = std::make_shared<int>(0);
  {
    StopEvent::Watch watch = stop.OnSet([calls] { ++*calls; });
    StopEvent::Watch moved = std::move(watch);  // the watch moves with its owner
    stop.Set();
    EXPECT_EQ(*calls, 1);
    // Reset before the watch ends means the WaitFor below can only succeed because of the second
    // Set.
    stop.Reset();
  }
  stop.Set();  // nobody watches any more
  EXPECT_EQ(*calls, 1);
  EXPECT_TRUE(stop.WaitFor(std::chrono::milliseconds(0)));
}

TEST(DataPaths, UserFoldersLiveUnderXdgDataHomeAndCannotEscapeIt) {
  test::ScopedXdgHome home;
  const std::string root = (home.dir() / "data" / "Skarvel QX400-RGB").string() + "/";
  EXPECT_EQ(UserDataRoot(), root);
  EXPECT_EQ(UserDataFolder("MousePad"), root + "MousePad/");
  EXPECT_TRUE(std::filesystem::is_directory(root + "MousePad"));
  // Empty names, dot components and names containing a slash all give the root itself instead of a
  // subfolder.
  for (const char* bad : {"", "..", ".", "../x", "a/b"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(UserDataFolder(bad), root);
  }
  EXPECT_EQ(ConfigFolder(), (home.dir() / "config" / "Skarvel QX400-RGB").string() + "/");
}

TEST(DataPaths, ProgramDataDirFollowsTheEnvironment) {
  const char* old = std::getenv("SKARVEL_DATA_DIR");
  // The old value is copied before setenv, because the pointer returned by getenv is not
  // guaranteed to stay valid once the environment changes.
  const std::string saved = old != nullptr ? old : "";
  setenv("SKARVEL_DATA_DIR", "/opt/skarvel", 1);
  EXPECT_EQ(ProgramDataDir(), "/opt/skarvel/");
  EXPECT_EQ(FactoryDataFolder(), "/opt/skarvel/DefaultData/");
  if (old != nullptr) {
    setenv("SKARVEL_DATA_DIR", saved.c_str(), 1);
  } else {
    unsetenv("SKARVEL_DATA_DIR");
  }
}

TEST(DataPaths, PlainFileNames) {
  EXPECT_TRUE(IsPlainFileName("2026_12_12_10_00_00_000.mac"));
  EXPECT_TRUE(IsPlainFileName("名字.Json"));
  EXPECT_FALSE(IsPlainFileName("../ProfileList.ini"));
  EXPECT_FALSE(IsPlainFileName("/etc/passwd"));
  // An embedded NUL, carried in a view of length 3, makes the name not plain.
  EXPECT_FALSE(IsPlainFileName(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace skarvel

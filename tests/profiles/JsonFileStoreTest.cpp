// Replacing a file keeps who may read it: a replaced file keeps its mode, a new one gets what the
// process's umask gives an ordinary new file (the temporary file it is written through is 0600).
#include "profiles/JsonFileStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/TempDir.h"

namespace skarvel {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(JsonFileStore, ReplacingAFileKeepsItsModeAndANewFileFollowsTheUmask) {
  test::TempDir dir;
  const std::string kept = (dir / "kept.json").string();
  std::ofstream(kept) << "{}";
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  ASSERT_TRUE(JsonFileStore::ReplaceFileBytes(kept, "{ \"a\" : 1 }"));
  EXPECT_EQ(ModeOf(kept), 0640u);

  const mode_t old = ::umask(027);
  const std::string fresh = (dir / "new.json").string();
  const bool written = JsonFileStore::ReplaceFileBytes(fresh, "{}");
  ::umask(old);
  ASSERT_TRUE(written);
  EXPECT_EQ(ModeOf(fresh), 0640u);
  std::string text;
  ASSERT_TRUE(JsonFileStore::ReadFileBytes(fresh, text));
  EXPECT_EQ(text, "{}");
}

}  // namespace
}  // namespace skarvel

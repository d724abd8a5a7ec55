/*
 * Makes a uniquely named folder under the system temporary directory and deletes it with
 * everything in it on destruction. ScopedXdgHome holds one: it saves the three XDG variables,
 * points them into the folder, and puts them back in its destructor.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace skarvel::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skarvel-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer, and
  // the rewritten name becomes the path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failure here instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {
void Save(const char* name, std::string& value, bool& had) {
  const char* old = std::getenv(name);
  had = old != nullptr;
  if (had) value = old;
}
void Restore(const char* name, const std::string& value, bool had) {
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}
}  // namespace

ScopedXdgHome::ScopedXdgHome() {
  Save("XDG_DATA_HOME", oldData_, hadData_);
  Save("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
  Save("XDG_CACHE_HOME", oldCache_, hadCache_);
  // Only data and config are created; cache points at a folder that does not exist yet.
  std::filesystem::create_directories(dir_ / "data");
  std::filesystem::create_directories(dir_ / "config");
  setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
}

ScopedXdgHome::~ScopedXdgHome() {
  Restore("XDG_DATA_HOME", oldData_, hadData_);
  Restore("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
  Restore("XDG_CACHE_HOME", oldCache_, hadCache_);
}

}  // namespace skarvel::test

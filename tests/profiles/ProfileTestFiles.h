// File helpers for the profile tests: writing fixture files, reading results back, and making
// every file write of the process fail part-way (as a full disk would).
#pragma once

#include <json/json.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "profiles/JsonFileStore.h"

namespace skarvel::test {

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline Json::Value Parse(const std::string& text) {
  return JsonFileStore::ParseJson(text);
}

inline void WriteDoc(const std::filesystem::path& path, const Json::Value& doc) {
  WriteText(path, JsonFileStore::StyledText(doc));
}

inline Json::Value ReadDoc(const std::filesystem::path& path) {
  return JsonFileStore::ParseJson(ReadText(path));
}

// Every regular file name in a folder, sorted; the folder's lock file (".lock", there once any
// program changed the folder) is not counted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != ".lock") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// While it lives, no file of this process can grow beyond `bytes`: a write beyond that fails the
// way it does on a full disk, after part of the data went out. Reading is unaffected.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace skarvel::test

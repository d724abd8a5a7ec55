/*
 * Resolves the program's folders from the XDG variables, falling back to folders under $HOME, or
 * under /tmp when HOME is unset. User data and config folders are created on each request and
 * always end in '/'. The runtime folder must be owned by this user, and its /tmp fallback must be
 * a private folder of this user. Program data is found from SKARVEL_DATA_DIR or from where the
 * executable lies.
 */
#include "platform/DataPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace skarvel {
namespace {

namespace fs = std::filesystem;

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // XDG base directories must be absolute; a relative value is ignored.
  if (value != nullptr && value[0] == '/') return value;
  return fallback;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME gives "/tmp".
  return (home != nullptr && home[0] != '\0') ? home : "/tmp";
}

std::string EnsureFolder(const fs::path& folder) {
  std::error_code ignored;
  // Creation errors are ignored and the path is returned anyway; a failure shows up at the first
  // write there.
  fs::create_directories(folder, ignored);
  std::string text = folder.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

fs::path ExecutableDir() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  // When /proc/self/exe cannot be read, the empty path makes ProgramDataDir fall back to
  // "../share/skarvel" relative to the working directory.
  return error ? fs::path() : exe.parent_path();
}

// A folder that only this user can reach: a real folder (not a link), owned by us, and closed
// to the group and others.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  // lstat does not follow a link, so a symlink placed at the fallback path is refused; the 077
  // mask requires no group or other permission bits.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

bool IsOwnFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsOwnFolder(runtime)) {
    std::string folder = runtime;
    if (folder.back() != '/') folder += '/';
    return folder;
  }
  const std::string fallback = "/tmp/skarvel-" + std::to_string(::geteuid());
  ::mkdir(fallback.c_str(), 0700);
  return IsPrivateFolder(fallback) ? fallback + "/" : std::string();
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

std::string UserDataRoot() {
  const fs::path base = EnvOr("XDG_DATA_HOME", Home() + "/.local/share");
  return EnsureFolder(base / std::string(kProductFolder));
}

std::string UserDataFolder(std::string_view kindName) {
  const std::string root = UserDataRoot();
  if (!IsPlainFileName(kindName)) return root;
  return EnsureFolder(fs::path(root) / std::string(kindName));
}

std::string UpdateDownloadFolder() {
  const fs::path base = EnvOr("XDG_CACHE_HOME", Home() + "/.cache");
  // This folder is not created here.
  return (base / std::string(kProductFolder) / "UpdateData").string() + "/";
}

std::string ConfigFolder() {
  const fs::path base = EnvOr("XDG_CONFIG_HOME", Home() + "/.config");
  return EnsureFolder(base / std::string(kProductFolder));
}

std::string SettingsFilePath() {
  return ConfigFolder() + std::string(kSettingsFileName);
}

std::string ProgramDataDir() {
  const char* configured = std::getenv("SKARVEL_DATA_DIR");
  fs::path dir;
  if (configured != nullptr && configured[0] != '\0') {
    dir = configured;
  } else {
    const fs::path exeDir = ExecutableDir();
    std::error_code error;
    // A "DefaultData" folder beside the executable marks a build tree.
    if (!exeDir.empty() && fs::is_directory(exeDir / "DefaultData", error)) {
      dir = exeDir;
    } else {
      dir = exeDir / ".." / "share" / "skarvel";
    }
  }
  // For example, "/usr/bin/../share/skarvel" becomes "/usr/share/skarvel/".
  std::string text = dir.lexically_normal().string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::string FactoryDataFolder() {
  return ProgramDataDir() + "DefaultData/";
}

}  // namespace skarvel

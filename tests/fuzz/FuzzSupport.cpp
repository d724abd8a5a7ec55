/*
 * Builds one scratch folder per process under the temp folder, holding a fresh home with its XDG
 * folders and a copy of the factory data, points the environment at it, and removes it at exit.
 * Setup fills every path the other functions use, so it must run first. While a WatchedRun is
 * alive, the watching flag makes skarvel_fuzz_check_write abort on any write whose resolved path
 * lies outside the home, except /dev/null and libFuzzer's artifact files. ResetHome rebuilds the
 * home between inputs, and CheckWrittenFiles and CheckDamagedFileKept then inspect what a run left
 * there.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <system_error>

#include "profiles/JsonFileStore.h"

namespace fs = std::filesystem;

namespace skarvel::fuzz {
namespace {

// WatchedRun stores this flag with release and the write hook loads it with acquire; the plain
// assignments elsewhere are sequentially consistent stores.
std::atomic<bool> watching{false};
std::string scratchRoot;     // the process's folder, removed at exit
std::string homeFolder;      // scratchRoot + "home/"
std::string factoryFolder;   // scratchRoot + "data/DefaultData/"
// Where libFuzzer keeps a crashing or timed-out input (-artifact_prefix, default the current
// folder): a report written while a run is watched is the fuzzer's, not the program's.
std::string artifactPrefix;

// MakeHome creates each folder under the home with mode 0700 and points the paired variable at it.
constexpr const char* kXdgFolders[][2] = {
    {"XDG_DATA_HOME", "data"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_RUNTIME_DIR", "run"},
};

// Registered with atexit; the watch is cleared first so the removal itself is never checked, and
// removal errors are ignored.
void RemoveScratch() {
  watching = false;
  std::error_code ignored;
  if (!scratchRoot.empty()) fs::remove_all(scratchRoot, ignored);
}

void MakeHome() {
  fs::create_directories(homeFolder);
  for (const auto& [variable, folder] : kXdgFolders) {
    const std::string path = homeFolder + folder;
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    setenv(variable, path.c_str(), 1);
  }
  setenv("HOME", homeFolder.c_str(), 1);
}

// `path` (relative to `dirfd` when not absolute) with every link and "." or ".." resolved, as far
// as the path exists; the part that does not exist yet is taken as written.
std::string Resolve(const std::string& path) {
  char real[PATH_MAX];
  // When realpath fails because the path does not exist yet, trailing slashes are trimmed, the
  // parent is resolved recursively and the last name is appended; for /s/new/file with only /s
  // existing, /s is resolved through its links and then gives /s/new/file.
  if (::realpath(path.c_str(), real) != nullptr) return real;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  // A relative name with no slash is returned as written.
  if (slash == std::string::npos || trimmed == "/") return trimmed;
  const std::string folder = Resolve(slash == 0 ? "/" : trimmed.substr(0, slash));
  const std::string name = trimmed.substr(slash + 1);
  if (name.empty() || name == ".") return folder;
  // ".." drops the last part of the resolved folder, so /a/b gives /a and /a gives /.
  if (name == "..") {
    const auto up = folder.rfind('/');
    return up == 0 || up == std::string::npos ? "/" : folder.substr(0, up);
  }
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Absolute paths come back unchanged; relative ones are joined to the working folder for AT_FDCWD,
// or else to the folder path read from the descriptor's /proc/self/fd link.
std::string Absolute(int dirfd, const char* path) {
  if (path[0] == '/') return path;
  std::string base;
  if (dirfd == AT_FDCWD) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) base = cwd;
  } else {
    char link[PATH_MAX];
    const std::string fdPath = "/proc/self/fd/" + std::to_string(dirfd);
    const ssize_t n = ::readlink(fdPath.c_str(), link, sizeof link - 1);
    if (n > 0) base.assign(link, static_cast<std::size_t>(n));
  }
  return base + "/" + path;
}

// Because the prefix keeps its trailing slash, with /s/home/ both /s/home/a and /s/home itself
// pass but /s/homex does not.
bool Under(const std::string& path, const std::string& folder) {
  // `folder` ends with '/'.
  return path.compare(0, folder.size(), folder) == 0 ||
         path == std::string_view(folder).substr(0, folder.size() - 1);
}

bool IsFuzzerArtifact(const std::string& path) {
  // The prefix may be a folder ending in '/' or a file-name prefix; in either case the rest of the
  // name must begin with one of libFuzzer's artifact kinds.
  if (artifactPrefix.empty() || path.compare(0, artifactPrefix.size(), artifactPrefix) != 0) {
    return false;
  }
  const std::string_view name = std::string_view(path).substr(artifactPrefix.size());
  for (std::string_view kind : {"crash-", "leak-", "timeout-", "oom-", "slow-unit-"}) {
    if (name.substr(0, kind.size()) == kind) return true;
  }
  return false;
}

}  // namespace
}  // namespace skarvel::fuzz

extern "C" void skarvel_fuzz_check_write(const char* op, int dirfd, const char* path) {
  using namespace skarvel::fuzz;
  // A missing or empty path is let through unchecked.
  if (!watching.load(std::memory_order_acquire) || path == nullptr || path[0] == '\0') return;
  const std::string resolved = Resolve(Absolute(dirfd, path));
  if (Under(resolved, homeFolder) || resolved == "/dev/null" || IsFuzzerArtifact(resolved)) return;
  watching = false;  // the report below must not trip the watch again
  std::fprintf(stderr, "==skarvel-fuzz== %s writes outside the scratch home: \"%s\" (%s)\n", op,
               path, resolved.c_str());
  std::abort();
}

namespace skarvel::fuzz {

void Setup(int* argc, char*** argv) {
  // A second call does nothing, so the scratch folder and the artifact prefix are set only once.
  if (!scratchRoot.empty()) return;
  std::string exact;
  for (int i = 1; argc != nullptr && i < *argc; ++i) {
    const std::string_view arg = (*argv)[i];
    // 17 and 21 are the lengths of the two option prefixes; when an option repeats, its last value
    // is kept.
    if (arg.rfind("-artifact_prefix=", 0) == 0) artifactPrefix = arg.substr(17);
    if (arg.rfind("-exact_artifact_path=", 0) == 0) exact = arg.substr(21);
  }
  if (!exact.empty()) {
    // With an exact artifact path, only its folder is kept, with a trailing slash, so an
    // artifact-named file anywhere in that folder is allowed.
    artifactPrefix = Resolve(Absolute(AT_FDCWD, exact.c_str()));
    artifactPrefix = artifactPrefix.substr(0, artifactPrefix.rfind('/') + 1);
  } else {
    // An empty prefix or one ending in '/' names a folder, and Resolve drops the slash, so it is
    // added back; a prefix like out/run- stays a file-name prefix.
    const bool folder = artifactPrefix.empty() || artifactPrefix.back() == '/';
    const std::string given = artifactPrefix.empty() ? "." : artifactPrefix;
    artifactPrefix = Resolve(Absolute(AT_FDCWD, given.c_str())) + (folder ? "/" : "");
  }

  std::error_code error;
  fs::path temp = fs::temp_directory_path(error);
  if (error) temp = "/tmp";
  std::string pattern = (temp / "skarvel-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("skarvel-fuzz: mkdtemp");
    std::exit(1);
  }
  // Resolved here so that it compares equal with resolved write paths even when the temp folder is
  // reached through a link.
  scratchRoot = Resolve(pattern) + "/";
  std::atexit(RemoveScratch);
  homeFolder = scratchRoot + "home/";
  factoryFolder = scratchRoot + "data/DefaultData/";
  MakeHome();
  fs::create_directories(factoryFolder);
  // A failed copy ends the process, because runs without the factory files would not test the
  // program's normal path.
  fs::copy(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData", factoryFolder,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "skarvel-fuzz: cannot copy the factory data: %s\n",
                 error.message().c_str());
    std::exit(1);
  }
  setenv("SKARVEL_DATA_DIR", (scratchRoot + "data").c_str(), 1);
  // Nothing of the desktop: no session bus, no diagnostics file, no update service address.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("SKARVEL_DIAG");
  unsetenv("SKARVEL_UPDATE_URL");
}

const std::string& HomeFolder() {
  return homeFolder;
}

const std::string& FactoryFolder() {
  return factoryFolder;
}

// Removes the whole home, files included, and rebuilds the empty XDG folders.
void ResetHome() {
  std::error_code ignored;
  fs::remove_all(homeFolder, ignored);
  MakeHome();
}

void RestoreFactoryFile(const std::string& name) {
  std::error_code ignored;
  // Copy errors are ignored, and the factory file is left as it was.
  fs::copy_file(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/" + name, factoryFolder + name,
                fs::copy_options::overwrite_existing, ignored);
}

// The watch covers only this object's lifetime, so a run's checks and cleanup done after it are
// not watched.
WatchedRun::WatchedRun() {
  watching.store(true, std::memory_order_release);
}

WatchedRun::~WatchedRun() {
  watching.store(false, std::memory_order_release);
}

void WriteFile(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A short or failed write aborts through Fail.
  if (!out) Fail("cannot plant " + path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Returns false only when the file cannot be opened; a read error after that leaves whatever was
// read.
bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void ShowRun(const std::vector<std::string>& line, int code, const std::string& out,
             const std::string& err) {
  // The variable is read once per process.
  static const bool verbose = std::getenv("SKARVEL_FUZZ_VERBOSE") != nullptr;
  if (!verbose) return;
  std::string text = "skarvelctl";
  for (const std::string& word : line) text += " " + word;
  std::fprintf(stderr, "%s: exit %d\n%s%s", text.c_str(), code, out.c_str(), err.c_str());
}

void Fail(const std::string& what) {
  // The watch is cleared first, so writing the report cannot trip the write hook.
  watching = false;
  std::fprintf(stderr, "==skarvel-fuzz== check failed: %s\n", what.c_str());
  std::abort();
}

void CheckDamagedFileKept(const std::string& path, const std::string& original) {
  std::string now;
  const bool present = ReadFile(path, now);
  // An unchanged file passes; so does any change when the original was empty or already a JSON
  // object, since only damaged content has to be set aside.
  if (present && now == original) return;
  if (original.empty() || JsonFileStore::ParseJson(original).isObject()) return;
  std::string kept;
  // For example, a profile holding "{bad" that was rewritten must have "{bad" saved byte for byte
  // in profile.Json.bad.
  SKARVEL_FUZZ_CHECK(ReadFile(path + ".bad", kept) && kept == original,
                     path + " was replaced but what it held is not kept in " + path + ".bad");
}

void CheckWrittenFiles(const std::string& planted) {
  static constexpr std::string_view kJsonKinds[] = {".Json", ".ini", ".config", ".json",
                                                    ".Shoot", ".mac", ".light"};
  std::error_code error;
  // The walk stops silently at the first iteration error.
  for (fs::recursive_directory_iterator it(homeFolder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    // Any file with ".tmp-" in its name means a temporary file outlived the run.
    SKARVEL_FUZZ_CHECK(name.find(".tmp-") == std::string::npos,
                       "a temporary file was left behind: " + it->path().string());
    bool json = false;
    for (std::string_view kind : kJsonKinds) {
      // The name must be longer than the ending, so a file called just ".json" is not checked.
      json = json || (name.size() > kind.size() &&
                      std::string_view(name).substr(name.size() - kind.size()) == kind);
    }
    std::string bytes;
    // Files that cannot be read, and files still holding the planted bytes, are skipped; every
    // other file with these endings must parse as a JSON object.
    if (!json || !ReadFile(it->path().string(), bytes) || bytes == planted) continue;
    SKARVEL_FUZZ_CHECK(JsonFileStore::ParseJson(bytes).isObject(),
                       "a file the program wrote does not read back: " + it->path().string());
  }
}

}  // namespace skarvel::fuzz

// What every fuzz target shares: a scratch folder per process that stands in for the user's home
// and the program data folder, and the write watch that proves a run wrote nothing outside it.
//
// Setup() runs once per process (from LLVMFuzzerInitialize): it makes
//   <temp>/skarvel-fuzz-XXXXXX/home/   HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME,
//                                      XDG_RUNTIME_DIR (each a folder of its own below it)
//   <temp>/skarvel-fuzz-XXXXXX/data/   SKARVEL_DATA_DIR: a copy of the project's DefaultData
// and removes the whole folder when the process ends. While a run is watched (WatchedRun), every
// call of the C library that creates, changes, renames, links or removes a file by name is checked:
// one that names a place outside home/ aborts the process, which libFuzzer reports as a crash
// with the offending call on stderr. The factory data copy is outside home/: the program must
// never write its installation data either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skarvel::fuzz {

void Setup(int* argc, char*** argv);

// The scratch home (ends with '/'); the user data folder of a kind is UserDataFolder(kind) as
// the program computes it below this.
const std::string& HomeFolder();
// The copy of the factory data folder ("<data>/DefaultData/").
const std::string& FactoryFolder();

// Empties the scratch home (the XDG folders are made again, empty).
void ResetHome();
// Restores one factory file from the project's DefaultData (after a run planted another).
void RestoreFactoryFile(const std::string& name);

// Watches writes for its lifetime. Not nested.
class WatchedRun {
 public:
  WatchedRun();
  ~WatchedRun();
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;
};

// Files, unwatched: for planting inputs and checking results.
void WriteFile(const std::string& path, const uint8_t* data, std::size_t size);
void WriteFile(const std::string& path, const std::string& bytes);
// The bytes of a file; false when it is not there.
bool ReadFile(const std::string& path, std::string& bytes);

// With SKARVEL_FUZZ_VERBOSE set (when replaying one input), prints a command line the target ran,
// its exit code and what it printed.
void ShowRun(const std::vector<std::string>& line, int code, const std::string& out,
             const std::string& err);

// Prints the failed check and aborts (libFuzzer keeps the input as a crash).
[[noreturn]] void Fail(const std::string& what);
#define SKARVEL_FUZZ_CHECK(condition, what)                         \
  do {                                                              \
    if (!(condition)) ::skarvel::fuzz::Fail(std::string(what));     \
  } while (false)

// The rule for a file the program could not use: when a run left `path` with other bytes than
// `original` (replaced or removed), and `original` held something that is not a JSON object,
// path + ".bad" must hold `original` exactly.
void CheckDamagedFileKept(const std::string& path, const std::string& original);

// What the program writes reads back: no temporary file of a replacement is left in the scratch
// home, and every file of the program's JSON kinds there is a JSON object, except one that
// still holds `planted` (the fuzz input, which the program may leave or copy as it is).
void CheckWrittenFiles(const std::string& planted);

}  // namespace skarvel::fuzz

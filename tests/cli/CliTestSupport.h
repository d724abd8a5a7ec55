// Running skarvelctl command lines in the test process, over virtual devices the test owns.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "profiles/JsonFileStore.h"
#include "sim/VirtualBus.h"

namespace skarvel::cli::test {

struct CliRun {
  // No test expects -1 as an exit code, so a result whose code was never set fails any check on
  // it.
  int code = -1;
  std::string out, err;
};

// Like Cli, but runs over a VirtualBus the caller builds and plugs devices into, so each test
// decides which devices exist.
inline CliRun CliOn(sim::VirtualBus& bus, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunCliOnBus(bus, args, out, err);
  return {code, out.str(), err.str()};
}

inline CliRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunCli(args, out, err);
  return {code, out.str(), err.str()};
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline Json::Value ParseJson(const std::string& text) {
  // Uses the store's own parser, so tests read JSON the same way the program does.
  return JsonFileStore::ParseJson(text);
}

inline std::string ReadFile(const std::string& path) {
  // Binary mode keeps the bytes exactly as stored; a file that cannot be opened gives an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The factory files come from the source tree.
class ScopedDataDir {
 public:
  // Sets the variable for the rest of the process; nothing is undone on destruction.
  ScopedDataDir() { setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1); }
};

}  // namespace skarvel::cli::test

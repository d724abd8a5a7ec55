// skarvelctl: the command-line tool over the same layers as the window.
//
//   skarvelctl [--demo[=STATE_FILE]] [--trace=FILE] [--json] [--screen=WxH] VERB ...
//
// Global options may stand anywhere on the line. --demo plugs in the virtual devices (their memory
// loaded from and saved to STATE_FILE when given); --trace appends one line per report exchanged
// with a device; --json prints one JSON object per line instead of text.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skarvel::cli {

struct GlobalOptions {
  bool demo = false;
  std::string demoState;  // empty: the virtual devices start from their factory memory
  std::string traceFile;
  bool json = false;
  int screenWidth = 1920;
  int screenHeight = 1080;
  bool help = false;
};

// Splits the global options from the verb's words. False with a message on a bad option.
bool ParseGlobalOptions(const std::vector<std::string>& args, GlobalOptions& options,
                        std::vector<std::string>& words, std::string& error);

// Reads a number written in decimal or as 0x-hexadecimal; false unless the whole text is one.
bool ParseNumber(const std::string& text, long long& value);

// Runs one command line (without the program name). Returns the exit code: 0 success, 1 a failed
// operation, 2 a usage error.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace skarvel::cli

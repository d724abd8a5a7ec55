// skarvelctl: the command-line tool over the same layers as the window.
//
//   skarvelctl [--demo[=STATE_FILE]] [--trace=FILE] [--json] [--screen=WxH] list
//   skarvelctl [options] KIND VERB ...      (KIND: mouse, keyboard, mousepad, headset)
//   skarvelctl [options] watch
//   skarvelctl [--sdk=HOST:PORT] [options] serve
//   skarvelctl [--update-url=URL] [options] update-check
//
// Global options may stand anywhere on the line. --demo plugs in the virtual devices (their memory
// loaded from and saved to STATE_FILE when given); --trace appends one line per report exchanged
// with a device; --json prints one JSON object per line instead of text. The verbs of a device go
// through the same device objects, and the same store-and-send sequences, as the window; --help
// lists them all.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skarvel::sim {
class VirtualBus;
}

namespace skarvel::cli {

// Exit codes.
namespace ExitCode {
constexpr int kOk = 0;
constexpr int kFailed = 1;        // an operation failed
constexpr int kUsage = 2;         // the command line is wrong
constexpr int kNotConnected = 3;  // the device the verb needs is not connected
}  // namespace ExitCode

struct GlobalOptions {
  bool demo = false;
  std::string demoState;  // empty: the virtual devices start from their factory memory
  std::string traceFile;
  bool json = false;
  int screenWidth = 1920;
  int screenHeight = 1080;
  std::string updateUrl;  // the update service's base URL; empty: the settings' (UpdateSettings.h)
  std::string sdkAddress;  // where serve listens (HOST:PORT); empty: the settings' (SdkSettings.h)
  bool help = false;
};

// Splits the global options from the verb's words. False with a message on a bad option.
bool ParseGlobalOptions(const std::vector<std::string>& args, GlobalOptions& options,
                        std::vector<std::string>& words, std::string& error);

// Reads a number written in decimal or as 0x-hexadecimal; false unless the whole text is one.
bool ParseNumber(const std::string& text, long long& value);

// Runs one command line (without the program name). Returns the exit code (ExitCode).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same with `bus` in place of the virtual devices that --demo plugs in (--demo is implied):
// the caller decides what is plugged and can look at the device memory afterwards. A demo state
// file is loaded into `bus` and saved from it as usual.
int RunCliOnBus(sim::VirtualBus& bus, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err);

}  // namespace skarvel::cli

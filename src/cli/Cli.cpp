#include "cli/Cli.h"

#include <json/json.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>

#include "cli/TraceFile.h"
#include "devices/catalogue/Catalogue.h"
#include "devices/catalogue/Discovery.h"
#include "hid/LinuxHidBackend.h"
#include "platform/Diagnostics.h"
#include "sim/VirtualBus.h"

namespace skarvel::cli {
namespace {

constexpr const char* kUdevHint =
    "If a device is plugged in, your user may not be allowed to open /dev/hidraw*: install the "
    "udev rule with 'sudo make install-udev-rule' and plug the device in again.";

// What one command line works with: the HID backend (hidraw, or the virtual devices), the trace.
class Session {
 public:
  explicit Session(const GlobalOptions& options) : options_(options) {}

  ~Session() {
    if (bus_ && !options_.demoState.empty() && stateUsable_) bus_->SaveState(options_.demoState);
  }

  bool Start(std::string& error) {
    if (options_.demo) {
      bus_ = std::make_unique<sim::VirtualBus>();
      bus_->PlugAll();
      if (!options_.demoState.empty() && std::filesystem::exists(options_.demoState)) {
        if (!bus_->LoadState(options_.demoState)) {
          // Keep the file as it is: it is not ours to overwrite when we cannot read it.
          stateUsable_ = false;
          error = "cannot read the demo state file '" + options_.demoState + "'";
          return false;
        }
      }
      backend_ = bus_.get();
    } else {
      linux_ = std::make_unique<hid::LinuxHidBackend>();
      backend_ = linux_.get();
    }
    if (!options_.traceFile.empty()) {
      auto trace = std::make_shared<TraceFile>(options_.traceFile);
      if (!trace->ok()) {
        error = "cannot open the trace file '" + options_.traceFile + "'";
        return false;
      }
      backend_->SetTrace(trace);
    }
    return true;
  }

  hid::HidBackend& backend() { return *backend_; }
  const GlobalOptions& options() const { return options_; }

 private:
  GlobalOptions options_;
  std::unique_ptr<sim::VirtualBus> bus_;
  std::unique_ptr<hid::LinuxHidBackend> linux_;
  hid::HidBackend* backend_ = nullptr;
  bool stateUsable_ = true;
};

std::string CliKindName(uint16_t typeCode) {
  DeviceKind kind;
  if (!KindOfTypeCode(typeCode, kind)) return "unknown";
  switch (kind) {
    case DeviceKind::Mouse:
      return "mouse";
    case DeviceKind::Keyboard:
      return "keyboard";
    case DeviceKind::MousePad:
      return "mousepad";
    case DeviceKind::Headset:
      return "headset";
  }
  return "unknown";
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
  return text;
}

std::string OneLineJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

int ListVerb(Session& session, const std::vector<std::string>& words, std::ostream& out,
             std::ostream& err) {
  if (words.size() != 1) {
    err << "skarvelctl: 'list' takes no arguments\n";
    return 2;
  }
  InterfaceScanner scanner(session.backend());
  std::vector<int> found;
  if (!scanner.Scan([&](int slot) { found.push_back(slot); })) {
    err << "skarvelctl: the HID devices of this machine cannot be listed\n";
    return 1;
  }
  for (int slot : found) {
    const DeviceCatalogEntry& e = scanner.slots()[static_cast<std::size_t>(slot)];
    const std::string kind = CliKindName(e.typeCode);
    const std::string link = IsReceiverTypeCode(e.typeCode) ? "receiver" : "wired";
    const std::string role = e.role == InterfaceRole::Primary ? "primary" : "secondary";
    const uint16_t version = scanner.versionOf(static_cast<std::size_t>(slot));
    if (session.options().json) {
      Json::Value o(Json::objectValue);
      o["kind"] = kind;
      o["typeCode"] = e.typeCode;
      o["link"] = link;
      o["vendorId"] = e.vendorId;
      o["productId"] = e.productId;
      o["version"] = version;
      o["role"] = role;
      o["slot"] = slot;
      o["path"] = e.path;
      out << OneLineJson(o) << '\n';
    } else {
      out << kind << ' ' << link << ' ' << Hex4(e.vendorId) << ':' << Hex4(e.productId)
          << " version " << Hex4(version) << ' ' << role << ' ' << e.path << '\n';
    }
  }
  if (found.empty()) {
    err << "No supported device was found.";
    if (!session.options().demo) {
      if (scanner.unopenedCandidates() > 0) {
        err << " " << scanner.unopenedCandidates()
            << " supported interface(s) could not be opened.";
      }
      err << ' ' << kUdevHint << " To try the program without devices, add --demo.";
    }
    err << '\n';
  }
  return 0;
}

struct Verb {
  const char* name;
  const char* usage;
  int (*run)(Session&, const std::vector<std::string>&, std::ostream&, std::ostream&);
};

const Verb kVerbs[] = {
    {"list", "list                          one line per connected supported interface", ListVerb},
};

void PrintHelp(std::ostream& out) {
  out << "Usage: skarvelctl [--demo[=STATE_FILE]] [--trace=FILE] [--json] [--screen=WxH] VERB ...\n"
         "\n"
         "Global options (anywhere on the line):\n"
         "  --demo[=STATE_FILE]  use the built-in virtual devices instead of /dev/hidraw*; their\n"
         "                       memory is loaded from and saved to STATE_FILE when given\n"
         "  --trace=FILE         append one line per report exchanged with a device to FILE\n"
         "  --json               print one JSON object per line\n"
         "  --screen=WxH         screen size stored in profile blocks (default 1920x1080)\n"
         "  --help               this text\n"
         "\n"
         "Verbs:\n";
  for (const Verb& verb : kVerbs) out << "  skarvelctl " << verb.usage << '\n';
  out << "\nNumbers may be decimal or 0x-hexadecimal. Diagnostics go to stderr or a file when\n"
         "SKARVEL_DIAG is set to 'stderr' or a path.\n";
}

bool ParseScreen(const std::string& text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  long long w = 0, h = 0;
  if (!ParseNumber(text.substr(0, x), w) || !ParseNumber(text.substr(x + 1), h)) return false;
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace

bool ParseNumber(const std::string& text, long long& value) {
  if (text.empty()) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const bool negative = !hex && text[0] == '-';
  const std::string digits = hex ? text.substr(2) : text.substr(negative ? 1 : 0);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (hex ? !std::isxdigit(static_cast<unsigned char>(c))
            : !std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  value = parsed;
  return true;
}

bool ParseGlobalOptions(const std::vector<std::string>& args, GlobalOptions& options,
                        std::vector<std::string>& words, std::string& error) {
  for (const std::string& arg : args) {
    if (arg == "--demo") {
      options.demo = true;
    } else if (arg.rfind("--demo=", 0) == 0) {
      options.demo = true;
      options.demoState = arg.substr(7);
      if (options.demoState.empty()) {
        error = "--demo= needs a file name";
        return false;
      }
    } else if (arg.rfind("--trace=", 0) == 0) {
      options.traceFile = arg.substr(8);
      if (options.traceFile.empty()) {
        error = "--trace= needs a file name";
        return false;
      }
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg.rfind("--screen=", 0) == 0) {
      if (!ParseScreen(arg.substr(9), options.screenWidth, options.screenHeight)) {
        error = "--screen takes WIDTHxHEIGHT, for example --screen=2560x1440";
        return false;
      }
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
      error = "unknown option '" + arg + "'";
      return false;
    } else {
      words.push_back(arg);
    }
  }
  return true;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  GlobalOptions options;
  std::vector<std::string> words;
  std::string error;
  if (!ParseGlobalOptions(args, options, words, error)) {
    err << "skarvelctl: " << error << " (see skarvelctl --help)\n";
    return 2;
  }
  if (options.help || words.empty()) {
    PrintHelp(options.help ? out : err);
    return options.help ? 0 : 2;
  }
  const Verb* verb = nullptr;
  for (const Verb& candidate : kVerbs) {
    if (words[0] == candidate.name) verb = &candidate;
  }
  if (verb == nullptr) {
    err << "skarvelctl: unknown verb '" << words[0] << "' (see skarvelctl --help)\n";
    return 2;
  }
  Session session(options);
  if (!session.Start(error)) {
    err << "skarvelctl: " << error << '\n';
    return 1;
  }
  return verb->run(session, words, out, err);
}

}  // namespace skarvel::cli

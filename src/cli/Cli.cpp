/*
 * Turns one skarvelctl command line into an exit code. ParseGlobalOptions splits the options from
 * the words. Run then answers help, hands game-event off without a session and checks the verb
 * word, and only then starts a Session, which owns the backend, the trace and the demo state.
 * Device verbs are looked up in the DeviceVerbs table, which also writes their part of the help
 * text; list, watch, serve and update-check run on the same session. Finish runs after every verb,
 * so a demo state that cannot be saved turns a success into kFailed.
 */
#include "cli/Cli.h"

#include <json/json.h>

#include <charconv>
#include <limits>
#include <ostream>
#include <string_view>

#include "cli/CliSession.h"
#include "cli/Verbs.h"
#include "sdk/SdkServer.h"
#include "devices/catalogue/Catalogue.h"
#include "devices/catalogue/Discovery.h"
#include "lighting/GameEvent.h"
#include "platform/Hex.h"

namespace skarvel::cli {
namespace {

// Appended to the empty-list message only without --demo, where opening the hidraw nodes is what
// can fail.
constexpr const char* kUdevHint =
    "If a device is plugged in, your user may not be allowed to open /dev/hidraw*: install the "
    "udev rule with 'sudo make install-udev-rule' and plug the device in again.";

// Prints one line, or one JSON object, per interface the scanner reports, in the order of its
// callbacks. The callback records only slot numbers; these index scanner.Slots(), and the version
// is asked of the scanner by the same slot. An empty result is not an error: the message goes to
// stderr and the exit code stays kOk.
int ListVerb(Session& session, const std::vector<std::string>& words) {
  std::ostream& out = session.out();
  std::ostream& err = session.err();
  if (words.size() != 1) return session.Fail(ExitCode::kUsage, "'list' takes no arguments");
  InterfaceScanner scanner(session.backend());
  std::vector<int> found;
  if (!scanner.Scan([&](int slot) { found.push_back(slot); })) {
    return session.Fail(ExitCode::kFailed, "the HID devices of this machine cannot be listed");
  }
  for (int slot : found) {
    const DeviceCatalogEntry& e = scanner.Slots()[static_cast<std::size_t>(slot)];
    const std::string kind = KindWordOfTypeCode(e.typeCode);
    const std::string link = IsReceiverTypeCode(e.typeCode) ? "receiver" : "wired";
    const std::string role = e.role == InterfaceRole::Primary ? "primary" : "secondary";
    const uint16_t version = scanner.versionOf(static_cast<std::size_t>(slot));
    if (session.json()) {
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
  // Without --demo the message adds the count of supported interfaces the scanner saw but could
  // not open, then the udev hint; with --demo only the first sentence is printed.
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
  return ExitCode::kOk;
}

// Names the kinds a verb applies to, for the help text. All kinds give the placeholder KIND;
// otherwise the kind words are joined by '|' in a fixed order, so the mouse and keyboard bits give
// "mouse|keyboard".
std::string KindsLabel(unsigned kinds) {
  if (kinds == KindBit::kAll) return "KIND";
  std::string label;
  for (DeviceKind kind :
       {DeviceKind::Mouse, DeviceKind::Keyboard, DeviceKind::MousePad, DeviceKind::Headset}) {
    if ((kinds & BitOf(kind)) == 0) continue;
    if (!label.empty()) label += '|';
    label += KindWord(kind);
  }
  return label;
}

// The device verbs' lines are read from the same table RunDeviceVerb dispatches on, so the help
// and the dispatch list the same verbs.
void PrintHelp(std::ostream& out) {
  out << "Usage: skarvelctl [--demo[=STATE_FILE]] [--trace=FILE] [--json] [--screen=WxH] VERB ...\n"
         "\n"
         "Global options (anywhere on the line; every verb takes them):\n"
         "  --demo[=STATE_FILE]  use the built-in virtual devices instead of /dev/hidraw*; their\n"
         "                       memory is loaded from and saved to STATE_FILE when given, so\n"
         "                       that successive runs see the same devices\n"
         "  --trace=FILE         append one line per report exchanged with a device to FILE\n"
         "                       (\"TX\" or \"RX\", then the bytes in hexadecimal)\n"
         "  --json               print JSON instead of text: one object per line\n"
         "  --screen=WxH         screen size stored in profile blocks (default 1920x1080)\n"
         "  --update-url=URL     base URL of the update service for update-check (else\n"
         "                       $SKARVEL_UPDATE_URL, else updateServiceUrl in settings.json)\n"
         "  --sdk=HOST:PORT      where 'serve' listens (else sdkServerAddress in settings.json,\n"
         "                       else 127.0.0.1:6742)\n"
         "  --help               this text\n"
         "\n"
         "KIND is mouse, keyboard, mousepad or headset (also MousePad and HD). Numbers are\n"
         "decimal or 0x-hexadecimal; colours are RRGGBB in hexadecimal; INDEX and STAGE count\n"
         "from 0. Settings are stored in the current profile first, then sent to the device\n"
         "(\"stored\" verbs only store: 'apply' sends the whole profile).\n"
         "\n"
         "Verbs:\n"
         "  skarvelctl list\n"
         "      one line per connected supported interface\n"
         "  skarvelctl watch\n"
         "      keep the devices open and print arrivals, losses, notifications and status\n"
         "      changes until interrupted (Ctrl-C, SIGTERM)\n"
         "  skarvelctl serve\n"
         "      keep the devices open and let RGB programs drive their lighting over the OpenRGB\n"
         "      SDK protocol until interrupted (Ctrl-C, SIGTERM); says when a program takes the\n"
         "      lighting and when it gives it back\n"
         "  skarvelctl update-check\n"
         "      ask the update service whether the connected devices' firmware or this program\n"
         "      has a newer version, one line per product; exits 1 when the service cannot be\n"
         "      reached\n"
      << "  skarvelctl game-event " << kGameEventUsage
      << "\n"
         "      show a game event on the lighting of the device the running window shows, for\n"
         "      "
      << kGameEventHoldMs / 1000
      << " s after the newest event: MODE 0 takes VALUE as the light record's first four\n"
         "      bytes, lowest first (mode, brightness, speed, direction), MODE 1 or 2 as the\n"
         "      light mode alone (0-255); exits 1 when no window runs or it refuses the event\n";
  for (const DeviceVerb& verb : DeviceVerbs()) {
    out << "  skarvelctl " << KindsLabel(verb.kinds) << ' ' << verb.name;
    // A verb without arguments has an empty usage text, and no stray space is written for it.
    if (verb.usage[0] != '\0') out << ' ' << verb.usage;
    out << "\n      " << verb.help << '\n';
  }
  out << "\nExit status: 0 done, 1 an operation failed, 2 the command line is wrong, 3 the\n"
         "device is not connected. Errors are one line on stderr. Diagnostics go to stderr or\n"
         "a file when SKARVEL_DIAG is set to 'stderr' or a path.\n";
}

// Splits at the first 'x' and reads each side with ParseNumber, so "2560x1440" gives 2560 and
// 1440. Each side must be 1..65535. A missing 'x', an empty or non-numeric side, zero or a
// negative number is refused, and width and height are then left unchanged.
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

// words[0] is the kind word and words[1] the verb; the remaining words become the verb's
// arguments. An entry whose kinds exclude this kind is skipped rather than final, so another entry
// with the same name can still match. Only when nothing runs does `named` choose between "has no"
// and "unknown verb".
int RunDeviceVerb(Session& session, DeviceKind kind, const std::vector<std::string>& words) {
  if (words.size() < 2) {
    return session.Fail(ExitCode::kUsage,
                        std::string("'") + words[0] + "' needs a verb (see skarvelctl --help)");
  }
  bool named = false;
  for (const DeviceVerb& verb : DeviceVerbs()) {
    if (words[1] != verb.name) continue;
    named = true;
    if ((verb.kinds & BitOf(kind)) == 0) continue;
    VerbCall call{session, kind, verb, std::vector<std::string>(words.begin() + 2, words.end())};
    return verb.run(call);
  }
  if (named) {
    return session.Fail(ExitCode::kUsage, std::string("the ") + KindWord(kind) + " has no '" +
                                              words[1] + "' (see skarvelctl --help)");
  }
  return session.Fail(ExitCode::kUsage, "unknown verb '" + words[1] + "' for the " +
                                            KindWord(kind) + " (see skarvelctl --help)");
}

// `bus` is null for RunCli; the Session then picks hidraw or the --demo devices.
int Run(sim::VirtualBus* bus, const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err) {
  GlobalOptions options;
  std::vector<std::string> words;
  std::string error;
  if (!ParseGlobalOptions(args, options, words, error)) {
    err << ErrorLine(error + " (see skarvelctl --help)");
    return ExitCode::kUsage;
  }
  // --help wins over any verb and prints to stdout with kOk. A line with options but no verb
  // prints the same text to stderr as a usage error.
  if (options.help || words.empty()) {
    PrintHelp(options.help ? out : err);
    return options.help ? ExitCode::kOk : ExitCode::kUsage;
  }
  // Answered before a Session is built, so no backend, trace or demo state of this run is set up
  // for it.
  if (words[0] == "game-event") return GameEventVerb(options, words, out, err);
  DeviceKind kind = DeviceKind::Mouse;
  const bool deviceVerb = ParseKind(words[0], kind);
  // The verb word is checked before Start, so a misspelt verb neither loads a demo state nor opens
  // a trace file.
  if (!deviceVerb && words[0] != "list" && words[0] != "watch" && words[0] != "serve" &&
      words[0] != "update-check") {
    err << ErrorLine("unknown verb '" + words[0] + "' (see skarvelctl --help)");
    return ExitCode::kUsage;
  }
  // watch and serve have their arguments checked here, before any device is opened; list checks
  // its own words inside ListVerb.
  if ((words[0] == "watch" || words[0] == "serve") && words.size() != 1) {
    err << "skarvelctl: '" << words[0] << "' takes no arguments\n";
    return ExitCode::kUsage;
  }
  Session session(options, bus, out, err);
  if (!session.Start(error)) {
    err << ErrorLine(error);
    return ExitCode::kFailed;
  }
  int code = ExitCode::kOk;
  if (deviceVerb) {
    code = RunDeviceVerb(session, kind, words);
  } else if (words[0] == "watch") {
    code = WatchVerb(session, words);
  } else if (words[0] == "serve") {
    code = ServeVerb(session);
  } else if (words[0] == "update-check") {
    code = UpdateCheckVerb(session, words);
  } else {
    // The only verb word left at this point is list.
    code = ListVerb(session, words);
  }
  // What the verb did is lost when the demo state cannot be kept: the run failed.
  if (!session.Finish() && code == ExitCode::kOk) code = ExitCode::kFailed;
  return code;
}

}  // namespace

// Hexadecimal needs the 0x or 0X prefix and at least one digit, so "0x1F" gives 31. "0x" alone
// falls through to the decimal branch and fails at the 'x'. Values above the largest long long are
// refused rather than wrapped.
bool ParseNumber(const std::string& text, long long& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const auto parsed = hex::Parse(std::string_view(text).substr(2));
    if (!parsed || *parsed > static_cast<uint64_t>(std::numeric_limits<long long>::max())) {
      return false;
    }
    value = static_cast<long long>(*parsed);
    return true;
  }
  // Decimal, with an optional minus sign and nothing else.
  long long parsed = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts a leading '-' but no '+' or spaces. An out-of-range number reports an error
  // and is refused, and a stop before the end (as in "12abc") means trailing text.
  const auto [stop, error] = std::from_chars(text.data(), end, parsed, 10);
  if (text.empty() || error != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

// Makes one pass over all arguments, so options may stand before, between or after the words, and
// a repeated option overwrites the earlier value. The first bad option stops the pass with `error`
// set; outputs already written stay as they are.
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
    } else if (arg.rfind("--update-url=", 0) == 0) {
      options.updateUrl = arg.substr(13);
      if (options.updateUrl.empty()) {
        error = "--update-url= needs a URL";
        return false;
      }
    } else if (arg.rfind("--sdk=", 0) == 0) {
      // The address is only validated here. The text as given is what gets stored, and the parsed
      // host and port are dropped.
      options.sdkAddress = arg.substr(6);
      std::string host;
      uint16_t port = 0;
      if (!sdk::ParseServerAddress(options.sdkAddress, host, port)) {
        error = "--sdk takes HOST:PORT with an IPv4 address, for example --sdk=127.0.0.1:6742";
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

// A null bus lets the session choose hidraw or, with --demo, a bus it plugs itself.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return Run(nullptr, args, out, err);
}

int RunCliOnBus(sim::VirtualBus& bus, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err) {
  return Run(&bus, args, out, err);
}

}  // namespace skarvel::cli

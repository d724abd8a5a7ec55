// The verbs of skarvelctl that act on a device (KIND VERB ...), their table, and the argument
// helpers they share. Internal to skarvelctl.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "devices/manager/DeviceSettings.h"

namespace skarvel::cli {

// The kinds a verb applies to.
namespace KindBit {
constexpr unsigned kMouse = 1;
constexpr unsigned kKeyboard = 2;
constexpr unsigned kMousePad = 4;
constexpr unsigned kHeadset = 8;
constexpr unsigned kAll = kMouse | kKeyboard | kMousePad | kHeadset;
}  // namespace KindBit
unsigned BitOf(DeviceKind kind);

struct DeviceVerb;

// One call of a device verb.
struct VerbCall {
  Session& session;
  DeviceKind kind;
  const DeviceVerb& verb;
  std::vector<std::string> args;  // the words after the verb's name

  // "skarvelctl: PROBLEM (usage: skarvelctl KIND VERB USAGE)"; returns ExitCode::kUsage.
  int Usage(const std::string& problem) const;
  // The device, connected and read back; none (with the error printed and `code` set) when not.
  std::optional<ConnectedDevice> Connect(int& code) const { return session.Connect(kind, code); }
  const char* kindWord() const { return KindWord(kind); }
};

struct DeviceVerb {
  const char* name;
  unsigned kinds;     // KindBit
  const char* usage;  // the words after the name, as --help shows them
  const char* help;   // what it does, one line
  int (*run)(VerbCall& call);
};

// Every device verb, in the order --help lists them.
std::span<const DeviceVerb> DeviceVerbs();

// ---- argument helpers (false: the word is not what the form asks for) ----

// A decimal or 0x-hexadecimal number within [minimum, maximum].
bool ArgNumber(const std::string& word, long long minimum, long long maximum, long long& value);
bool ArgInt(const std::string& word, int minimum, int maximum, int& value);
// "on" or "off".
bool ArgOnOff(const std::string& word, bool& on);
// RRGGBB: six hexadecimal digits (an optional "#" or "0x" before them), as 0xRRGGBB.
bool ArgColour(const std::string& word, uint32_t& rgb);
// The form skarvelctl prints a colour in: six lower-case hexadecimal digits.
std::string ColourText(uint8_t red, uint8_t green, uint8_t blue);
std::string ColourText(uint32_t rgb);

// ---- verbs, by family ----

// Every kind.
int ReadVerb(VerbCall& call);
int ApplyVerb(VerbCall& call);
int LightVerb(VerbCall& call);
int StatusVerb(VerbCall& call);
int FactoryResetVerb(VerbCall& call);
int ProfileVerb(VerbCall& call);
// Mouse and keyboard (the first two once per kind).
int RateVerb(VerbCall& call);
int MouseKeyVerb(VerbCall& call);
int KeyboardKeyVerb(VerbCall& call);
int MacroVerb(VerbCall& call);
// Mouse.
int DpiVerb(VerbCall& call);
int DpiEnableVerb(VerbCall& call);
int DpiSelectVerb(VerbCall& call);
int DpiColourVerb(VerbCall& call);
int PointerVerb(VerbCall& call);
int RecoilVerb(VerbCall& call);
// Keyboard.
int OptionVerb(VerbCall& call);
int RepeatVerb(VerbCall& call);
int KeyColourVerb(VerbCall& call);
int CustomGroupVerb(VerbCall& call);
// Headset.
int MicVerb(VerbCall& call);
int MonitorVerb(VerbCall& call);
int VoiceVerb(VerbCall& call);
int EqVerb(VerbCall& call);

// watch: the devices kept open and their events printed until SIGINT or SIGTERM.
int WatchVerb(Session& session, const std::vector<std::string>& words);

// serve: the devices kept open as by watch, and the lighting server (sdk/) on the address of
// --sdk or the settings, until SIGINT or SIGTERM.
int ServeVerb(Session& session);

// update-check: each connected product's row and the program's row queried at the update
// service (update/UpdateClient.h), one result printed per row; ExitCode::kFailed when the service
// could not be reached.
int UpdateCheckVerb(Session& session, const std::vector<std::string>& words);

// game-event KIND MODE VALUE: the event sent to the running window over the session bus
// (lighting/GameEvent.h); needs no device, so no session. Arguments the window would refuse are
// refused here, with the same words.
inline constexpr const char* kGameEventUsage = "start|end|kill|death MODE VALUE";
int GameEventVerb(const GlobalOptions& options, const std::vector<std::string>& words,
                  std::ostream& out, std::ostream& err);

// What read prints of a device, as one JSON object and as text, and the one-line summary that
// watch prints when the device was read again or changed on its own.
struct DeviceSettingsView {
  Json::Value json;
  std::string text;     // several lines, each ended
  std::string summary;  // one line, not ended
};
DeviceSettingsView DescribeDevice(Session& session, const ConnectedDevice& device);

// The profile block arguments of a store-and-send: profile 0, 0, 1 and the screen size.
ProfileBlockArgs BlockArgs(const Session& session);

// What a change came to, whatever the device class calls it.
struct Change {
  bool accepted = false;  // the change was valid and made to the model
  bool saved = false;     // the profile file was written
  bool storeOnly = false;
  bool sent = false;    // the device took it
  std::string refusal;  // why it was not accepted, when known
};
// Prints the result of a change, or the one line that says why it failed.
int ReportChange(VerbCall& call, Json::Value fields, const std::string& what, const Change& c);

// Pieces of what read prints.
Json::Value LightJson(const LightInfoRecord& light);
std::string LightText(const LightInfoRecord& light);
std::string Hex2(unsigned value);
const char* OnOff(bool on);
// Status byte 1 as words ("powered", "charging", "on battery").
const char* PowerText(uint8_t power);
void DescribeKeys(const std::vector<KeyAssignmentEntry>& keys, DeviceSettingsView& view);

// INDEX of the rate verbs (one word, 0 to count - 1); false once the usage line is out.
// The value of a setting typed on the command line: on|off for a switch, 0 to its maximum for a
// number. `what` names the range in the usage message: "expected" ("expected 0 to N") or a noun
// ("the delay" gives "the delay must be 0 to N"). 0 when the word is good, else the usage code.
int SettingArg(VerbCall& call, const DeviceSetting& setting, const std::string& word,
               const std::string& what, int& value);
// Makes the change through the table's row (a store-only setting also without a connected
// device) and reports it with `fields`.
int ChangeSetting(VerbCall& call, const DeviceSetting& setting, int value, Json::Value fields,
                  const std::string& what);
// INDEX TYPE PARAM1 PARAM2 of the key verbs (INDEX 0 to keyCount - 1); false once the usage
// line is out.
bool ParseKeyAssignment(VerbCall& call, int keyCount, int& key, KeyAssignment& assignment);
int ReportKeyAssignment(VerbCall& call, int key, const KeyAssignment& assignment,
                        const Change& change);

// What the shared verbs need of a kind's device class. Each kind's parts live in the kind's own
// file, which is the only one that includes that class.
struct KindParts {
  // Adds the kind's settings to what read prints.
  void (*describe)(CTarvelUSBDevice& device, DeviceSettingsView& view);
  // The light panel's light-apply of a record.
  Change (*applyLight)(VerbCall& call, CTarvelUSBDevice& device, const LightInfoRecord& record);
};
// The light-apply of a device that takes its lighting as one block (LightBlock); a refused
// command is reported with its code.
Change ApplyLightBlock(VerbCall& call, CTarvelUSBDevice& device, const LightInfoRecord& record);
const KindParts& MouseParts();
const KindParts& KeyboardParts();
const KindParts& MousePadParts();
const KindParts& HeadsetParts();
const KindParts& PartsOf(DeviceKind kind);

// What a whole-profile write came to, reported as a verb's result.
int ReportProfileApply(VerbCall& call, const ProfileApplyResult& result, Json::Value fields,
                       const std::string& what);
// The kind's profile list: the one of the device page when the manager built it, else one over
// the kind's files kept in `standalone` (loaded).
ProfileList& KindProfiles(Session& session, DeviceKind kind, ProfileList& standalone);

// The device of a store-only verb: connected (and read back) when it is, else the device object
// the manager keeps for the kind (whose profile is then loaded from its file); none, with the
// error printed, when there is neither.
std::optional<ConnectedDevice> DeviceForStoring(VerbCall& call, int& code);

}  // namespace skarvel::cli

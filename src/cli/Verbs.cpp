/*
 * Holds the device-verb table that DeviceVerbs() hands out, the mapping of each kind to its
 * KindBit and its KindParts, and the argument helpers the verbs share. Each row pairs a name with
 * a mask of kinds, so one name can appear in several rows with its own usage, help and handler, as
 * rate and key do for mouse and keyboard. The number helpers rest on ParseNumber, with ArgInt
 * narrowing through ArgNumber after the range check; colours go through hex::Parse and
 * hex::FormatBytes.
 */
#include "cli/Verbs.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>

#include "platform/Hex.h"

namespace skarvel::cli {
namespace {

using namespace KindBit;
// Mask for rows shared by mice and keyboards: 1 | 2 gives 3.
constexpr unsigned kMouseOrKeyboard = kMouse | kKeyboard;

// The forms are fixed: scripts rely on them.
constexpr DeviceVerb kVerbs[] = {
    {"read", kAll, "", "read the device back and print its settings", ReadVerb},
    {"apply", kAll, "", "write the whole current profile to the device", ApplyVerb},
    {"light", kAll,
     "[mode=N] [brightness=N] [speed=N] [direction=N] [multicolour=N] [colour=RRGGBB]",
     "change the lighting (brightness and speed 0-4, direction and multicolour 0 or 1); store "
     "and send",
     LightVerb},
    {"profile", kAll, "list|select N|add|copy|delete|rename NAME|import FILE|export FILE|reset",
     "the kind's profiles; a new current profile (select, add, delete, reset) is sent to a "
     "connected device",
     ProfileVerb},
    {"status", kAll, "", "battery, power and link status", StatusVerb},
    {"factory-reset", kAll, "", "replace the current profile by the factory profile and send it",
     FactoryResetVerb},
    {"rate", kMouse, "INDEX", "report rate option 0-4; store and send", RateVerb},
    {"rate", kKeyboard, "INDEX", "report rate option 0-3; store and send", RateVerb},
    {"key", kMouse, "INDEX TYPE PARAM1 PARAM2",
     "assign logical button INDEX (0-10) the function TYPE PARAM1 PARAM2 (bytes); stored, sent "
     "by 'apply'",
     MouseKeyVerb},
    {"key", kKeyboard, "INDEX TYPE PARAM1 PARAM2",
     "assign logical key INDEX (0-125) the function TYPE PARAM1 PARAM2 (bytes); stored, sent by "
     "'apply'",
     KeyboardKeyVerb},
    {"macro", kMouseOrKeyboard,
     "list|new|rename INDEX NAME|delete INDEX [force]|import FILE|export INDEX FILE|show "
     "INDEX|write",
     "the kind's macros; 'write' sends the macros the keys use, then the key table; 'delete' "
     "of a macro the current profile's keys use needs 'force'",
     MacroVerb},
    {"dpi", kMouse, "STAGE VALUE",
     "sensitivity of stage 0-4, as typed into its field; store and send", DpiVerb},
    {"dpi-enable", kMouse, "STAGE on|off", "switch a stage on or off; store and send",
     DpiEnableVerb},
    {"dpi-select", kMouse, "STAGE", "make a stage the active one; store and send", DpiSelectVerb},
    {"dpi-colour", kMouse, "STAGE RRGGBB", "colour of a stage; store and send", DpiColourVerb},
    {"pointer", kMouse, "speed N|precision on|off|scroll-lines N|scroll-page on|off|double-click N",
     "pointer settings; stored only", PointerVerb},
    {"recoil", kMouse,
     "show GUN [BULLET]|set GUN BULLET DX DY DELAY [left|right] [up|down]|reset GUN|import GUN "
     "FILE|export GUN FILE|write",
     "recoil patterns of guns 0-3 (bullets 0-29) in the pattern files; 'write' sends all four "
     "to the mouse",
     RecoilVerb},
    {"option", kKeyboard, "winlock|w|6key on|off", "keyboard options; store and send", OptionVerb},
    {"repeat", kKeyboard, "rate N|delay N", "key repeat rate and delay (0-3); stored only",
     RepeatVerb},
    {"key-colour", kKeyboard, "GROUP KEY RRGGBB [KEY RRGGBB ...]",
     "per-key colours of custom light group GROUP; stored, and sent when the custom effect shows "
     "that group",
     KeyColourVerb},
    {"custom-group", kKeyboard, "GROUP",
     "the custom light group the custom effect shows; store and send", CustomGroupVerb},
    {"mic", kHeadset, "volume N|mute on|off", "microphone volume (0-100) and mute", MicVerb},
    {"monitor", kHeadset, "volume N|mute on|off", "microphone monitoring volume (0-100) and mute",
     MonitorVerb},
    {"voice", kHeadset, "on|off|select N", "voice changer on or off, and its voice (1-4)",
     VoiceVerb},
    {"eq", kHeadset, "preset N|band BAND VALUE|custom INDEX|save NAME V0 ... V9|delete INDEX",
     "equaliser: preset 1-12 (13 the selected custom one), one band (0-9, -20 to 20; not kept), "
     "the user's custom equalisers (ten band values each)",
     EqVerb},
};

}  // namespace

// Each kind maps to exactly one bit, so a row applies to a kind when its kinds mask shares that
// bit; a value outside the enum falls out of the switch and gives 0, which shares no bit with any
// row.
unsigned BitOf(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Mouse:
      return kMouse;
    case DeviceKind::Keyboard:
      return kKeyboard;
    case DeviceKind::MousePad:
      return kMousePad;
    case DeviceKind::Headset:
      return kHeadset;
  }
  return 0;
}

std::span<const DeviceVerb> DeviceVerbs() {
  return kVerbs;
}

// Headset and any value outside the enum both end at HeadsetParts(), so a reference is always
// returned.
const KindParts& PartsOf(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Mouse:
      return MouseParts();
    case DeviceKind::Keyboard:
      return KeyboardParts();
    case DeviceKind::MousePad:
      return MousePadParts();
    case DeviceKind::Headset:
      break;
  }
  return HeadsetParts();
}

// Gives "PROBLEM (usage: skarvelctl KIND NAME USAGE)"; a row with an empty usage string adds
// nothing after its name, e.g. "read" and "status".
int VerbCall::Usage(const std::string& problem) const {
  std::string usage = std::string("skarvelctl ") + kindWord() + ' ' + verb.name;
  if (verb.usage[0] != '\0') usage += std::string(" ") + verb.usage;
  return session.Fail(ExitCode::kUsage, problem + " (usage: " + usage + ")");
}

// value is written only on success, so on a bad word the caller's variable keeps what it held;
// e.g. "7" against 0 to 4 returns false.
bool ArgNumber(const std::string& word, long long minimum, long long maximum, long long& value) {
  long long parsed = 0;
  if (!ParseNumber(word, parsed) || parsed < minimum || parsed > maximum) return false;
  value = parsed;
  return true;
}

// The int bounds widen to long long for the check, so the value that passes fits in int and the
// cast cannot change it.
bool ArgInt(const std::string& word, int minimum, int maximum, int& value) {
  long long parsed = 0;
  if (!ArgNumber(word, minimum, maximum, parsed)) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ArgOnOff(const std::string& word, bool& on) {
  if (word == "on") {
    on = true;
  } else if (word == "off") {
    on = false;
  } else {
    return false;
  }
  return true;
}

// At most one prefix is stripped: "#" first, else "0x" or "0X" when more follows. Exactly six
// digits must then remain, e.g. "#00ff80" gives 0x00FF80, while "fff" or "#0x00ff80" (eight
// characters left) fails.
bool ArgColour(const std::string& word, uint32_t& rgb) {
  std::string digits = word;
  if (!digits.empty() && digits[0] == '#') {
    digits = digits.substr(1);
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  const auto value = digits.size() == 6 ? hex::Parse(digits) : std::nullopt;
  if (!value) return false;
  rgb = static_cast<uint32_t>(*value);
  return true;
}

// The bytes go to hex::FormatBytes in red, green, blue order.
std::string ColourText(uint8_t red, uint8_t green, uint8_t blue) {
  const uint8_t bytes[] = {red, green, blue};
  return hex::FormatBytes(bytes);
}

// Bits 16-23 are red, 8-15 green and 0-7 blue, e.g. 0x00FF80 gives bytes 0x00, 0xFF, 0x80; the
// casts drop any bits above 23.
std::string ColourText(uint32_t rgb) {
  return ColourText(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                    static_cast<uint8_t>(rgb));
}

}  // namespace skarvel::cli

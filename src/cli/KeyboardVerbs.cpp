// The keyboard's own verbs (options, repeat, keys, per-key colours of the custom light groups)
// and what the shared verbs need of a keyboard. Each goes through the capability the device
// offers for it, as the window's panels do.
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"
#include "devices/keyboard/TarvelKeyboardDevice.h"
#include "lighting/LightColour.h"

namespace skarvel::cli {
namespace {

// A saved or sent value counts only when it is exactly 1. `storeOnly` comes from the caller
// because the stored-only rule differs by verb.
Change FromKeyboard(const SettingResult& r, bool storeOnly) {
  return Change{r.accepted, r.saved == 1, storeOnly, r.sent == 1, {}};
}

// Adds nothing unless the device offers both keyboard options and a key table. Every keyboard
// setting in the table is read: "option" ones become booleans and "repeat" ones numbers. The
// device profile number is added to the summary that DescribeDevice started.
void DescribeKeyboard(CTarvelUSBDevice& device, DeviceSettingsView& view) {
  const DeviceCapabilities offers = device.Offers();
  if (offers.keyboardOptions == nullptr || offers.keyTable == nullptr) return;
  const KeyboardSystemStages& system = offers.keyboardOptions->SystemStages();
  Json::Value options(Json::objectValue);
  Json::Value repeat(Json::objectValue);
  for (const DeviceSetting& setting : DeviceSettings()) {
    if (setting.kind != DeviceKind::Keyboard) continue;
    const std::string_view group = setting.group;
    const int value = setting.read(offers);
    if (group == "option") options[setting.jsonKey] = value != 0;
    if (group == "repeat") repeat[setting.jsonKey] = value;
  }
  view.json["options"] = options;
  view.json["rate"] = system.PollingRate;
  view.json["repeat"] = repeat;
  const int customGroup = device.CurrentLight().CustomGroup;
  view.json["customGroup"] = customGroup;
  view.json["deviceProfile"] = device.DeviceProfileNumber();
  std::ostringstream text;
  text << "options: winlock " << OnOff(system.WinFlag != 0) << ", w " << OnOff(system.WFlag != 0)
       << ", 6key " << OnOff(system.Key6Flag != 0) << '\n'
       << "report rate: " << system.PollingRate << '\n'
       << "repeat: rate " << system.Repeat << ", delay " << system.RepeatDelay << '\n'
       << "custom light group: " << customGroup << '\n';
  view.text += text.str();
  DescribeKeys(offers.keyTable->KeyList(), view);
  view.summary += ", device profile " + std::to_string(device.DeviceProfileNumber());
}

KeyColours* Colours(const ConnectedDevice& device) {
  return device.device->Offers().keyColours;
}

}  // namespace

const KindParts& KeyboardParts() {
  static const KindParts parts{DescribeKeyboard, ApplyLightBlock};
  return parts;
}

// Assignments are only stored in the profile. DeviceForStoring lets this work while the keyboard
// is not attached, and the change is reported as stored, not sent.
int KeyboardKeyVerb(VerbCall& call) {
  int key = 0;
  KeyAssignment assignment;
  if (!ParseKeyAssignment(call, static_cast<int>(kKeyboardKeyCount), key, assignment))
    return ExitCode::kUsage;
  int code = 0;
  const auto device = DeviceForStoring(call, code);
  if (!device) return code;
  KeyTable* keys = device->device->Offers().keyTable;
  // Without a key table it returns the usage code with no message.
  if (keys == nullptr) return ExitCode::kUsage;
  const Change change = FromKeyboard(keys->StoreKeyAssignment(key, assignment), true);
  return ReportKeyAssignment(call, key, assignment, change);
}

int OptionVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'option' takes winlock|w|6key on|off");
  const std::string& name = call.args[0];
  const DeviceSetting* setting = FindSetting(DeviceKind::Keyboard, "option", name);
  if (setting == nullptr) return call.Usage("unknown option '" + name + "'");
  int on = 0;
  // The "expected" word makes the error read "expected 0 to N" for a setting that is not a switch.
  if (const int bad = SettingArg(call, *setting, call.args[1], "expected", on)) return bad;
  Json::Value v(Json::objectValue);
  v["option"] = name;
  v["on"] = on != 0;
  return ChangeSetting(call, *setting, on, v, "option " + name + " " + OnOff(on != 0));
}

int RepeatVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'repeat' takes rate N or delay N");
  const std::string& name = call.args[0];
  const DeviceSetting* setting = FindSetting(DeviceKind::Keyboard, "repeat", name);
  if (setting == nullptr) return call.Usage("unknown repeat setting '" + name + "'");
  int value = 0;
  // For example, "repeat delay 99" with a maximum of 30 reads "the delay must be 0 to 30".
  if (const int bad = SettingArg(call, *setting, call.args[1], "the " + name, value)) return bad;
  Json::Value v(Json::objectValue);
  v[name] = value;
  return ChangeSetting(call, *setting, value, v, "repeat " + name + " " + std::to_string(value));
}

int KeyColourVerb(VerbCall& call) {
  // Needs GROUP followed by whole pairs, so the count must be odd and at least 3. For example, "2
  // 10 FF0000 11 00FF00" is five arguments.
  if (call.args.size() < 3 || call.args.size() % 2 != 1) {
    return call.Usage("'key-colour' takes GROUP and pairs of KEY RRGGBB");
  }
  int group = 0;
  if (!ArgInt(call.args[0], 0, CBasicProfiledata::kMaxIndex, group)) {
    return call.Usage("GROUP must be 0 to " + std::to_string(CBasicProfiledata::kMaxIndex));
  }
  std::vector<std::pair<int, Rgb>> colours;
  Json::Value list(Json::arrayValue);
  // Every pair is checked before connecting. A key named twice stays in the list twice.
  for (std::size_t i = 1; i + 1 < call.args.size(); i += 2) {
    int key = 0;
    uint32_t rgb = 0;
    if (!ArgInt(call.args[i], 0, static_cast<int>(kKeyboardKeyCount) - 1, key)) {
      return call.Usage("KEY must be 0 to " + std::to_string(kKeyboardKeyCount - 1));
    }
    if (!ArgColour(call.args[i + 1], rgb)) return call.Usage("the colour must be RRGGBB");
    colours.emplace_back(key, RgbOfColour(rgb));
    Json::Value entry(Json::objectValue);
    entry["key"] = key;
    entry["colour"] = ColourText(rgb);
    list.append(entry);
  }
  int code = 0;
  const auto device = DeviceForStoring(call, code);
  if (!device) return code;
  KeyColours* keyColours = Colours(*device);
  if (keyColours == nullptr) return ExitCode::kUsage;
  // The colours are written through the device's KeyColours capability into the group, and
  // DeviceForStoring lets this work when the keyboard is only known.
  const SettingResult result = keyColours->StoreKeyColours(group, colours);
  // Stored; and sent at once when the custom effect shows this group (else it is sent when the
  // group is shown).
  const Change change = FromKeyboard(result, result.sent == 0);
  Json::Value v(Json::objectValue);
  v["group"] = group;
  v["colours"] = list;
  return ReportChange(call, v,
                      "custom group " + std::to_string(group) + ", " +
                          std::to_string(colours.size()) + " key colour(s)",
                      change);
}

// Unlike key-colour, this needs a live connection, and the change counts as sent.
int CustomGroupVerb(VerbCall& call) {
  if (call.args.size() != 1) return call.Usage("'custom-group' takes GROUP");
  int group = 0;
  if (!ArgInt(call.args[0], 0, CBasicProfiledata::kMaxIndex, group)) {
    return call.Usage("GROUP must be 0 to " + std::to_string(CBasicProfiledata::kMaxIndex));
  }
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  KeyColours* keyColours = Colours(*device);
  if (keyColours == nullptr) return ExitCode::kUsage;
  const Change change = FromKeyboard(keyColours->ChangeCustomGroup(group), false);
  Json::Value v(Json::objectValue);
  v["group"] = group;
  return ReportChange(call, v, "custom group " + std::to_string(group), change);
}

}  // namespace skarvel::cli

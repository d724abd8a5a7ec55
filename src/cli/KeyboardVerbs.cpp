// The keyboard's own verbs (options, report rate, repeat, keys, per-key colours of the custom
// light groups) and what the shared verbs need of CTarvelKeyboardDevice. Each goes through the
// operation the class offers for it, as the window's event routing does.
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"
#include "devices/keyboard/TarvelKeyboardDevice.h"
#include "lighting/LightColour.h"

namespace skarvel::cli {
namespace {

CTarvelKeyboardDevice& Keyboard(const ConnectedDevice& device) {
  return static_cast<CTarvelKeyboardDevice&>(*device.device);
}

Change FromKeyboard(const KeyboardSettingResult& r, bool storeOnly) {
  return Change{r.accepted, r.saved == 1, storeOnly, r.sent == 1, {}};
}

void DescribeKeyboard(CTarvelUSBDevice& device, DeviceSettingsView& view) {
  auto& keyboard = static_cast<CTarvelKeyboardDevice&>(device);
  const KeyboardSystemStages& system = keyboard.SystemStages();
  Json::Value options(Json::objectValue);
  options["winlock"] = system.WinFlag != 0;
  options["w"] = system.WFlag != 0;
  options["6key"] = system.Key6Flag != 0;
  view.json["options"] = options;
  view.json["rate"] = system.PollingRate;
  Json::Value repeat(Json::objectValue);
  repeat["rate"] = system.Repeat;
  repeat["delay"] = system.RepeatDelay;
  view.json["repeat"] = repeat;
  view.json["customGroup"] = keyboard.CurrentLight().CustomGroup;
  view.json["deviceProfile"] = keyboard.DeviceProfileNumber();
  std::ostringstream text;
  text << "options: winlock " << OnOff(system.WinFlag != 0) << ", w " << OnOff(system.WFlag != 0)
       << ", 6key " << OnOff(system.Key6Flag != 0) << '\n'
       << "report rate: " << system.PollingRate << '\n'
       << "repeat: rate " << system.Repeat << ", delay " << system.RepeatDelay << '\n'
       << "custom light group: " << int{keyboard.CurrentLight().CustomGroup} << '\n';
  view.text += text.str();
  DescribeKeys(keyboard.KeyList(), view);
  view.summary += ", device profile " + std::to_string(keyboard.DeviceProfileNumber());
}

int ModeCount(CTarvelUSBDevice& device) {
  const DeviceLightLists& lists = static_cast<CTarvelKeyboardDevice&>(device).LightLists();
  return static_cast<int>(lists.modes.size() + lists.presetNames.size());
}

Change ApplyLight(VerbCall&, CTarvelUSBDevice& device, const LightInfoRecord& record) {
  return FromKeyboard(static_cast<CTarvelKeyboardDevice&>(device).ApplyLight(record), false);
}

}  // namespace

const KindParts& KeyboardParts() {
  static const KindParts parts{DescribeKeyboard, ModeCount, ApplyLight};
  return parts;
}

int KeyboardRateVerb(VerbCall& call) {
  int index = 0;
  if (!ParseRateIndex(call, kKeyboardReportRateCount, index)) return ExitCode::kUsage;
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const Change change = FromKeyboard(Keyboard(*device).ChangeReportRate(index), false);
  Json::Value v(Json::objectValue);
  v["rate"] = index;
  return ReportChange(call, v, "report rate " + std::to_string(index), change);
}

int KeyboardKeyVerb(VerbCall& call) {
  int key = 0;
  KeyAssignment assignment;
  if (!ParseKeyAssignment(call, static_cast<int>(kKeyboardKeyCount), key, assignment))
    return ExitCode::kUsage;
  int code = 0;
  const auto device = DeviceForStoring(call, code);
  if (!device) return code;
  const Change change = FromKeyboard(Keyboard(*device).StoreKeyAssignment(key, assignment), true);
  return ReportKeyAssignment(call, key, assignment, change);
}

int OptionVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'option' takes winlock|w|6key on|off");
  KeyboardOption option;
  const std::string& name = call.args[0];
  if (name == "winlock") {
    option = KeyboardOption::kWinLock;
  } else if (name == "w") {
    option = KeyboardOption::kWFlag;
  } else if (name == "6key") {
    option = KeyboardOption::kKey6;
  } else {
    return call.Usage("unknown option '" + name + "'");
  }
  bool on = false;
  if (!ArgOnOff(call.args[1], on))
    return call.Usage("expected on or off, not '" + call.args[1] + "'");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const Change change = FromKeyboard(Keyboard(*device).ChangeOption(option, on), false);
  Json::Value v(Json::objectValue);
  v["option"] = name;
  v["on"] = on;
  return ReportChange(call, v, "option " + name + " " + OnOff(on), change);
}

int RepeatVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'repeat' takes rate N or delay N");
  const std::string& setting = call.args[0];
  int value = 0;
  if (setting == "rate") {
    if (!ArgInt(call.args[1], 0, 65535, value)) return call.Usage("the rate must be 0 to 65535");
  } else if (setting == "delay") {
    if (!ArgInt(call.args[1], 0, kKeyboardRepeatDelayCount - 1, value)) {
      return call.Usage("the delay must be 0 to " + std::to_string(kKeyboardRepeatDelayCount - 1));
    }
  } else {
    return call.Usage("unknown repeat setting '" + setting + "'");
  }
  int code = 0;
  const auto device = DeviceForStoring(call, code);
  if (!device) return code;
  CTarvelKeyboardDevice* keyboard = &Keyboard(*device);
  const KeyboardSettingResult result =
      setting == "rate" ? keyboard->StoreRepeatRate(value) : keyboard->StoreRepeatDelay(value);
  Json::Value v(Json::objectValue);
  v[setting] = value;
  return ReportChange(call, v, "repeat " + setting + " " + std::to_string(value),
                      FromKeyboard(result, true));
}

int KeyColourVerb(VerbCall& call) {
  if (call.args.size() < 3 || call.args.size() % 2 != 1) {
    return call.Usage("'key-colour' takes GROUP and pairs of KEY RRGGBB");
  }
  int group = 0;
  if (!ArgInt(call.args[0], 0, CBasicProfiledata::kMaxIndex, group)) {
    return call.Usage("GROUP must be 0 to " + std::to_string(CBasicProfiledata::kMaxIndex));
  }
  std::vector<std::pair<int, Rgb>> colours;
  Json::Value list(Json::arrayValue);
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
  const KeyboardSettingResult result = Keyboard(*device).StoreKeyColours(group, colours);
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

int CustomGroupVerb(VerbCall& call) {
  if (call.args.size() != 1) return call.Usage("'custom-group' takes GROUP");
  int group = 0;
  if (!ArgInt(call.args[0], 0, CBasicProfiledata::kMaxIndex, group)) {
    return call.Usage("GROUP must be 0 to " + std::to_string(CBasicProfiledata::kMaxIndex));
  }
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const Change change = FromKeyboard(Keyboard(*device).ChangeCustomGroup(group), false);
  Json::Value v(Json::objectValue);
  v["group"] = group;
  return ReportChange(call, v, "custom group " + std::to_string(group), change);
}

}  // namespace skarvel::cli

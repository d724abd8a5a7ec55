// The verbs every kind has (read, apply, light, status, factory-reset) and the helpers the verbs
// of the kinds share. What differs by kind comes from the kind's parts (KindParts), so that this
// file needs no device class but the base.
#include <cstdio>
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"
#include "lighting/LightColour.h"
#include "platform/DataPaths.h"
#include "platform/Hex.h"

namespace skarvel::cli {
namespace {

// Maps the phone byte of a status report to a word: 1, 2 and 3 have names, and every other value,
// 0 included, reads "none". StatusVerb prints it in text only when the byte is non-zero, but
// always puts it in the JSON.
const char* PhoneText(uint8_t phone) {
  switch (phone) {
    case 1:
      return "iphone";
    case 2:
      return "samsung";
    case 3:
      return "other";
    default:
      return "none";
  }
}

}  // namespace

// Checks in this order: accepted, then saved, then sent (sent is checked only when the change is
// not storeOnly), and fails at the first check that does not hold. `fields` is taken by value, so
// the kind, verb, stored and sent keys are added to this copy only. "sent" reports !storeOnly, not
// c.sent.
int ReportChange(VerbCall& call, Json::Value fields, const std::string& what, const Change& c) {
  Session& s = call.session;
  const std::string kind = call.kindWord();
  if (!c.accepted) {
    // The refusal text goes in brackets only when it is non-empty.
    return s.Fail(ExitCode::kFailed, what + ": refused by the " + kind +
                                         (c.refusal.empty() ? "" : " (" + c.refusal + ")"));
  }
  // Saving is checked before sending, so a profile write that fails is reported even if the device
  // took the value.
  if (!c.saved) return s.Fail(ExitCode::kFailed, what + ": the profile file could not be written");
  // A storeOnly change counts as done once it is saved, so a device that is not attached does not
  // fail it.
  if (!c.storeOnly && !c.sent) {
    return s.Fail(ExitCode::kFailed,
                  what + ": stored in the profile, but the " + kind + " did not take it");
  }
  fields["kind"] = kind;
  fields["verb"] = call.verb.name;
  fields["stored"] = true;
  fields["sent"] = !c.storeOnly;
  s.Print(fields, kind + ": " + what + (c.storeOnly ? " (stored)\n" : " (stored and sent)\n"));
  return ExitCode::kOk;
}

// Renames the record's fields for JSON: SelectItem becomes "mode", Light "brightness", Fx
// "direction" and MultiColor "multicolour". The three colour bytes become one ColourText string.
Json::Value LightJson(const LightInfoRecord& light) {
  Json::Value v(Json::objectValue);
  v["mode"] = light.SelectItem;
  v["brightness"] = light.Light;
  v["speed"] = light.Speed;
  v["direction"] = light.Fx;
  v["multicolour"] = light.MultiColor;
  v["colour"] = ColourText(light.Red, light.Green, light.Blue);
  return v;
}

std::string LightText(const LightInfoRecord& light) {
  std::ostringstream text;
  // The int{} wrappers make the byte fields print as numbers rather than as characters.
  text << "mode " << int{light.SelectItem} << ", brightness " << int{light.Light} << ", speed "
       << int{light.Speed} << ", direction " << int{light.Fx} << ", multicolour "
       << int{light.MultiColor} << ", colour " << ColourText(light.Red, light.Green, light.Blue);
  return text.str();
}

// Writes two hex digits after "0x", so 5 becomes "0x05".
std::string Hex2(unsigned value) {
  return "0x" + hex::Format(value, 2);
}

// Appends to the view rather than replacing it, so the text that DescribeDevice wrote stays in
// front. Each entry's index is its place in `keys`, and only the `current` assignment is shown.
void DescribeKeys(const std::vector<KeyAssignmentEntry>& keys, DeviceSettingsView& view) {
  Json::Value list(Json::arrayValue);
  std::ostringstream text;
  text << "keys (type param1 param2):\n";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const KeyAssignment& a = keys[i].current;
    Json::Value key(Json::objectValue);
    key["index"] = static_cast<int>(i);
    key["type"] = a.type;
    key["param1"] = a.param1;
    key["param2"] = a.param2;
    list.append(key);
    text << "  " << i << ": " << Hex2(a.type) << ' ' << Hex2(a.param1) << ' ' << Hex2(a.param2)
         << '\n';
  }
  view.json["keys"] = list;
  view.text += text.str();
}

const char* OnOff(bool on) {
  return on ? "on" : "off";
}

// Maps the power byte of a status report: 0, 1 and 2 have names, and any other value is "unknown".
const char* PowerText(uint8_t power) {
  switch (power) {
    case 0:
      return "powered";
    case 1:
      return "charging";
    case 2:
      return "on battery";
    default:
      return "unknown";
  }
}

// Shared applyLight part for kinds that keep their lighting in a LightBlock. A device that offers
// no block gets a default Change.
Change ApplyLightBlock(VerbCall&, CTarvelUSBDevice& device, const LightInfoRecord& record) {
  LightBlock* block = device.Offers().lightBlock;
  if (block == nullptr) return {};
  const SettingResult r = block->ApplyLightRecord(record);
  // storeOnly is false because a light change is always meant to reach the device. saved and sent
  // count only when they are exactly 1.
  Change change{r.accepted, r.saved == 1, false, r.sent == 1, {}};
  // A negative sent code becomes the refusal text; for example, -2 gives "code -2".
  if (r.sent < 0) change.refusal = "code " + std::to_string(r.sent);
  return change;
}

// A switch setting takes on or off and stores 1 or 0. Any other setting takes an integer from 0 to
// its maximum. A non-zero return is the usage exit code, which callers pass straight on. For
// example, maximum 3 with what "INDEX" gives "INDEX must be 0 to 3", and what "expected" gives
// "expected 0 to 3".
int SettingArg(VerbCall& call, const DeviceSetting& setting, const std::string& word,
               const std::string& what, int& value) {
  if (setting.type == SettingType::kSwitch) {
    bool on = false;
    if (!ArgOnOff(word, on)) return call.Usage("expected on or off, not '" + word + "'");
    value = on ? 1 : 0;
    return ExitCode::kOk;
  }
  if (!ArgInt(word, 0, setting.maximum, value)) {
    const std::string range = "0 to " + std::to_string(setting.maximum);
    return call.Usage(what == "expected" ? "expected " + range : what + " must be " + range);
  }
  return ExitCode::kOk;
}

int ChangeSetting(VerbCall& call, const DeviceSetting& setting, int value, Json::Value fields,
                  const std::string& what) {
  int code = 0;
  // A storeOnly setting can be written to a device that is known but not attached; any other
  // setting needs a live connection.
  const auto device = setting.storeOnly ? DeviceForStoring(call, code) : call.Connect(code);
  if (!device) return code;
  const auto& options = call.session.options();
  const SettingResult r =
      setting.write(device->device->Offers(), value, options.screenWidth, options.screenHeight);
  return ReportChange(call, fields, what,
                      Change{r.accepted, r.saved == 1, setting.storeOnly, r.sent == 1, {}});
}

// Prints the usage message itself and returns false, so the caller only has to return kUsage. It
// checks the argument count first, then INDEX against keyCount, then each of the three bytes
// against 0 to 255. Nothing is written to `assignment` unless all the checks pass.
bool ParseKeyAssignment(VerbCall& call, int keyCount, int& key, KeyAssignment& assignment) {
  if (call.args.size() != 4) {
    call.Usage("'key' takes INDEX TYPE PARAM1 PARAM2");
    return false;
  }
  if (!ArgInt(call.args[0], 0, keyCount - 1, key)) {
    call.Usage("INDEX must be 0 to " + std::to_string(keyCount - 1));
    return false;
  }
  const char* names[3] = {"TYPE", "PARAM1", "PARAM2"};
  int bytes[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!ArgInt(call.args[i + 1], 0, 255, bytes[i])) {
      call.Usage(std::string(names[i]) + " must be 0 to 255");
      return false;
    }
  }
  assignment = KeyAssignment{static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]),
                             static_cast<uint8_t>(bytes[2])};
  return true;
}

int ReportKeyAssignment(VerbCall& call, int key, const KeyAssignment& assignment,
                        const Change& change) {
  Json::Value v(Json::objectValue);
  v["key"] = key;
  v["type"] = assignment.type;
  v["param1"] = assignment.param1;
  v["param2"] = assignment.param2;
  // For example, key 3 with bytes 1, 4 and 0 reads "key 3 = 0x01 0x04 0x00".
  return ReportChange(call, v,
                      "key " + std::to_string(key) + " = " + Hex2(assignment.type) + ' ' +
                          Hex2(assignment.param1) + ' ' + Hex2(assignment.param2),
                      change);
}

ProfileBlockArgs BlockArgs(const Session& session) {
  // The first three values are the same on every call; only the screen size comes from the
  // options.
  return ProfileBlockArgs{0, 0, 1, session.options().screenWidth, session.options().screenHeight};
}

// Builds the kind, the connection, the profile (only when the device has a profile list) and the
// light. The kind's own describe part runs last and adds its lines and its summary to these.
DeviceSettingsView DescribeDevice(Session& session, const ConnectedDevice& device) {
  DeviceSettingsView view;
  CTarvelUSBDevice& d = *device.device;
  const std::string kind = KindWord(device.kind);
  const bool wireless = d.commandChannel().wireless();
  view.json["kind"] = kind;
  view.json["connection"] = wireless ? "wireless" : "wired";
  std::string profileText;
  if (ProfileList* profiles = session.devices().ProfilesOf(device.item)) {
    const int index = profiles->SelectedIndex();
    Json::Value p(Json::objectValue);
    p["index"] = index;
    p["uuid"] = profiles->GetCurrentUuid();
    std::string name;
    // An index outside the list, such as -1, leaves the name empty rather than reading past the
    // entries.
    if (index >= 0 && static_cast<std::size_t>(index) < profiles->Entries().size()) {
      name = profiles->Entries()[static_cast<std::size_t>(index)].name;
    }
    p["name"] = name;
    view.json["profile"] = p;
    profileText = "profile " + std::to_string(index) + " \"" + name + "\"";
  }
  const LightInfoRecord light = d.CurrentLight();
  view.json["light"] = LightJson(light);
  // With no profile list, profileText is empty, so the line ends just after the comma.
  view.text = kind + " (" + (wireless ? "wireless" : "wired") + "), " + profileText + '\n' +
              "light: " + LightText(light) + '\n';
  view.summary = kind + ": " + profileText + ", light mode " + std::to_string(light.SelectItem);
  PartsOf(device.kind).describe(d, view);
  return view;
}

int ReportProfileApply(VerbCall& call, const ProfileApplyResult& result, Json::Value fields,
                       const std::string& what) {
  Session& s = call.session;
  const std::string kind = call.kindWord();
  // This message key is reported as a macro-area overflow, with messageNumber as the number of
  // events too many. It is checked before `result`, so it wins whatever the result is.
  if (result.messageKey == "message_text_16") {
    return s.Fail(ExitCode::kFailed, what + ": the macros the keys play do not fit the " + kind +
                                         "'s macro area (" + std::to_string(result.messageNumber) +
                                         " events too many); nothing more was written");
  }
  // Only a result of exactly 1 counts as success.
  if (result.result != 1) {
    std::string message = what + ": the " + kind + " did not take everything";
    if (result.messageKey == "message_text_7") message += " (the macro area could not be written)";
    return s.Fail(ExitCode::kFailed, message);
  }
  fields["kind"] = kind;
  fields["verb"] = call.verb.name;
  fields["sent"] = true;
  s.Print(fields, kind + ": " + what + " (sent)\n");
  return ExitCode::kOk;
}

// Prefers the profile list of a device the session already knows. Otherwise it fills the
// caller-owned `standalone` list from the kind's table row and loads it from disk. The returned
// reference is valid only while `standalone` lives.
ProfileList& KindProfiles(Session& session, DeviceKind kind, ProfileList& standalone) {
  if (const auto known = session.Known(kind)) {
    if (ProfileList* list = session.devices().ProfilesOf(known->item)) return *list;
  }
  // The table is indexed by the kind's enum value, so the table rows must stay in enum order.
  const DeviceKindInfo& row = DeviceKindTable()[static_cast<std::size_t>(kind)];
  const std::string kindName(row.kindName);
  standalone.SetDeviceType(row.typeCode);
  standalone.SetPaths(UserDataFolder(kindName), FactoryDataFolder() + kindName + ".Json");
  standalone.LoadList();
  return standalone;
}

// Lets a value be stored in the profile when the device is not attached. It tries a live
// connection first, then a device the session already knows.
std::optional<ConnectedDevice> DeviceForStoring(VerbCall& call, int& code) {
  std::string error;
  if (!call.session.StartDevices(error)) {
    code = call.session.Fail(ExitCode::kFailed, error);
    return std::nullopt;
  }
  if (auto connected = call.session.TryConnect(call.kind)) return connected;
  if (auto known = call.session.Known(call.kind)) return known;
  // Reaching this call means the device is neither connected nor known. Connect then fails and
  // sets `code` with its message.
  return call.session.Connect(call.kind, code);  // says that it is not connected
}

// ---- every kind ----

int RateVerb(VerbCall& call) {
  // The rate setting is found by kind and group with an empty name. A kind that has none gets a
  // usage error.
  const DeviceSetting* setting = FindSetting(call.kind, "rate", "");
  if (setting == nullptr) return call.Usage("no report rate for this kind");
  if (call.args.size() != 1) return call.Usage("'rate' takes one INDEX");
  int index = 0;
  if (const int bad = SettingArg(call, *setting, call.args[0], "INDEX", index)) return bad;
  Json::Value v(Json::objectValue);
  v["rate"] = index;
  return ChangeSetting(call, *setting, index, v, "report rate " + std::to_string(index));
}

int ReadVerb(VerbCall& call) {
  // Every argument is checked before connecting, so a bad line never opens the device.
  if (!call.args.empty()) return call.Usage("'read' takes no arguments");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const DeviceSettingsView view = DescribeDevice(call.session, *device);
  call.session.Print(view.json, view.text);
  return ExitCode::kOk;
}

int ApplyVerb(VerbCall& call) {
  if (!call.args.empty()) return call.Usage("'apply' takes no arguments");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const auto& options = call.session.options();
  // Sends the whole current profile. The outcome goes through ReportProfileApply, the same as a
  // factory reset.
  const ProfileApplyResult result =
      device->device->ApplyWholeProfile(options.screenWidth, options.screenHeight);
  return ReportProfileApply(call, result, Json::Value(Json::objectValue), "the current profile");
}

int FactoryResetVerb(VerbCall& call) {
  if (!call.args.empty()) return call.Usage("'factory-reset' takes no arguments");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const auto& options = call.session.options();
  const ProfileApplyResult result =
      device->device->RestoreFactorySettings(options.screenWidth, options.screenHeight);
  return ReportProfileApply(call, result, Json::Value(Json::objectValue), "the factory settings");
}

int LightVerb(VerbCall& call) {
  // All arguments are parsed and range-checked before connecting. If a name is given twice, the
  // later value wins. The fields are used below by position: 0 mode, 1 brightness, 2 speed, 3
  // direction, 4 multicolour.
  if (call.args.empty()) return call.Usage("nothing to change");
  struct Field {
    const char* name;
    const char* alias;
    int maximum;
    std::optional<int> value;
  };
  Field fields[] = {{"mode", "mode", 255, {}},
                    {"brightness", "brightness", 4, {}},
                    {"speed", "speed", 4, {}},
                    {"direction", "direction", 1, {}},
                    {"multicolour", "multicolor", 1, {}}};
  std::optional<uint32_t> colour;
  for (const std::string& arg : call.args) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos) return call.Usage("'" + arg + "' is not NAME=VALUE");
    const std::string name = arg.substr(0, eq);
    const std::string value = arg.substr(eq + 1);
    if (name == "colour" || name == "color") {
      uint32_t rgb = 0;
      if (!ArgColour(value, rgb)) return call.Usage("colour must be RRGGBB, not '" + value + "'");
      colour = rgb;
      continue;
    }
    Field* field = nullptr;
    for (Field& f : fields) {
      // Each field is matched by either spelling, so "multicolor" finds multicolour.
      if (name == f.name || name == f.alias) field = &f;
    }
    if (field == nullptr) return call.Usage("unknown light setting '" + name + "'");
    int number = 0;
    if (!ArgInt(value, 0, field->maximum, number)) {
      return call.Usage(std::string(field->name) + " must be 0 to " +
                        std::to_string(field->maximum) + ", not '" + value + "'");
    }
    field->value = number;
  }
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  CTarvelUSBDevice& d = *device->device;

  // Starts from the device's current light, so any field not named keeps its value.
  LightInfoRecord record = d.CurrentLight();
  if (fields[0].value) {
    const int modes = d.LightModeCount();
    // Mode passes 0 to 255 at parse time and is then checked against the device's own mode count.
    // A count of 0 or less skips this check; for example, 5 modes allow 0 to 4.
    if (modes > 0 && *fields[0].value >= modes) {
      return call.Usage("the " + std::string(call.kindWord()) + " has modes 0 to " +
                        std::to_string(modes - 1));
    }
    record.SelectItem = static_cast<uint8_t>(*fields[0].value);
  }
  if (fields[1].value) record.Light = static_cast<uint8_t>(*fields[1].value);
  if (fields[2].value) record.Speed = static_cast<uint8_t>(*fields[2].value);
  if (fields[3].value) record.Fx = static_cast<uint8_t>(*fields[3].value);
  if (fields[4].value) record.MultiColor = static_cast<uint8_t>(*fields[4].value);
  if (colour) {
    const Rgb rgb = RgbOfColour(*colour);
    record.Red = rgb.red;
    record.Green = rgb.green;
    record.Blue = rgb.blue;
    // A colour chosen on the panel ends the colour cycle, unless the line asks for both.
    if (!fields[4].value) record.MultiColor = 0;
  }

  // The kind's part does the write. The report then reads CurrentLight again, so it shows what the
  // device holds after the change.
  const Change change = PartsOf(call.kind).applyLight(call, d, record);
  return ReportChange(
      call,
      [&] {
        Json::Value v(Json::objectValue);
        v["light"] = LightJson(d.CurrentLight());
        return v;
      }(),
      "lighting " + LightText(d.CurrentLight()), change);
}

int StatusVerb(VerbCall& call) {
  if (!call.args.empty()) return call.Usage("'status' takes no arguments");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const int result = device->device->ReadStatus();
  const auto status = call.session.LastStatus(device->item);
  // Needs both a read result of exactly 1 and a stored status for this device; either one missing
  // is a failure that shows the read code.
  if (result != 1 || !status) {
    return call.session.Fail(ExitCode::kFailed, std::string("the ") + call.kindWord() +
                                                    " did not report its status (code " +
                                                    std::to_string(result) + ")");
  }
  const auto& b = *status;
  Json::Value v(Json::objectValue);
  v["kind"] = call.kindWord();
  // The battery byte is printed as a percentage, and any non-zero link byte means wireless.
  v["battery"] = b[StatusByte::kBattery];
  v["power"] = PowerText(b[StatusByte::kPower]);
  v["link"] = b[StatusByte::kLink] != 0 ? "wireless" : "wired";
  v["phone"] = PhoneText(b[StatusByte::kPhone]);
  std::ostringstream text;
  text << call.kindWord() << ": battery " << int{b[StatusByte::kBattery]} << "%, "
       << PowerText(b[StatusByte::kPower]) << ", "
       << (b[StatusByte::kLink] != 0 ? "wireless" : "wired");
  if (b[StatusByte::kPhone] != 0) text << ", phone " << PhoneText(b[StatusByte::kPhone]);
  text << '\n';
  call.session.Print(v, text.str());
  return ExitCode::kOk;
}

// ---- mouse and keyboard ----

}  // namespace skarvel::cli

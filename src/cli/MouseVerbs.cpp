// The mouse's own verbs (sensitivity stages, buttons) and what the shared verbs need of a mouse.
// Each goes through the capability the device offers for it, as the window's panels do.
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"
#include "devices/mouse/TarvelMouseDevice.h"

namespace skarvel::cli {
namespace {

// Turns a mouse SettingResult into a Change. saved and sent count as true only when they equal
// exactly 1. storeOnly is set by the caller: true for key assignments, which are stored and not
// sent.
Change FromMouse(const SettingResult& r, bool storeOnly) {
  return Change{r.accepted, r.saved == 1, storeOnly, r.sent == 1, {}};
}

// Adds the mouse's sensitivity stages, report rate, pointer settings, on-mouse profile and stage,
// and keys to view, building the JSON and the text side by side. If any of the sensitivity,
// pointer or key table capabilities is missing, it returns without adding anything.
void DescribeMouse(CTarvelUSBDevice& device, DeviceSettingsView& view) {
  const DeviceCapabilities offers = device.Offers();
  if (offers.sensitivity == nullptr || offers.pointer == nullptr || offers.keyTable == nullptr)
    return;
  const Sensitivity& mouse = *offers.sensitivity;
  std::ostringstream text;
  Json::Value dpi(Json::objectValue);
  dpi["active"] = mouse.ActiveStage();
  Json::Value stages(Json::arrayValue);
  text << "sensitivity: active stage " << mouse.ActiveStage() << '\n';
  const auto& list = mouse.DpiStages();
  // Stops at whichever is smaller, the stage list's length or kMouseStageCount.
  for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(kMouseStageCount); ++i) {
    const DpiStage& stage = list[i];
    Json::Value s(Json::objectValue);
    s["enabled"] = stage.StageActive != 0;
    // The value is the sensitivity derived from the stage's slider position StageDPIX, and the raw
    // slider value is reported beside it.
    s["value"] = mouse.SensitivityForSlider(stage.StageDPIX);
    s["slider"] = stage.StageDPIX;
    s["colour"] = ColourText(stage.StageColorR, stage.StageColorG, stage.StageColorB);
    stages.append(s);
    text << "  stage " << i << ": " << OnOff(stage.StageActive != 0) << ", "
         << mouse.SensitivityForSlider(stage.StageDPIX) << " (slider " << stage.StageDPIX
         << "), colour " << ColourText(stage.StageColorR, stage.StageColorG, stage.StageColorB)
         << '\n';
  }
  dpi["stages"] = stages;
  view.json["dpi"] = dpi;
  const MouseSystemStages& system = offers.pointer->SystemStages();
  view.json["rate"] = system.ReportStage;
  Json::Value pointer(Json::objectValue);
  // The pointer settings come from the shared setting table, filtered to the Mouse kind and the
  // "pointer" group; PointerVerb finds its settings in that same table. Switch settings appear as
  // booleans, all others as integers.
  for (const DeviceSetting& setting : DeviceSettings()) {
    if (setting.kind != DeviceKind::Mouse || std::string_view(setting.group) != "pointer") continue;
    const int value = setting.read(offers);
    if (setting.type == SettingType::kSwitch) {
      pointer[setting.jsonKey] = value != 0;
    } else {
      pointer[setting.jsonKey] = value;
    }
  }
  view.json["pointer"] = pointer;
  // What the mouse itself last said (its block read back, or its own profile and stage buttons).
  const int profileOnMouse = device.DeviceProfileNumber();
  // This is the stage the mouse reported, which can differ from ActiveStage, the stage held in the
  // model.
  const int stageOnMouse = mouse.StageOnDevice();
  view.json["deviceProfile"] = profileOnMouse;
  view.json["deviceStage"] = stageOnMouse;
  text << "report rate: " << system.ReportStage << '\n'
       << "pointer: speed " << system.MouseSpeed << ", precision "
       << OnOff(system.PointerPrecision != 0) << ", scroll " << system.WheelScorlllinse
       << " lines, scroll by page " << OnOff(system.ScorllPage != 0) << ", double-click "
       << system.DoubleClickTime << '\n'
       << "on the mouse: profile " << profileOnMouse << ", stage " << stageOnMouse << '\n';
  view.text += text.str();
  // The key list is described by the shared DescribeKeys into the same view.
  DescribeKeys(offers.keyTable->KeyList(), view);
  // The summary is appended with a leading ", ", so it extends text already in view.summary.
  view.summary += ", stage " + std::to_string(mouse.ActiveStage()) + ", report rate " +
                  std::to_string(system.ReportStage) + ", on the mouse profile " +
                  std::to_string(profileOnMouse) + " stage " + std::to_string(stageOnMouse);
}

// The light panel's sequence: the mouse stores the record in its profile, saves it, takes it as
// its model, and sends the profile block.
Change ApplyLight(VerbCall& call, CTarvelUSBDevice& device, const LightInfoRecord& record) {
  // Same mapping as FromMouse with storeOnly false. The session's block arguments go to the shared
  // light-record apply.
  const SettingResult r = ApplyLightRecordTo(device, record, BlockArgs(call.session));
  return Change{r.accepted, r.saved == 1, false, r.sent == 1, {}};
}

// Callers test the result as "nonzero means failure" (if (const int bad = ...)), so the success
// return must stay ExitCode::kOk. Accepted stages run from 0 to kMouseStageCount - 1.
int StageArg(VerbCall& call, const std::string& word, int& stage) {
  if (!ArgInt(word, 0, kMouseStageCount - 1, stage)) {
    return call.Usage("STAGE must be 0 to " + std::to_string(kMouseStageCount - 1) + ", not '" +
                      word + "'");
  }
  return ExitCode::kOk;
}

// The mouse's stages, once connected.
Sensitivity* Stages(const ConnectedDevice& device) {
  return device.device->Offers().sensitivity;
}

}  // namespace

// Built once on first call as a function-local static, pairing the mouse's describe and
// light-apply steps for the shared verbs.
const KindParts& MouseParts() {
  static const KindParts parts{DescribeMouse, ApplyLight};
  return parts;
}

// Parses KEY (bounded by kMouseButtonCount) and its assignment, then stores the assignment through
// the key table capability of the device DeviceForStoring returns. The assignment is marked
// store-only. A refused assignment gets a stated reason only when the key is the last left button.
int MouseKeyVerb(VerbCall& call) {
  int key = 0;
  KeyAssignment assignment;
  if (!ParseKeyAssignment(call, static_cast<int>(kMouseButtonCount), key, assignment))
    return ExitCode::kUsage;
  int code = 0;
  const auto device = DeviceForStoring(call, code);
  if (!device) return code;
  KeyTable* keys = device->device->Offers().keyTable;
  // A device without a key table capability ends with a usage exit.
  if (keys == nullptr) return ExitCode::kUsage;
  Change change = FromMouse(keys->StoreKeyAssignment(key, assignment), true);
  if (!change.accepted && keys->IsLastLeftButton(key)) {
    change.refusal = "the last left button keeps its function";
  }
  return ReportKeyAssignment(call, key, assignment, change);
}

// VALUE is checked only against 0..65535 here, and the stage change decides what is accepted. The
// value reported is read back from the stage's stored slider through SensitivityForSlider, so the
// reply shows what the model holds rather than the number typed.
int DpiVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'dpi' takes STAGE VALUE");
  int stage = 0;
  int value = 0;
  if (const int bad = StageArg(call, call.args[0], stage)) return bad;
  if (!ArgInt(call.args[1], 0, 65535, value)) return call.Usage("VALUE must be 0 to 65535");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  Sensitivity* mouse = Stages(*device);
  if (mouse == nullptr) return ExitCode::kUsage;
  const auto& options = call.session.options();
  // Every stage change gets the screen size from the session options.
  const Change change = FromMouse(
      mouse->ChangeStageSensitivity(stage, value, options.screenWidth, options.screenHeight),
      false);
  int shown = value;
  // The stage is bounds-checked against the stage list before it is read back; if the list is
  // shorter, the requested value is echoed instead.
  if (static_cast<std::size_t>(stage) < mouse->DpiStages().size()) {
    shown =
        mouse->SensitivityForSlider(mouse->DpiStages()[static_cast<std::size_t>(stage)].StageDPIX);
  }
  Json::Value v(Json::objectValue);
  v["stage"] = stage;
  v["value"] = shown;
  return ReportChange(call, v, "stage " + std::to_string(stage) + " " + std::to_string(shown),
                      change);
}

int DpiEnableVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'dpi-enable' takes STAGE on|off");
  int stage = 0;
  bool on = false;
  if (const int bad = StageArg(call, call.args[0], stage)) return bad;
  if (!ArgOnOff(call.args[1], on))
    return call.Usage("expected on or off, not '" + call.args[1] + "'");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const auto& options = call.session.options();
  Change change = FromMouse(
      Stages(*device)->ChangeStageEnabled(stage, on, options.screenWidth, options.screenHeight),
      false);
  // A reason is given only when turning a stage off is refused, which this code attributes to it
  // being the last enabled stage.
  if (!change.accepted && !on) change.refusal = "the last enabled stage stays on";
  Json::Value v(Json::objectValue);
  v["stage"] = stage;
  v["enabled"] = on;
  return ReportChange(call, v, "stage " + std::to_string(stage) + " " + OnOff(on), change);
}

int DpiSelectVerb(VerbCall& call) {
  if (call.args.size() != 1) return call.Usage("'dpi-select' takes STAGE");
  int stage = 0;
  if (const int bad = StageArg(call, call.args[0], stage)) return bad;
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const auto& options = call.session.options();
  const Change change = FromMouse(
      Stages(*device)->ChangeActiveStage(stage, options.screenWidth, options.screenHeight), false);
  Json::Value v(Json::objectValue);
  v["active"] = stage;
  return ReportChange(call, v, "active stage " + std::to_string(stage), change);
}

// ArgColour parses RRGGBB into rgb, and the reply prints it back with ColourText.
int DpiColourVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'dpi-colour' takes STAGE RRGGBB");
  int stage = 0;
  uint32_t rgb = 0;
  if (const int bad = StageArg(call, call.args[0], stage)) return bad;
  if (!ArgColour(call.args[1], rgb)) return call.Usage("the colour must be RRGGBB");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const auto& options = call.session.options();
  const Change change = FromMouse(
      Stages(*device)->ChangeStageColour(stage, rgb, options.screenWidth, options.screenHeight),
      false);
  Json::Value v(Json::objectValue);
  v["stage"] = stage;
  v["colour"] = ColourText(rgb);
  return ReportChange(call, v, "stage " + std::to_string(stage) + " colour " + ColourText(rgb),
                      change);
}

// Looks the setting up by name in the mouse's "pointer" group and lets SettingArg parse the word
// by that setting's type. It then applies the value through ChangeSetting with a reply shaped like
// DescribeMouse's pointer entry: a boolean for switches, an integer otherwise.
int PointerVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'pointer' takes a setting and its value");
  const std::string& name = call.args[0];
  const std::string& word = call.args[1];
  const DeviceSetting* setting = FindSetting(DeviceKind::Mouse, "pointer", name);
  if (setting == nullptr) return call.Usage("unknown pointer setting '" + name + "'");
  int value = 0;
  if (const int bad = SettingArg(call, *setting, word, "expected", value)) return bad;
  Json::Value v(Json::objectValue);
  if (setting->type == SettingType::kSwitch) {
    v[setting->jsonKey] = value != 0;
  } else {
    v[setting->jsonKey] = value;
  }
  // For scroll-lines the reply also carries scrollPage as false.
  if (name == "scroll-lines") v["scrollPage"] = false;
  return ChangeSetting(call, *setting, value, v, "pointer " + name + " " + word);
}

}  // namespace skarvel::cli

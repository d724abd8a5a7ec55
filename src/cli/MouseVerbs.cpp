// The mouse's own verbs (sensitivity stages, report rate, pointer settings, buttons) and what the
// shared verbs need of CTarvelMouseDevice. Each goes through the operation the class offers for
// it, as the window's event routing does.
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"
#include "devices/mouse/TarvelMouseDevice.h"

namespace skarvel::cli {
namespace {

CTarvelMouseDevice& Mouse(const ConnectedDevice& device) {
  return static_cast<CTarvelMouseDevice&>(*device.device);
}

Change FromMouse(const SettingResult& r, bool storeOnly) {
  return Change{r.accepted, r.saved == 1, storeOnly, r.sent == 1, {}};
}

void DescribeMouse(CTarvelUSBDevice& device, DeviceSettingsView& view) {
  auto& mouse = static_cast<CTarvelMouseDevice&>(device);
  std::ostringstream text;
  Json::Value dpi(Json::objectValue);
  dpi["active"] = mouse.ActiveStage();
  Json::Value stages(Json::arrayValue);
  text << "sensitivity: active stage " << mouse.ActiveStage() << '\n';
  const auto& list = mouse.DpiStages();
  for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(kMouseStageCount); ++i) {
    const DpiStage& stage = list[i];
    Json::Value s(Json::objectValue);
    s["enabled"] = stage.StageActive != 0;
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
  const MouseSystemStages& system = mouse.SystemStages();
  view.json["rate"] = system.ReportStage;
  Json::Value pointer(Json::objectValue);
  pointer["speed"] = system.MouseSpeed;
  pointer["precision"] = system.PointerPrecision != 0;
  pointer["scrollLines"] = system.WheelScorlllinse;
  pointer["scrollPage"] = system.ScorllPage != 0;
  pointer["doubleClick"] = system.DoubleClickTime;
  view.json["pointer"] = pointer;
  const MouseLightCopy copy = mouse.DeviceLight();
  // What the mouse itself last said (its block read back, or its own profile and stage buttons).
  const MouseBlockImage block = mouse.BlockImage();
  view.json["deviceProfile"] = copy.profile;
  view.json["deviceStage"] = block[MouseBlockByte::kActiveStage];
  text << "report rate: " << system.ReportStage << '\n'
       << "pointer: speed " << system.MouseSpeed << ", precision "
       << OnOff(system.PointerPrecision != 0) << ", scroll " << system.WheelScorlllinse
       << " lines, scroll by page " << OnOff(system.ScorllPage != 0) << ", double-click "
       << system.DoubleClickTime << '\n'
       << "on the mouse: profile " << int{copy.profile} << ", stage "
       << int{block[MouseBlockByte::kActiveStage]} << '\n';
  view.text += text.str();
  DescribeKeys(mouse.KeyList(), view);
  view.summary += ", stage " + std::to_string(mouse.ActiveStage()) + ", report rate " +
                  std::to_string(system.ReportStage) + ", on the mouse profile " +
                  std::to_string(copy.profile) + " stage " +
                  std::to_string(block[MouseBlockByte::kActiveStage]);
}

int ModeCount(CTarvelUSBDevice& device) {
  const DeviceLightLists& lists = static_cast<CTarvelMouseDevice&>(device).LightLists();
  return static_cast<int>(lists.modes.size() + lists.presetNames.size());
}

// The light panel's sequence: the mouse stores the record in its profile, saves it, takes it as
// its model, and sends the profile block.
Change ApplyLight(VerbCall& call, CTarvelUSBDevice& device, const LightInfoRecord& record) {
  Change change;
  device.commandChannel().setLightHold(false);
  device.WakeLighting();
  device.SetLightInfo(record);
  change.accepted = true;
  change.saved = device.SaveProfile() == 1;
  device.ApplyProfileToModel();
  change.sent = change.saved && device.WriteProfileBlock(BlockArgs(call.session)) == 1;
  return change;
}

int StageArg(VerbCall& call, const std::string& word, int& stage) {
  if (!ArgInt(word, 0, kMouseStageCount - 1, stage)) {
    return call.Usage("STAGE must be 0 to " + std::to_string(kMouseStageCount - 1) + ", not '" +
                      word + "'");
  }
  return ExitCode::kOk;
}

}  // namespace

const KindParts& MouseParts() {
  static const KindParts parts{DescribeMouse, ModeCount, ApplyLight};
  return parts;
}

int MouseRateVerb(VerbCall& call) {
  int index = 0;
  if (!ParseRateIndex(call, kMouseReportRateCount, index)) return ExitCode::kUsage;
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  const auto& options = call.session.options();
  const Change change = FromMouse(
      Mouse(*device).ChangeReportRate(index, options.screenWidth, options.screenHeight), false);
  Json::Value v(Json::objectValue);
  v["rate"] = index;
  return ReportChange(call, v, "report rate " + std::to_string(index), change);
}

int MouseKeyVerb(VerbCall& call) {
  int key = 0;
  KeyAssignment assignment;
  if (!ParseKeyAssignment(call, static_cast<int>(kMouseButtonCount), key, assignment))
    return ExitCode::kUsage;
  int code = 0;
  const auto device = DeviceForStoring(call, code);
  if (!device) return code;
  CTarvelMouseDevice& mouse = Mouse(*device);
  Change change = FromMouse(mouse.StoreKeyAssignment(key, assignment), true);
  if (!change.accepted && mouse.IsLastLeftButton(key)) {
    change.refusal = "the last left button keeps its function";
  }
  return ReportKeyAssignment(call, key, assignment, change);
}

int DpiVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'dpi' takes STAGE VALUE");
  int stage = 0;
  int value = 0;
  if (const int bad = StageArg(call, call.args[0], stage)) return bad;
  if (!ArgInt(call.args[1], 0, 65535, value)) return call.Usage("VALUE must be 0 to 65535");
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  CTarvelMouseDevice* mouse = &Mouse(*device);
  const auto& options = call.session.options();
  const Change change = FromMouse(
      mouse->ChangeStageSensitivity(stage, value, options.screenWidth, options.screenHeight),
      false);
  int shown = value;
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
      Mouse(*device).ChangeStageEnabled(stage, on, options.screenWidth, options.screenHeight),
      false);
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
      Mouse(*device).ChangeActiveStage(stage, options.screenWidth, options.screenHeight), false);
  Json::Value v(Json::objectValue);
  v["active"] = stage;
  return ReportChange(call, v, "active stage " + std::to_string(stage), change);
}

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
      Mouse(*device).ChangeStageColour(stage, rgb, options.screenWidth, options.screenHeight),
      false);
  Json::Value v(Json::objectValue);
  v["stage"] = stage;
  v["colour"] = ColourText(rgb);
  return ReportChange(call, v, "stage " + std::to_string(stage) + " colour " + ColourText(rgb),
                      change);
}

int PointerVerb(VerbCall& call) {
  if (call.args.size() != 2) return call.Usage("'pointer' takes a setting and its value");
  const std::string& setting = call.args[0];
  const std::string& word = call.args[1];
  int number = 0;
  bool on = false;
  const bool isSwitch = setting == "precision" || setting == "scroll-page";
  const bool isNumber =
      setting == "speed" || setting == "scroll-lines" || setting == "double-click";
  if (!isSwitch && !isNumber) return call.Usage("unknown pointer setting '" + setting + "'");
  if (isSwitch && !ArgOnOff(word, on)) return call.Usage("expected on or off, not '" + word + "'");
  if (isNumber && !ArgInt(word, 0, 65535, number)) return call.Usage("expected 0 to 65535");
  int code = 0;
  const auto device = DeviceForStoring(call, code);
  if (!device) return code;
  CTarvelMouseDevice* mouse = &Mouse(*device);
  SettingResult result;
  Json::Value v(Json::objectValue);
  if (setting == "speed") {
    result = mouse->StoreMouseSpeed(number);
    v["speed"] = number;
  } else if (setting == "precision") {
    result = mouse->StorePointerPrecision(on);
    v["precision"] = on;
  } else if (setting == "scroll-lines") {
    // As the slider does: choosing a number of lines ends scrolling by page.
    result = mouse->StoreScrollSetting(false, number);
    v["scrollLines"] = number;
    v["scrollPage"] = false;
  } else if (setting == "scroll-page") {
    result = mouse->StoreScrollSetting(on, mouse->SystemStages().WheelScorlllinse);
    v["scrollPage"] = on;
  } else {
    result = mouse->StoreDoubleClickTime(number);
    v["doubleClick"] = number;
  }
  return ReportChange(call, v, "pointer " + setting + " " + word, FromMouse(result, true));
}

}  // namespace skarvel::cli

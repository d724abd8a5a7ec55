// The mouse's identity, its profile and model, the page refresh, notifications and the orders in
// which a whole profile or the factory settings are written.
#include "devices/mouse/TarvelMouseDevice.h"

#include <algorithm>

#include "devices/mouse/MouseControls.h"
#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"

namespace skarvel {

LightInfoRecord MouseLightCopy::Record() const {
  LightInfoRecord light;
  light.SelectItem = SelectItem;
  light.Light = Light;
  light.Speed = Speed;
  light.Fx = Fx;
  light.MultiColor = MultiColor;
  light.Red = Red;
  light.Green = Green;
  light.Blue = Blue;
  return light;
}

void MouseLightCopy::Take(const LightInfoRecord& light) {
  SelectItem = light.SelectItem;
  Light = light.Light;
  Speed = light.Speed;
  Fx = light.Fx;
  MultiColor = light.MultiColor;
  Red = light.Red;
  Green = light.Green;
  Blue = light.Blue;
}

CTarvelMouseDevice::CTarvelMouseDevice(hid::HidBackend& backend, DeviceView* view)
    : CTarvelUSBDevice(backend, view), random_(std::random_device{}()) {
  const DevicePageInfo& page = DevicePageTable()[static_cast<std::size_t>(DeviceKind::Mouse)];
  const DeviceKindInfo& kind = DeviceKindTable()[static_cast<std::size_t>(DeviceKind::Mouse)];
  SetKind(DeviceTypeCode::MouseWired);
  SetKindName(std::string(kind.kindName));
  SetLightFileBase(std::string(page.lightFileBase));
  SetKeyCount(page.keyCount);
  SetLedCount(page.ledCount);
  SetLogoLedIndex(page.logoLedIndex);
  SelectModelIndex(kind.modelIndex);
  profile_.SetDefaultPath(FactoryProfilePath());
}

CTarvelMouseDevice::~CTarvelMouseDevice() {
  StopThreads();
}

// ---- profile and model ----

std::string CTarvelMouseDevice::CurrentProfilePath() const {
  const std::string fileName = ProfileFileName() + ".Json";
  if (ProfileFileName().empty() || !IsPlainFileName(fileName)) return {};
  return UserDataFolder() + fileName;
}

bool CTarvelMouseDevice::EnsureProfileLoaded() {
  const std::string path = CurrentProfilePath();
  if (profileLoaded_ && path == loadedProfilePath_) return true;
  return LoadProfile() == 1;
}

void CTarvelMouseDevice::TakeModelFromSection() {
  keyList_ = profile_.GetKeyList();
  profile_.LoadLightConfig(profile_.GetLightConfigPath());
  ApplyProfileToModel();
  dpiStages_ = profile_.GetDpiStages();
  systemStages_ = profile_.GetMouseSystemStages();
}

int CTarvelMouseDevice::LoadProfile() {
  profile_.SetDefaultPath(FactoryProfilePath());
  const std::string path = ProfileFilePath();  // also hands the paths to the profile
  if (path.empty()) return 0;
  profile_.LoadSection(path);
  TakeModelFromSection();
  profileLoaded_ = true;
  loadedProfilePath_ = path;
  return 1;
}

int CTarvelMouseDevice::LoadFactoryProfile() {
  const std::string factory = FactoryProfilePath();
  profile_.SetDefaultPath(factory);
  // Saving an unreadable factory profile would empty the user's profile: keep it instead.
  const Json::Value document = JsonFileStore().ReadJson(factory);
  const Json::Value& section = json::Element(
      json::Member(document, "Device"), static_cast<Json::ArrayIndex>(profile_.GetSectionIndex()));
  if (!section.isObject()) return 0;
  const std::string path = ProfileFilePath();
  if (path.empty()) return 0;
  profile_.LoadSection(factory);
  TakeModelFromSection();
  profileLoaded_ = true;
  loadedProfilePath_ = path;
  SaveProfile();
  RefreshPanels();
  return 1;
}

int CTarvelMouseDevice::SaveProfile() {
  if (!profileLoaded_) return 0;
  return CTarvelUSBDevice::SaveProfile();
}

std::string CTarvelMouseDevice::ProfileName() {
  if (!profileLoaded_) return {};
  const Json::Value document = JsonFileStore().ReadJson(loadedProfilePath_);
  return json::AsString(json::Member(document, "profilename"));
}

void CTarvelMouseDevice::SelectModelIndex(int index) {
  CTarvelUSBDevice::SelectModelIndex(index);
  profile_.SetSectionIndex(0);
}

void CTarvelMouseDevice::ApplyProfileToModel() {
  const LightInfoRecord light = profile_.GetLightInfo();
  StoreCurrentLight(light);
  MouseLightCopy copy = DeviceLight();
  copy.Take(light);
  {
    std::lock_guard<std::mutex> lock(EffectLock());
    effectSteps_ = profile_.GetLedEffects();
    player_.Reset();
  }
  SetDeviceLight(copy);
  View().ShowLightRecord(light);
}

void CTarvelMouseDevice::SetDeviceLight(const MouseLightCopy& copy) {
  {
    std::lock_guard<std::mutex> lock(lightCopyMutex_);
    lightCopy_ = copy;
  }
  WakeLighting();
}

MouseLightCopy CTarvelMouseDevice::DeviceLight() const {
  std::lock_guard<std::mutex> lock(lightCopyMutex_);
  return lightCopy_;
}

MouseBlockImage CTarvelMouseDevice::BlockImage() const {
  std::lock_guard<std::mutex> lock(blockMutex_);
  return blockImage_;
}

void CTarvelMouseDevice::SetLightInfoWords(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const bool loaded = EnsureProfileLoaded();
  const LightInfoRecord record = LightInfoFromWords({a, b, c, d & 0xFFFFu});
  StoreCurrentLight(record);
  if (loaded) profile_.SetLightInfo(record);
}

void CTarvelMouseDevice::LoadLightPresets() {
  LightFilePaths paths;
  paths.defaultLight = FactoryDataFolder() + std::string(kDefaultLightFileName);
  paths.presetList = LightConfigPath();
  paths.macroList = UserDataFolder() + "macro.config";
  ReadLightLists(paths, ModelIndex(), lightLists_);
  modeCodes_.clear();
  for (const LightMode& mode : lightLists_.modes) modeCodes_.push_back(mode.value);
  View().ShowLightLists(lightLists_);
}

void CTarvelMouseDevice::EnsureModeCodes() {
  if (!modeCodes_.empty()) return;
  LightFilePaths paths;
  paths.defaultLight = FactoryDataFolder() + std::string(kDefaultLightFileName);
  ReadLightLists(paths, ModelIndex(), lightLists_);
  for (const LightMode& mode : lightLists_.modes) modeCodes_.push_back(mode.value);
}

// ---- the page ----

void CTarvelMouseDevice::BuildPage() {
  const std::vector<LedColour> white(static_cast<std::size_t>(LedCount()), kLedWhite);
  View().PaintLeds(MouseControl::kLedPrefix, white);
  ShowSettingsPage(0);
}

int CTarvelMouseDevice::ShownActiveStage() const {
  {
    std::lock_guard<std::mutex> lock(blockMutex_);
    if (blockKnown_) return blockImage_[MouseBlockByte::kActiveStage];
  }
  return profile_.GetActiveStage();
}

void CTarvelMouseDevice::RefreshPanels() {
  LoadLightPresets();
  DeviceView& view = View();
  view.RefreshKeyList(keyList_);
  view.ShowLightRecord(CurrentLight());
  for (int i = 0; i < kMouseStageCount; ++i) {
    const DpiStage stage =
        static_cast<std::size_t>(i) < dpiStages_.size() ? dpiStages_[i] : DpiStage{};
    SetStage(i, stage.StageDPIX);
    view.SetSelected(MouseControl::Indexed(MouseControl::kStageEnable, i), stage.StageActive != 0,
                     false);
    view.SetEnabled(MouseControl::Indexed(MouseControl::kStageLayout, i), stage.StageActive != 0);
    view.SetColour(MouseControl::Indexed(MouseControl::kStageColour, i),
                   MouseControl::StageArgb(stage));
  }
  UpdateStageChecks();
  MarkSelectedStage(ShownActiveStage());
  SelectReportRate(systemStages_.ReportStage);
  view.SetValue(MouseControl::kPointerSpeed, systemStages_.MouseSpeed);
  view.SetSelected(MouseControl::kPointerPrecision, systemStages_.PointerPrecision != 0, false);
  ShowScrollSetting(systemStages_.ScorllPage != 0, systemStages_.WheelScorlllinse);
  view.SetValue(MouseControl::kDoubleClick, systemStages_.DoubleClickTime);
}

void CTarvelMouseDevice::SelectKey(int key) {
  CTarvelUSBDevice::SelectKey(key);
  if (key >= 0 && static_cast<std::size_t>(key) < keyList_.size()) {
    View().ShowKeyEntry(key, keyList_[static_cast<std::size_t>(key)]);
  }
}

// ---- keys and macros ----

std::vector<int> CTarvelMouseDevice::UsedMacros() {
  return UsedMacrosOf(keyList_, kNoSlotMouse);
}

void CTarvelMouseDevice::RepairMacroKeys() {
  LoadLightPresets();
  const std::size_t macros = MacroListCount();
  bool changed = false;
  for (KeyAssignmentEntry& entry : keyList_) {
    if (IsMacroAssignment(entry.current) && entry.current.param1 >= macros) {
      entry.current = entry.defaultAssignment;
      changed = true;
    }
  }
  if (changed) View().RefreshKeyList(keyList_);
}

bool CTarvelMouseDevice::IsLastLeftButton(int key) const {
  if (key < 0 || static_cast<std::size_t>(key) >= keyList_.size()) return false;
  if (keyList_[static_cast<std::size_t>(key)].current != kMouseLeftButton) return false;
  return std::count_if(keyList_.begin(), keyList_.end(), [](const KeyAssignmentEntry& e) {
           return e.current == kMouseLeftButton;
         }) == 1;
}

int CTarvelMouseDevice::AssignKey(int key, const KeyAssignment& assignment) {
  if (key < 0 || static_cast<std::size_t>(key) >= keyList_.size()) return 0;
  if (assignment != kMouseLeftButton && IsLastLeftButton(key)) return 0;
  keyList_[static_cast<std::size_t>(key)].current = assignment;
  View().RefreshKeyList(keyList_);
  return 1;
}

SettingResult CTarvelMouseDevice::StoreKeyAssignment(int key, const KeyAssignment& assignment) {
  if (!EnsureProfileLoaded() || AssignKey(key, assignment) != 1) return {};
  profile_.SetKeyList(keyList_);
  return StoreOnly();
}

int CTarvelMouseDevice::WriteKeysAndMacros() {
  if (!EnsureProfileLoaded()) return -1;
  profile_.SetKeyList(keyList_);
  SaveProfile();
  const int macros = WriteMacros(UsedMacros());
  if (macros > 0) return macros;
  const int keys = WriteKeyTableFromProfile(0);
  return macros == 0 && keys == 1 ? 0 : -1;
}

// ---- whole profiles ----

ProfileApplyResult CTarvelMouseDevice::ApplyWholeProfile(int screenWidth, int screenHeight) {
  ProfileApplyResult outcome;
  const int block = WriteProfileBlock(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
  const int macros = WriteMacros(UsedMacros());
  if (macros > 0) {
    outcome.result = 0;
    outcome.messageKey = "message_text_16";
    outcome.messageNumber = macros;
    return outcome;
  }
  if (macros == -1) outcome.messageKey = "message_text_7";
  const int keys = WriteKeyTableFromProfile(0);
  outcome.result = block == 1 && macros == 0 && keys == 1 ? 1 : 0;
  return outcome;
}

ProfileApplyResult CTarvelMouseDevice::RestoreFactorySettings(int screenWidth, int screenHeight) {
  ProfileApplyResult outcome;
  if (LoadFactoryProfile() != 1) {
    outcome.result = 0;
    return outcome;
  }
  const int keys = WriteKeyTableFromProfile(0);
  const int block = WriteProfileBlock(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
  outcome.result = keys == 1 && block == 1 ? 1 : 0;
  return outcome;
}

// ---- notifications ----

void CTarvelMouseDevice::OnNotification(uint16_t value, NotifySource source) {
  if (!commandChannel().opened()) return;
  if (value == kNotifyResync) {
    CTarvelUSBDevice::OnNotification(value, source);
    return;
  }
  if (value == kNotifyReactive && source == NotifySource::kWired) {
    TriggerReactive();
    return;
  }
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  if (high != kNotifyProfileHigh && high != kNotifyProfileStageHigh) return;
  const uint8_t profile = static_cast<uint8_t>(value & 0x0F);
  {
    std::lock_guard<std::mutex> lock(blockMutex_);
    blockImage_[MouseBlockByte::kProfile] = profile;
    if (high == kNotifyProfileStageHigh) {
      blockImage_[MouseBlockByte::kActiveStage] = static_cast<uint8_t>((value >> 4) & 0x0F);
      blockKnown_ = true;
    }
  }
  {
    std::lock_guard<std::mutex> lock(lightCopyMutex_);
    lightCopy_.profile = profile;
  }
  View().RunOnUiThread([this] { RefreshPanels(); });
}

}  // namespace skarvel

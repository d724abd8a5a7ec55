// The mouse's identity, its profile and model, the page refresh, notifications and the orders in
// which a whole profile or the factory settings are written.
#include "devices/mouse/TarvelMouseDevice.h"

#include <algorithm>

#include "devices/mouse/MouseControls.h"

namespace skarvel {

// Copies the eight lighting fields; profile is not part of a record.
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

// Leaves profile untouched, so taking a record keeps the mouse's current profile number.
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

// The identity comes from the two tables' mouse rows; random_ is seeded once from
// std::random_device.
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
  // Threads are stopped before members are destroyed, because they call the hooks that use them.
  StopThreads();
}

// ---- profile and model ----

void CTarvelMouseDevice::TakeModelFromSection() {
  // The key list comes first, then the lighting, then the stages and system settings, each
  // replaced wholesale from the profile.
  keyList_ = profile_.GetKeyList();
  ApplyProfileToModel();
  dpiStages_ = profile_.GetDpiStages();
  systemStages_ = profile_.GetMouseSystemStages();
}

void CTarvelMouseDevice::ApplyProfileToModel() {
  const LightInfoRecord light = profile_.GetLightInfo();
  Lighting().StoreCurrentLight(light);
  // Starts from the current copy so that its profile number survives Take.
  MouseLightCopy copy = DeviceLight();
  copy.Take(light);
  {
    // The effect steps are swapped under EffectLock so the lighting thread never plays a
    // half-replaced list.
    std::lock_guard<std::mutex> lock(Lighting().EffectLock());
    player_.SetSteps(profile_.GetLedEffects());
  }
  SetDeviceLight(copy);
  View().ShowLightRecord(light);
}

void CTarvelMouseDevice::SetDeviceLight(const MouseLightCopy& copy) {
  {
    std::lock_guard<std::mutex> lock(lightCopyMutex_);
    lightCopy_ = copy;
  }
  // Woken after the lock is released, so the lighting thread can read the new copy at once.
  WakeLighting();
}

MouseLightCopy CTarvelMouseDevice::DeviceLight() const {
  std::lock_guard<std::mutex> lock(lightCopyMutex_);
  // Returned by value as a consistent snapshot for other threads.
  return lightCopy_;
}

MouseBlockImage CTarvelMouseDevice::BlockImage() const {
  std::lock_guard<std::mutex> lock(blockMutex_);
  return blockImage_;
}

int CTarvelMouseDevice::StageOnDevice() const {
  // Until a block is read or notified, this is the image's zero-initialised value.
  return BlockImage()[MouseBlockByte::kActiveStage];
}

void CTarvelMouseDevice::SetLightInfo(const LightInfoRecord& record) {
  // The current light is stored even when no profile is loaded; the profile only changes when one
  // is.
  const bool loaded = EnsureProfileLoaded();
  Lighting().StoreCurrentLight(record);
  if (loaded) profile_.SetLightInfo(record);
}

void CTarvelMouseDevice::LoadLightPresets() {
  modeCodes_ = ReadModelLightLists("macro.config", lightLists_);
  View().ShowLightLists(lightLists_);
}

void CTarvelMouseDevice::EnsureModeCodes() {
  // Fills mode codes lazily without showing anything on the page; a filled list is not read again.
  if (modeCodes_.empty()) modeCodes_ = ReadModelLightLists({}, lightLists_);
}

// ---- the page ----

void CTarvelMouseDevice::BuildPage() {
  // One white entry per LED.
  const std::vector<LedColour> white(static_cast<std::size_t>(LedCount()), kLedWhite);
  View().PaintLeds(PageControl::kLeds, white);
  ShowSettingsPage(0);
}

int CTarvelMouseDevice::ShownActiveStage() const {
  {
    std::lock_guard<std::mutex> lock(blockMutex_);
    // The block's stage is trusted only after a stage notification set blockKnown_; otherwise the
    // profile's active stage is shown.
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
    view.SetSelected(ControlRef{PageControl::kStageEnable, i}, stage.StageActive != 0, false);
    view.SetEnabled(ControlRef{PageControl::kStageRow, i}, stage.StageActive != 0);
    view.SetColour(ControlRef{PageControl::kStageColour, i}, MouseControl::StageArgb(stage));
  }
  // Run after every check is set, so the last-stage rule sees the final states.
  UpdateStageChecks();
  MarkSelectedStage(ShownActiveStage());
  SelectReportRate(systemStages_.ReportStage);
  view.SetValue(ControlRef{PageControl::kPointerSpeed}, systemStages_.MouseSpeed);
  view.SetSelected(ControlRef{PageControl::kPointerPrecision}, systemStages_.PointerPrecision != 0,
                   false);
  ShowScrollSetting(systemStages_.ScorllPage != 0, systemStages_.WheelScorlllinse);
  view.SetValue(ControlRef{PageControl::kDoubleClick}, systemStages_.DoubleClickTime);
}

void CTarvelMouseDevice::SelectKey(int key) {
  CTarvelUSBDevice::SelectKey(key);
  // Out-of-range keys get only the base's selection.
  if (key >= 0 && static_cast<std::size_t>(key) < keyList_.size()) {
    View().ShowKeyEntry(key, keyList_[static_cast<std::size_t>(key)]);
  }
}

// ---- keys and macros ----

std::vector<int> CTarvelMouseDevice::UsedMacros() {
  return Keys().UsedMacrosOf(keyList_, kNoSlotMouse);
}

void CTarvelMouseDevice::RepairMacroKeys() {
  LoadLightPresets();
  // The key panel is refreshed only when some key was restored.
  if (RestoreMissingMacroKeys(keyList_, Keys().MacroListCount())) View().RefreshKeyList(keyList_);
}

bool CTarvelMouseDevice::IsLastLeftButton(int key) const {
  if (key < 0 || static_cast<std::size_t>(key) >= keyList_.size()) return false;
  if (keyList_[static_cast<std::size_t>(key)].current != kMouseLeftButton) return false;
  // Example: keys 0 and 5 both on the left button give a count of 2, so neither is the last.
  return std::count_if(keyList_.begin(), keyList_.end(), [](const KeyAssignmentEntry& e) {
           return e.current == kMouseLeftButton;
         }) == 1;
}

int CTarvelMouseDevice::AssignKey(int key, const KeyAssignment& assignment) {
  if (key < 0 || static_cast<std::size_t>(key) >= keyList_.size()) return 0;
  // Refuses only taking the left button away from its last key; re-assigning the left button to it
  // is allowed.
  if (assignment != kMouseLeftButton && IsLastLeftButton(key)) return 0;
  keyList_[static_cast<std::size_t>(key)].current = assignment;
  View().RefreshKeyList(keyList_);
  return 1;
}

SettingResult CTarvelMouseDevice::StoreKeyAssignment(int key, const KeyAssignment& assignment) {
  // A refused or out-of-range assignment stores nothing.
  if (!EnsureProfileLoaded() || AssignKey(key, assignment) != 1) return {};
  profile_.SetKeyList(keyList_);
  return StoreOnly();
}

int CTarvelMouseDevice::WriteKeysAndMacros() {
  // -1 when no profile is loaded, the same code as a failed write.
  if (!EnsureProfileLoaded()) return -1;
  return SaveKeysAndWrite(keyList_);
}

// ---- notifications ----

void CTarvelMouseDevice::OnNotification(uint16_t value, NotifySource source) {
  // Notifications are ignored while the command channel is closed.
  if (!commandChannel().opened()) return;
  if (value == kNotifyResync) {
    CTarvelUSBDevice::OnNotification(value, source);
    return;
  }
  // The reactive effect is triggered only from the wired source.
  if (value == kNotifyReactive && source == NotifySource::kWired) {
    TriggerReactive();
    return;
  }
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  // Example: 0x1132 has high byte 0x11, so profile 2 and stage 3; a 0x10 value updates only the
  // profile and leaves blockKnown_ as it was.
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
    // Taken after blockMutex_ is released, so the two locks are never held together here.
    std::lock_guard<std::mutex> lock(lightCopyMutex_);
    lightCopy_.profile = profile;
  }
  // Runs on a listener thread, so the page refresh is handed to the UI thread.
  View().RunOnUiThread([this] { RefreshPanels(); });
}

}  // namespace skarvel

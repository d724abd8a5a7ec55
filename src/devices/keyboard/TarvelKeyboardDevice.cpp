#include "devices/keyboard/TarvelKeyboardDevice.h"

#include <algorithm>

#include "devices/catalogue/Catalogue.h"
#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"

namespace skarvel {

namespace {

constexpr std::string_view kKindName = "keyboard";
constexpr std::string_view kLightFileBase = "dulvo_light";
constexpr std::string_view kMacroListFileName = "macro.config";

// Control names of the system page and the picture.
constexpr std::string_view kKeyPrefix = "key_";
constexpr std::string_view kWinLockOption = "winlockflag_option";
constexpr std::string_view kWFlagOption = "wflag_option";
constexpr std::string_view kKey6Option = "6flag_option";
constexpr std::string_view kRepeatRateSlider = "repeat_rate_slider";
constexpr std::string_view kRepeatDelayCheck = "repeat_delay_check_";
constexpr std::string_view kRepeatDelayLabel = "repeat_delay_time_label1";
constexpr std::string_view kRepeatDelayText = "Repeat_Delay_Time";
constexpr std::string_view kRepeatInput = "repeat_input_richedit";
constexpr std::string_view kReportRateOption = "polling_rate_option_";

// Key button 110 shows which page is up.
constexpr int kPageMarkKey = 110;

std::string Indexed(std::string_view prefix, int n) {
  return std::string(prefix) + std::to_string(n);
}

// Options outside 0 to count - 1 show the first.
int ShownOption(int n, int count) {
  return n >= 0 && n < count ? n : 0;
}

}  // namespace

CTarvelKeyboardDevice::CTarvelKeyboardDevice(hid::HidBackend& backend, DeviceView* view)
    : CTarvelUSBDevice(backend, view) {
  keyLightImage_.fill(kNoLightPosition);
  keyOfSlot_.fill(-1);
  ledOfKey_.assign(kKeyboardLogicalKeys, kNoLightPosition);
  SetKind(DeviceTypeCode::KeyboardWired);
  SetKindName(std::string(kKindName));
  SetLightFileBase(std::string(kLightFileBase));
  SetKeyCount(static_cast<int32_t>(kKeyboardKeyCount));
  SetLedCount(static_cast<int32_t>(kKeyboardLedCount));
  SelectModelIndex(kLightModelKeyboard);
  profile_.SetDefaultPath(FactoryProfilePath());
}

CTarvelKeyboardDevice::~CTarvelKeyboardDevice() {
  StopThreads();
}

// ---- profile and model ----

std::string CTarvelKeyboardDevice::CurrentProfilePath() const {
  const std::string fileName = ProfileFileName() + ".Json";
  if (ProfileFileName().empty() || !IsPlainFileName(fileName)) return {};
  return UserDataFolder() + fileName;
}

bool CTarvelKeyboardDevice::EnsureProfileLoaded() {
  const std::string path = CurrentProfilePath();
  if (profileLoaded_ && path == loadedProfilePath_) return true;
  return LoadProfile() == 1;
}

void CTarvelKeyboardDevice::TakeModelFromSection() {
  keyList_ = profile_.GetKeyList();
  StoreAudioLight(profile_.GetAudioLightInfo());
  profile_.LoadLightConfig(profile_.GetLightConfigPath());
  systemStages_ = profile_.GetSystemStages();
  ApplyProfileToModel();
}

int CTarvelKeyboardDevice::LoadProfile() {
  profile_.SetDefaultPath(FactoryProfilePath());
  const std::string path = ProfileFilePath();  // also hands the paths to the profile
  if (path.empty()) return 0;
  profile_.LoadSection(path);
  profileLoaded_ = true;
  loadedProfilePath_ = path;
  TakeModelFromSection();
  return 1;
}

int CTarvelKeyboardDevice::LoadFactoryProfile() {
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
  profileLoaded_ = true;
  loadedProfilePath_ = path;
  TakeModelFromSection();
  SaveProfile();
  RefreshPanels();
  return 1;
}

int CTarvelKeyboardDevice::SaveProfile() {
  if (!profileLoaded_) return 0;
  return CTarvelUSBDevice::SaveProfile();
}

std::string CTarvelKeyboardDevice::ProfileName() {
  if (!profileLoaded_) return {};
  const Json::Value document = JsonFileStore().ReadJson(loadedProfilePath_);
  return json::AsString(json::Member(document, "profilename"));
}

void CTarvelKeyboardDevice::ApplyProfileToModel() {
  const LightInfoRecord light = profile_.GetLightInfo();
  StoreCurrentLight(light);
  {
    std::lock_guard<std::mutex> lock(EffectLock());
    effectSteps_ = profile_.GetLedEffects();
  }
  if (light.SelectItem == KeyboardEffect::kCustom) TakeCustomGroupColours(light.CustomGroup);
  SetDeviceLight(light, false);
  View().ShowLightRecord(light);
}

void CTarvelKeyboardDevice::TakeCustomGroupColours(int group) {
  const std::vector<CustomKeyColour> colours = profile_.GetCustomColours(group, LedCount());
  std::vector<LedColour> leds;
  leds.reserve(colours.size());
  for (const CustomKeyColour& c : colours) leds.push_back({c.Red, c.Green, c.Blue, c.Alpha});
  SetLedColours(leds);
  WakeLighting();
}

void CTarvelKeyboardDevice::SetDeviceLight(const LightInfoRecord& light, bool restartEffect) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(lightCopyMutex_);
    changed = deviceLight_.SelectItem != light.SelectItem;
    deviceLight_ = light;
  }
  if (changed || restartEffect) RestartEffect();
  WakeLighting();
}

void CTarvelKeyboardDevice::RestartEffect() {
  std::lock_guard<std::recursive_mutex> lock(AnimationLock());
  ResetKeyboardAnimation(animation_, Animation(), Glow(), Ring());
}

void CTarvelKeyboardDevice::LoadLightPresets() {
  LightFilePaths paths;
  paths.defaultLight = FactoryDataFolder() + std::string(kDefaultLightFileName);
  paths.presetList = LightConfigPath();
  paths.macroList = UserDataFolder() + std::string(kMacroListFileName);
  ReadLightLists(paths, ModelIndex(), lightLists_);
  modeCodes_.clear();
  for (const LightMode& mode : lightLists_.modes) modeCodes_.push_back(mode.value);
  {
    std::lock_guard<std::recursive_mutex> lock(AnimationLock());
    lightingModeCodes_ = modeCodes_;
  }
  View().ShowLightLists(lightLists_);
}

void CTarvelKeyboardDevice::SelectModelIndex(int index) {
  CTarvelUSBDevice::SelectModelIndex(index);
  profile_.SetSectionIndex(0);
}

void CTarvelKeyboardDevice::SetLightInfoWords(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const bool loaded = EnsureProfileLoaded();
  const LightInfoRecord record = LightInfoFromWords({a, b, c, d});
  StoreCurrentLight(record);
  if (loaded) profile_.SetLightInfo(record);
}

void CTarvelKeyboardDevice::SetAudioLight(uint32_t w0, uint32_t w1, uint32_t w2) {
  const bool loaded = EnsureProfileLoaded();
  CTarvelUSBDevice::SetAudioLight(w0, w1, w2);
  if (loaded) profile_.SetAudioLightInfo(AudioLight());
}

// ---- the page ----

void CTarvelKeyboardDevice::RefreshPanels() {
  LoadLightPresets();
  DeviceView& view = View();
  view.RefreshKeyList(keyList_);
  view.ShowLightRecord(CurrentLight());
  view.ShowAudioLightRecord(AudioLight());
  view.SetSelected(kWinLockOption, systemStages_.WinFlag != 0, false);
  view.SetSelected(kWFlagOption, systemStages_.WFlag != 0, false);
  view.SetSelected(kKey6Option, systemStages_.Key6Flag != 0, false);
  view.SetValue(kRepeatRateSlider, systemStages_.Repeat);
  ShowRepeatDelay(systemStages_.RepeatDelay);
  view.SetText(kRepeatDelayLabel, kRepeatDelayText, TextKind::kLanguageKey);
  view.SetText(kRepeatInput, "");
  ShowReportRate(systemStages_.PollingRate);
}

void CTarvelKeyboardDevice::ShowRepeatDelay(int n) {
  const int shown = ShownOption(n, kKeyboardRepeatDelayCount);
  for (int i = 0; i < kKeyboardRepeatDelayCount; ++i) {
    View().SetSelected(Indexed(kRepeatDelayCheck, i), i == shown, false);
  }
}

void CTarvelKeyboardDevice::ShowReportRate(int n) {
  const int shown = ShownOption(n, kKeyboardReportRateCount);
  for (int i = 0; i < kKeyboardReportRateCount; ++i) {
    View().SetSelected(Indexed(kReportRateOption, i), i == shown, false);
  }
}

void CTarvelKeyboardDevice::SwitchFunction(int type) {
  CTarvelUSBDevice::SwitchFunction(type);
  if (type == FunctionType::kLight) View().SetKeyButtonState(kPageMarkKey, 1);
  if (type == FunctionType::kKey) View().SetKeyButtonState(kPageMarkKey, 0);
  // The light page paints the keys, the others darken them.
  WakeLighting();
}

void CTarvelKeyboardDevice::SelectKey(int key) {
  CTarvelUSBDevice::SelectKey(key);
  DeviceView& view = View();
  for (int i = 0; i < KeyCount(); ++i) view.SetSelected(Indexed(kKeyPrefix, i), i == key, false);
  if (key >= 0 && static_cast<std::size_t>(key) < keyList_.size()) {
    view.ShowKeyEntry(key, keyList_[static_cast<std::size_t>(key)]);
  }
}

void CTarvelKeyboardDevice::RepairMacroKeys() {
  LoadLightPresets();
  const std::size_t macros = MacroListCount();
  bool changed = false;
  for (KeyAssignmentEntry& entry : keyList_) {
    if (IsMacroAssignment(entry.current) && entry.current.param1 >= macros) {
      entry.current = entry.defaultAssignment;
      changed = true;
    }
  }
  if (!changed) return;
  if (profileLoaded_) profile_.SetKeyList(keyList_);
  View().RefreshKeyList(keyList_);
}

// ---- device memory ----

std::size_t CTarvelKeyboardDevice::SlotCount() const {
  std::lock_guard<std::mutex> lock(layoutMutex_);
  return slotCount_;
}

std::vector<uint8_t> CTarvelKeyboardDevice::LedOfKey() const {
  std::lock_guard<std::mutex> lock(layoutMutex_);
  return ledOfKey_;
}

int CTarvelKeyboardDevice::ReadDeviceState() {
  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return 0;
  channel.BeginConfig();
  std::array<uint8_t, kDeviceInfoSize> info{};
  int result = channel.ReadDeviceInfo(info.data());
  if (result != CommandResult::Success) {
    // Without the slot count nothing else can be read sensibly.
    channel.EndConfig();
    return result;
  }
  MutableDeviceInfo() = info;
  const std::size_t slots = KeySlotCount();
  if (channel.SetTransferSize(static_cast<unsigned>(slots * kKeySlotBytes)) !=
      CommandResult::Success) {
    return 0;
  }
  std::array<uint8_t, kKeyTableImageSize> table{};
  const int tableResult = channel.ReadKeyTable(table.data());
  std::array<uint8_t, kKeyTableImageSize> lights;
  lights.fill(kNoLightPosition);
  const int lightResult = channel.ReadKeyLightMap(lights.data());
  channel.EndConfig();

  // A table that did not arrive is not taken: written back later, it would wipe the keyboard's
  // key table.
  if (tableResult == CommandResult::Success) {
    MutableKeyTableImage() = table;
    keyTableKnown_ = true;
  }
  if (lightResult == CommandResult::Success) {
    std::fill(lights.begin() + static_cast<std::ptrdiff_t>(slots), lights.end(), kNoLightPosition);
    keyLightImage_ = lights;
  }

  DiscoverKeySlots(KeyboardKeyDefaults, kNoSlotKeyboard);
  const std::vector<uint8_t>& slotOf = KeySlotMap();
  std::vector<uint8_t> ledOfKey(kKeyboardLogicalKeys, kNoLightPosition);
  std::array<int16_t, 256> keyOfSlot;
  keyOfSlot.fill(-1);
  for (std::size_t key = 0; key < kKeyboardLogicalKeys && key < slotOf.size(); ++key) {
    const uint8_t slot = slotOf[key];
    if (slot == kNoSlotKeyboard) continue;
    ledOfKey[key] = keyLightImage_[slot];
    if (keyOfSlot[slot] < 0 && key < kKeyboardKeyCount) keyOfSlot[slot] = static_cast<int16_t>(key);
  }
  {
    std::lock_guard<std::mutex> lock(layoutMutex_);
    ledOfKey_ = ledOfKey;
    slotCount_ = slots;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(AnimationLock());
    keyOfSlot_ = keyOfSlot;
  }
  if (tableResult != CommandResult::Success) return tableResult;
  return lightResult;
}

KeyboardBlock CTarvelKeyboardDevice::BlockImage() const {
  std::lock_guard<std::mutex> lock(blockMutex_);
  return blockImage_;
}

LightInfoRecord CTarvelKeyboardDevice::DeviceLight() const {
  std::lock_guard<std::mutex> lock(lightCopyMutex_);
  return deviceLight_;
}

uint8_t CTarvelKeyboardDevice::DeviceProfileNumber() const {
  std::lock_guard<std::mutex> lock(lightCopyMutex_);
  return deviceProfile_;
}

int CTarvelKeyboardDevice::ReadProfileBlock() {
  using namespace KeyboardBlockByte;
  ClearLightHold();
  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return 0;
  // A block that did not arrive must not reach the model or the profile file.
  uint8_t profile = 0;
  int result = channel.ReadConfig(&profile, 1, 0);
  if (result != CommandResult::Success) return result;
  KeyboardBlock read{};
  result = channel.ReadConfig(read.data(), static_cast<int>(read.size()),
                              static_cast<int>(profile * kStride));
  if (result != CommandResult::Success) return result;

  // The profile first: loading it later would put its lighting over the block's.
  const bool loaded = EnsureProfileLoaded();
  if (modeCodes_.empty()) LoadLightPresets();
  const KeyboardBlock block = NormaliseKeyboardBlock(read, profile, modeCodes_);
  {
    std::lock_guard<std::mutex> lock(blockMutex_);
    blockImage_ = block;
  }

  LightInfoRecord light = CurrentLight();
  // While the computer drives the lighting the block says 254: the effect shown stays.
  if (block[kEffect] != kComputerDrivenEffect) light.SelectItem = block[kEffect];
  light.Light = block[kLight];
  light.Speed = static_cast<uint8_t>(4 - block[kSpeed]);
  light.Fx = block[kFx];
  light.MultiColor = block[kMultiColor];
  light.Red = block[kRed];
  light.Green = block[kGreen];
  light.Blue = block[kBlue];
  light.ZZCCLedMode = block[kZZCCLedMode];
  light.CustomGroup = block[kCustomGroup];
  StoreCurrentLight(light);
  {
    std::lock_guard<std::mutex> lock(lightCopyMutex_);
    deviceProfile_ = profile;
  }
  const bool custom = light.SelectItem == KeyboardEffect::kCustom;
  SetDeviceLight(light, custom);
  if (custom) ReadKeyColours();

  systemStages_.WFlag = block[kWFlag];
  systemStages_.Key6Flag = block[kKey6Flag];
  systemStages_.WinFlag = block[kWinFlag];
  if (loaded) {
    profile_.SetSystemStages(systemStages_);
    profile_.SetLightInfo(light);
    SaveProfile();
  }
  return 1;
}

int CTarvelKeyboardDevice::ReadAllFromDevice() {
  const int result = ReadDeviceState();
  LoadProfile();
  ReadProfileBlock();
  RefreshPanels();
  StartLightingThread();
  return result;
}

int CTarvelKeyboardDevice::ReadConfigFromDevice() {
  if (lastNotification_.exchange(0) == kNotifyResyncWithProfile) {
    View().ReselectCurrentProfile();
    LoadProfile();
  }
  const int result = ReadProfileBlock();
  RefreshPanels();
  return result;
}

int CTarvelKeyboardDevice::WriteProfileBlock(const ProfileBlockArgs& args) {
  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return 0;
  if (modeCodes_.empty()) LoadLightPresets();
  KeyboardBlockSource source;
  source.light = CurrentLight();
  source.system = profileLoaded_ ? profile_.GetSystemStages() : systemStages_;
  source.firstValue = args.firstValue;
  const KeyboardBlock block = BuildKeyboardBlock(BlockImage(), source, modeCodes_);
  channel.BeginConfig();
  const int result =
      channel.WriteConfig(block.data(), static_cast<int>(block.size()),
                          args.profile * static_cast<int>(KeyboardBlockByte::kStride));
  channel.EndConfig();
  return result;
}

// ---- keys and macros ----

std::vector<int> CTarvelKeyboardDevice::UsedMacros() {
  return UsedMacrosOf(keyList_, kNoSlotKeyboard);
}

int CTarvelKeyboardDevice::WriteKeyTableFor(int page, const std::vector<KeyAssignmentEntry>& keys,
                                            std::vector<KeyAssignmentEntry>* restored) {
  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return 0;
  // Only a table read from this keyboard is written back: an empty image would wipe it.
  if (!keyTableKnown_) ReadDeviceState();
  if (!keyTableKnown_) return 0;
  std::array<uint8_t, kDeviceInfoSize> info{};
  if (channel.ReadDeviceInfo(info.data()) == CommandResult::Success) MutableDeviceInfo() = info;

  const KeyTableBuild build = BuildKeyTableFor(keys, kNoSlotKeyboard);
  if (restored != nullptr && !build.restoredKeys.empty()) *restored = build.keys;
  // The command sends transferSize bytes from a whole page.
  std::array<uint8_t, kKeyTableImageSize> page512{};
  std::copy(build.table.begin(), build.table.end(), page512.begin());
  if (channel.SetTransferSize(static_cast<unsigned>(build.table.size())) !=
      CommandResult::Success) {
    return 0;
  }
  channel.BeginConfig();
  const int result = channel.WriteKeyTable(page512.data(), page);
  channel.EndConfig();
  if (result != CommandResult::Success) return 0;
  std::copy(build.table.begin(), build.table.end(), MutableKeyTableImage().begin());
  return 1;
}

int CTarvelKeyboardDevice::WriteKeyTable(int page, const std::vector<KeyAssignmentEntry>& keys) {
  return WriteKeyTableFor(page, keys, nullptr);
}

int CTarvelKeyboardDevice::WriteKeyTableFromProfile(int page) {
  std::vector<KeyAssignmentEntry> restored;
  const int result = WriteKeyTableFor(page, keyList_, &restored);
  if (!restored.empty()) {
    keyList_ = restored;
    if (profileLoaded_) profile_.SetKeyList(keyList_);
    View().RefreshKeyList(keyList_);
  }
  return result;
}

int CTarvelKeyboardDevice::WriteMacros(const std::vector<int>& macros) {
  CommandChannel& channel = commandChannel();
  // Without the keyboard there is nothing to write, and no macro area to measure against.
  if (!channel.opened()) return 0;
  std::array<uint8_t, kDeviceInfoSize> info{};
  if (channel.ReadDeviceInfo(info.data()) == CommandResult::Success) MutableDeviceInfo() = info;
  const MacroAreaBuild area = BuildMacroArea(macros);
  if (!area.haveMacros) return 0;
  if (area.overflow > 0) return area.overflow;
  if (area.block.empty()) return -1;
  channel.BeginConfig();
  const int result =
      channel.WriteMacroBlock(area.block.data(), static_cast<int>(area.block.size()));
  channel.EndConfig();
  return result == CommandResult::Success ? 0 : -1;
}

ProfileApplyResult CTarvelKeyboardDevice::ApplyWholeProfile(int screenWidth, int screenHeight) {
  ProfileApplyResult outcome;
  // A model that was never loaded would write an empty profile over the keyboard's.
  if (!EnsureProfileLoaded()) {
    outcome.result = 0;
    return outcome;
  }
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

ProfileApplyResult CTarvelKeyboardDevice::RestoreFactorySettings(int screenWidth,
                                                                 int screenHeight) {
  ProfileApplyResult outcome;
  const int loaded = LoadFactoryProfile();
  const int keys = WriteKeyTableFromProfile(0);
  const int block = WriteProfileBlock(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
  outcome.result = loaded == 1 && keys == 1 && block == 1 ? 1 : 0;
  return outcome;
}

}  // namespace skarvel

/*
 * Implements the keyboard's device object. It moves profile data into the live model, shows that
 * model on the system and light pages, and exchanges key tables, light positions and the 26-byte
 * profile block with the keyboard. ReadDeviceState builds the key-to-LED and slot-to-key maps.
 * ReadProfileBlock then reads the current profile's block into the lighting, the options and the
 * profile file, and keeps a normalised copy. SendBlock writes over that kept copy, so bytes the
 * firmware owns go back unchanged. The lighting thread shares the block image, the device light
 * copy, the layout maps and the effect steps, and each is touched only under its own mutex.
 * ReadAllFromDevice fixes the order: device state, then profile, then block, then panels, then the
 * lighting thread.
 */
#include "devices/keyboard/TarvelKeyboardDevice.h"

#include <algorithm>

#include "devices/catalogue/Catalogue.h"

namespace skarvel {

namespace {

constexpr std::string_view kKindName = "keyboard";
constexpr std::string_view kLightFileBase = "dulvo_light";
constexpr std::string_view kMacroListFileName = "macro.config";

// Control names of the system page and the picture.
constexpr PageControl kKeyButton = PageControl::kKeyButton;
constexpr ControlRef kWinLockOption{PageControl::kWinLock};
constexpr ControlRef kWFlagOption{PageControl::kWFlag};
constexpr ControlRef kKey6Option{PageControl::kKey6};
constexpr ControlRef kRepeatRateSlider{PageControl::kRepeatRate};
constexpr PageControl kRepeatDelayCheck = PageControl::kRepeatDelay;
constexpr ControlRef kRepeatDelayLabel{PageControl::kRepeatDelayLabel};
// Shown as a language key (TextKind::kLanguageKey), not as literal text.
constexpr std::string_view kRepeatDelayText = "Repeat_Delay_Time";
constexpr ControlRef kRepeatInput{PageControl::kRepeatTryOut};
constexpr PageControl kReportRateOption = PageControl::kReportRate;

// Key button 110 shows which page is up.
constexpr int kPageMarkKey = 110;

// Options outside 0 to count - 1 show the first.
int ShownOption(int n, int count) {
  // With a count of 4: 2 gives 2, while 5 and -1 both give 0.
  return n >= 0 && n < count ? n : 0;
}

}  // namespace

CTarvelKeyboardDevice::CTarvelKeyboardDevice(hid::HidBackend& backend, DeviceView* view)
    : CTarvelUSBDevice(backend, view) {
  // kNoLightPosition marks "no light" until a light map is read, and a keyOfSlot_ entry of -1
  // means no key sits in that slot.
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
  // The threads are stopped here, before the members they read are destroyed.
  StopThreads();
}

// ---- profile and model ----

void CTarvelKeyboardDevice::TakeModelFromSection() {
  // The order matters: the key list, audio light and stages are taken before ApplyProfileToModel
  // reads the profile's lighting and shows it.
  keyList_ = profile_.GetKeyList();
  Lighting().StoreAudioLight(profile_.GetAudioLightInfo());
  systemStages_ = profile_.GetSystemStages();
  ApplyProfileToModel();
}

void CTarvelKeyboardDevice::ApplyProfileToModel() {
  const LightInfoRecord light = profile_.GetLightInfo();
  Lighting().StoreCurrentLight(light);
  {
    // The lighting thread reads the effect steps, so they are replaced under its effect lock.
    std::lock_guard<std::mutex> lock(Lighting().EffectLock());
    effectSteps_ = profile_.GetLedEffects();
  }
  if (light.SelectItem == KeyboardEffect::kCustom) TakeCustomGroupColours(light.CustomGroup);
  // Passing false means the animation restarts only when the effect index differs from the device
  // light copy's.
  SetDeviceLight(light, false);
  View().ShowLightRecord(light);
}

void CTarvelKeyboardDevice::TakeCustomGroupColours(int group) {
  const std::vector<CustomKeyColour> colours = profile_.GetCustomColours(group, LedCount());
  std::vector<LedColour> leds;
  leds.reserve(colours.size());
  for (const CustomKeyColour& c : colours) leds.push_back({c.Red, c.Green, c.Blue, c.Alpha});
  Lighting().SetLedColours(leds);
  WakeLighting();
}

void CTarvelKeyboardDevice::SetDeviceLight(const LightInfoRecord& light, bool restartEffect) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(lightCopyMutex_);
    // The comparison is made before the copy is overwritten. RestartEffect runs after the lock is
    // released, so lightCopyMutex_ is never held while the animation lock is taken.
    changed = deviceLight_.SelectItem != light.SelectItem;
    deviceLight_ = light;
  }
  if (changed || restartEffect) RestartEffect();
  WakeLighting();
}

void CTarvelKeyboardDevice::RestartEffect() {
  std::lock_guard<std::recursive_mutex> lock(Lighting().AnimationLock());
  ResetKeyboardAnimation(animation_, Lighting().Animation(), Lighting().Glow(), Lighting().Ring());
}

void CTarvelKeyboardDevice::LoadLightPresets() {
  modeCodes_ = ReadModelLightLists(kMacroListFileName, lightLists_);
  {
    std::lock_guard<std::recursive_mutex> lock(Lighting().AnimationLock());
    // The lighting thread keeps its own copy of the mode codes, and updates that copy only under
    // the animation lock.
    lightingModeCodes_ = modeCodes_;
  }
  View().ShowLightLists(lightLists_);
}

void CTarvelKeyboardDevice::SetLightInfo(const LightInfoRecord& record) {
  // The record always goes to the lighting. It goes into the profile only when one is loaded, so a
  // profile that was never loaded is not overwritten.
  const bool loaded = EnsureProfileLoaded();
  Lighting().StoreCurrentLight(record);
  if (loaded) profile_.SetLightInfo(record);
}

void CTarvelKeyboardDevice::SetAudioLight(const AudioLightInfoRecord& record) {
  const bool loaded = EnsureProfileLoaded();
  CTarvelUSBDevice::SetAudioLight(record);
  if (loaded) profile_.SetAudioLightInfo(AudioLight());
}

// ---- the page ----

void CTarvelKeyboardDevice::RefreshPanels() {
  // The light lists are reloaded first, so the records that follow are shown against the current
  // lists.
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
    // Exactly one delay option ends up selected; an out-of-range `n` selects option 0.
    View().SetSelected(ControlRef{kRepeatDelayCheck, i}, i == shown, false);
  }
}

void CTarvelKeyboardDevice::ShowReportRate(int n) {
  const int shown = ShownOption(n, kKeyboardReportRateCount);
  for (int i = 0; i < kKeyboardReportRateCount; ++i) {
    View().SetSelected(ControlRef{kReportRateOption, i}, i == shown, false);
  }
}

void CTarvelKeyboardDevice::SwitchFunction(int type) {
  CTarvelUSBDevice::SwitchFunction(type);
  // Page types other than light and key leave the state of key 110 as it was.
  if (type == FunctionType::kLight) View().SetKeyButtonState(kPageMarkKey, 1);
  if (type == FunctionType::kKey) View().SetKeyButtonState(kPageMarkKey, 0);
  // The light page paints the keys, the others darken them.
  WakeLighting();
}

void CTarvelKeyboardDevice::SelectKey(int key) {
  CTarvelUSBDevice::SelectKey(key);
  DeviceView& view = View();
  // Every other key button is deselected. A key of -1, or one past the key list, selects nothing
  // and shows no entry.
  for (int i = 0; i < KeyCount(); ++i) view.SetSelected(ControlRef{kKeyButton, i}, i == key, false);
  if (key >= 0 && static_cast<std::size_t>(key) < keyList_.size()) {
    view.ShowKeyEntry(key, keyList_[static_cast<std::size_t>(key)]);
  }
}

void CTarvelKeyboardDevice::RepairMacroKeys() {
  LoadLightPresets();
  // When no macro key was restored, the method returns early and neither the profile nor the view
  // is touched.
  if (!RestoreMissingMacroKeys(keyList_, Keys().MacroListCount())) return;
  if (ProfileLoaded()) profile_.SetKeyList(keyList_);
  View().RefreshKeyList(keyList_);
}

// ---- device memory ----

std::size_t CTarvelKeyboardDevice::SlotCount() const {
  // The lighting thread reads the layout, so the slot count and key-to-LED map are returned as
  // copies under layoutMutex_.
  std::lock_guard<std::mutex> lock(layoutMutex_);
  return slotCount_;
}

std::vector<uint8_t> CTarvelKeyboardDevice::LedOfKey() const {
  std::lock_guard<std::mutex> lock(layoutMutex_);
  return ledOfKey_;
}

int CTarvelKeyboardDevice::ReadDeviceState() {
  CommandChannel& channel = commandChannel();
  // Returns 0 when not connected. The Exchange session holds the channel for the whole sequence of
  // commands.
  if (!channel.opened()) return 0;
  const CommandChannel::Exchange session(channel);
  channel.BeginConfig();
  std::array<uint8_t, kDeviceInfoSize> info{};
  int result = channel.ReadDeviceInfo(info.data());
  if (result != CommandResult::Success) {
    // Without the slot count nothing else can be read sensibly.
    channel.EndConfig();
    return result;
  }
  Keys().MutableDeviceInfo() = info;
  // The slot count comes from the device information just stored; it sizes the transfer and the
  // light map below.
  const std::size_t slots = Keys().KeySlotCount();
  if (channel.SetTransferSize(static_cast<unsigned>(slots * kKeySlotBytes)) !=
      CommandResult::Success) {
    return 0;
  }
  std::array<uint8_t, kKeyTableImageSize> table{};
  const int tableResult = channel.ReadKeyTable(table.data());
  std::array<uint8_t, kKeyTableImageSize> lights;
  // The buffer is pre-filled with kNoLightPosition, but a failed read is never taken, so
  // keyLightImage_ keeps the previous map.
  lights.fill(kNoLightPosition);
  const int lightResult = channel.ReadKeyLightMap(lights.data());
  channel.EndConfig();

  // A table that did not arrive is not taken: written back later, it would wipe the keyboard's
  // key table.
  if (tableResult == CommandResult::Success) Keys().TakeKeyTableImage(table);
  if (lightResult == CommandResult::Success) {
    // Entries at or past the slot count are set to kNoLightPosition. With 120 slots, entries 120
    // to the end are cleared, so only real slots carry a position.
    std::fill(lights.begin() + static_cast<std::ptrdiff_t>(slots), lights.end(), kNoLightPosition);
    keyLightImage_ = lights;
  }

  // The maps below are built from keyLightImage_, which after a failed light read is the map from
  // the previous read.
  Keys().DiscoverKeySlots(KeyboardKeyDefaults, kNoSlotKeyboard);
  const std::vector<uint8_t>& slotOf = Keys().SlotMap();
  std::vector<uint8_t> ledOfKey(kKeyboardLogicalKeys, kNoLightPosition);
  std::array<int16_t, 256> keyOfSlot;
  keyOfSlot.fill(-1);
  for (std::size_t key = 0; key < kKeyboardLogicalKeys && key < slotOf.size(); ++key) {
    const uint8_t slot = slotOf[key];
    if (slot == kNoSlotKeyboard) continue;
    ledOfKey[key] = keyLightImage_[slot];
    // When several logical keys share a slot, the lowest key below kKeyboardKeyCount owns it. Keys
    // at or above that count still get an LED but never own a slot.
    if (keyOfSlot[slot] < 0 && key < kKeyboardKeyCount) keyOfSlot[slot] = static_cast<int16_t>(key);
  }
  {
    std::lock_guard<std::mutex> lock(layoutMutex_);
    ledOfKey_ = ledOfKey;
    slotCount_ = slots;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(Lighting().AnimationLock());
    keyOfSlot_ = keyOfSlot;
  }
  // A failed key table is reported ahead of a failed light map; when both succeed, the light map's
  // result is returned.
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

int CTarvelKeyboardDevice::DeviceProfileNumber() const {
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
  // Byte 0 of configuration memory holds the current profile number. Its block starts at profile ×
  // 25, so profile 2 reads bytes 50 to 75.
  int result = channel.ReadConfig(&profile, 1, 0);
  if (result != CommandResult::Success) return result;
  KeyboardBlock read{};
  result = channel.ReadConfig(read.data(), static_cast<int>(read.size()),
                              static_cast<int>(profile * kStride));
  if (result != CommandResult::Success) return result;

  // The profile first: loading it later would put its lighting over the block's.
  const bool loaded = EnsureProfileLoaded();
  // NormaliseKeyboardBlock needs the mode codes to turn the effect code back into an index, so
  // they are loaded if missing.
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
  // The block stores 4 - Speed, so a stored 1 becomes speed 3.
  light.Speed = static_cast<uint8_t>(4 - block[kSpeed]);
  light.Fx = block[kFx];
  light.MultiColor = block[kMultiColor];
  light.Red = block[kRed];
  light.Green = block[kGreen];
  light.Blue = block[kBlue];
  light.ZZCCLedMode = block[kZZCCLedMode];
  light.CustomGroup = block[kCustomGroup];
  Lighting().StoreCurrentLight(light);
  {
    std::lock_guard<std::mutex> lock(lightCopyMutex_);
    deviceProfile_ = profile;
  }
  const bool custom = light.SelectItem == KeyboardEffect::kCustom;
  // A custom effect forces an animation restart and then a read of the keyboard's per-key colours.
  SetDeviceLight(light, custom);
  if (custom) ReadKeyColours();

  // Only these three flags come back from the block. PollingRate and the repeat settings in
  // systemStages_ keep their model values.
  systemStages_.WFlag = block[kWFlag];
  systemStages_.Key6Flag = block[kKey6Flag];
  systemStages_.WinFlag = block[kWinFlag];
  if (loaded) {
    profile_.SetSystemStages(systemStages_);
    profile_.SetLightInfo(light);
    SaveProfile();
  }
  // Returns 1 once the block is taken, whether or not the profile was loaded or saved.
  return 1;
}

int CTarvelKeyboardDevice::ReadAllFromDevice() {
  // The profile is loaded before the block, so the block's lighting overrides the profile's. Only
  // ReadDeviceState's result is returned.
  const int result = ReadDeviceState();
  LoadProfile();
  ReadProfileBlock();
  RefreshPanels();
  StartLightingThread();
  return result;
}

int CTarvelKeyboardDevice::ReadConfigFromDevice() {
  // exchange(0) reads and clears the notification in one step, so a single 0x0402 causes exactly
  // one resync.
  if (lastNotification_.exchange(0) == kNotifyResyncWithProfile) {
    View().ReselectCurrentProfile();
    LoadProfile();
  }
  const int result = ReadProfileBlock();
  RefreshPanels();
  return result;
}

int CTarvelKeyboardDevice::WriteProfileBlock(const ProfileBlockArgs& args) {
  return SendBlock(CurrentLight(), args);
}

int CTarvelKeyboardDevice::SendLightRecord(const LightInfoRecord& record,
                                           const ProfileBlockArgs& args) {
  return SendBlock(record, args);
}

void CTarvelKeyboardDevice::OnDirectBegin(const ProfileBlockArgs& args) {
  // The block is sent with effect byte 254 so the keyboard shows the streamed frames; the send's
  // result is discarded.
  SendBlock(CurrentLight(), args, kComputerDrivenEffect);
}

int CTarvelKeyboardDevice::SendBlock(const LightInfoRecord& light, const ProfileBlockArgs& args,
                                     std::optional<uint8_t> effect) {
  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return 0;
  if (modeCodes_.empty()) LoadLightPresets();
  KeyboardBlockSource source;
  source.light = light;
  // The profile's stages are used when a profile is loaded; otherwise the model's are.
  source.system = ProfileLoaded() ? profile_.GetSystemStages() : systemStages_;
  source.firstValue = args.firstValue;
  // The block is built over the last block image, so the firmware's pass-through bytes go back as
  // they were read. Before any read, the image is all zeros.
  KeyboardBlock block = BuildKeyboardBlock(BlockImage(), source, modeCodes_);
  if (effect) block[KeyboardBlockByte::kEffect] = *effect;
  const CommandChannel::Exchange session(channel);
  channel.BeginConfig();
  const int result =
      channel.WriteConfig(block.data(), static_cast<int>(block.size()),
                          args.profile * static_cast<int>(KeyboardBlockByte::kStride));
  channel.EndConfig();
  return result;
}

// ---- keys and macros ----

std::vector<int> CTarvelKeyboardDevice::UsedMacros() {
  return Keys().UsedMacrosOf(keyList_, kNoSlotKeyboard);
}

int CTarvelKeyboardDevice::WriteKeyTable(int page, const std::vector<KeyAssignmentEntry>& keys) {
  return Keys().WriteKeyTable(page, keys, kNoSlotKeyboard, LinkCheck::kOpened, nullptr);
}

int CTarvelKeyboardDevice::WriteKeyTableFromProfile(int page) {
  std::vector<KeyAssignmentEntry> restored;
  const int result =
      Keys().WriteKeyTable(page, keyList_, kNoSlotKeyboard, LinkCheck::kOpened, &restored);
  // A non-empty `restored` list means keys that played a missing macro were reset. The model, the
  // profile and the key panel then all take that list.
  if (!restored.empty()) {
    keyList_ = restored;
    if (ProfileLoaded()) profile_.SetKeyList(keyList_);
    View().RefreshKeyList(keyList_);
  }
  return result;
}

int CTarvelKeyboardDevice::WriteMacros(const std::vector<int>& macros) {
  return Keys().WriteMacroArea(macros, LinkCheck::kOpened);
}

}  // namespace skarvel

#include "devices/TarvelUSBDevice.h"

#include <algorithm>

#include "devices/EventBlock.h"
#include "macros/MacroLibrary.h"
#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "platform/MessageSink.h"
#include "profiles/BasicProfiledata.h"
#include "profiles/JsonFileStore.h"

namespace skarvel {

namespace {

constexpr ControlRef kOuterTabs{PageControl::kFunctionTabs};
constexpr ControlRef kInnerTabs{PageControl::kKeyFunctionTabs};

// How long an idle thread sleeps before it looks again at a flag nobody wakes it for (the
// channel's `opened`, the light-hold flag set by the lighting synchronisation).
constexpr std::chrono::milliseconds kIdlePoll{100};
// A listener whose read failed (interface pulled or closed under it) waits this long before it
// reads again, so that a dead interface costs nothing.
constexpr std::chrono::milliseconds kListenerRetry{100};

// The mouse and the keyboard keep key tables, reach the window through a receiver that may lose
// the device, and are re-read at once; the keyboard's lighting also restarts on its own command.
constexpr KindTraits kKeyboardTraits{
    true, true, true, true, 50, "MS 设备同步线程设定退出", "KB灯光线程设定退出"};
constexpr KindTraits kMouseTraits{
    true, true, false, true, 50, "MS 设备同步线程设定退出", "MS灯光线程设定退出"};
constexpr KindTraits kOtherTraits{};

}  // namespace

// ---- construction ----

struct CTarvelUSBDevice::NotifyPort {
  explicit NotifyPort(hid::HidBackend& backend, NotifySource source)
      : channel(backend), source(source) {}
  HidChannel channel;
  const NotifySource source;
  std::mutex lock;  // opening and closing
  std::atomic<bool> open{false};
  WorkerThread listener;
};

CTarvelUSBDevice::CTarvelUSBDevice(hid::HidBackend& backend, DeviceView* view)
    : backend_(backend),
      commandChannel_(backend),
      view_(view != nullptr ? view : &nullView_),
      clock_(std::make_shared<SteadyLightingClock>()) {
  ports_[0] = std::make_unique<NotifyPort>(backend_, NotifySource::kWired);
  ports_[1] = std::make_unique<NotifyPort>(backend_, NotifySource::kReceiver);
}

CTarvelUSBDevice::~CTarvelUSBDevice() {
  StopThreads();
}

// ---- identity ----

const KindTraits& TraitsOfKind(int32_t typeCode) {
  switch (typeCode) {
    case DeviceTypeCode::KeyboardWired:
      return kKeyboardTraits;
    case DeviceTypeCode::MouseWired:
      return kMouseTraits;
    default:
      return kOtherTraits;
  }
}

void CTarvelUSBDevice::SetKind(int32_t kind, int32_t subKind) {
  kind_.store(kind);
  traits_.store(&TraitsOfKind(kind));
  subKind_ = subKind;
}

void CTarvelUSBDevice::SetLedCount(int32_t count) {
  const std::size_t n = count < 0 ? 0 : static_cast<std::size_t>(count);
  {
    std::lock_guard<std::mutex> lock(ledMutex_);
    ledColours_.assign(n, LedColour{});
  }
  std::lock_guard<std::mutex> lock(customEffectLock_);
  customColours_.assign(n, CustomLedRecord{});
}

int32_t CTarvelUSBDevice::LedCount() const {
  std::lock_guard<std::mutex> lock(ledMutex_);
  return static_cast<int32_t>(ledColours_.size());
}

void CTarvelUSBDevice::SetHasPowerIndicator(int32_t has) {
  hasPowerIndicator_.store(has);
  View().SetHasPowerIndicator(has);
}

void CTarvelUSBDevice::SetView(DeviceView* view) {
  view_.store(view != nullptr ? view : &nullView_);
}

void CTarvelUSBDevice::SetLightEnabled(int32_t on) {
  lightEnabled_.store(on);
  if (on != 0 && traits_.load()->restoresLightOnEnable) commandChannel_.RestoreLight();
  WakeLighting();
}

LightInfoRecord CTarvelUSBDevice::CurrentLight() const {
  std::lock_guard<std::mutex> lock(lightMutex_);
  return currentLight_;
}

AudioLightInfoRecord CTarvelUSBDevice::AudioLight() const {
  std::lock_guard<std::mutex> lock(lightMutex_);
  return audioLight_;
}

void CTarvelUSBDevice::StoreCurrentLight(const LightInfoRecord& light) {
  {
    std::lock_guard<std::mutex> lock(lightMutex_);
    currentLight_ = light;
  }
  WakeLighting();
}

void CTarvelUSBDevice::StoreAudioLight(const AudioLightInfoRecord& record) {
  std::lock_guard<std::mutex> lock(lightMutex_);
  audioLight_ = record;
}

std::vector<LedColour> CTarvelUSBDevice::LedColours() const {
  std::lock_guard<std::mutex> lock(ledMutex_);
  return ledColours_;
}

// ---- virtual operations ----

void CTarvelUSBDevice::BindDeviceControls() {
  const std::vector<LedColour> white(static_cast<std::size_t>(LedCount()), kLedWhite);
  View().PaintLeds(PageControl::kLeds, white);
}

void CTarvelUSBDevice::StepSpectrumBreath(const LightInfoRecord& light) {
  FillLeds(SpectrumBreathColour(light, animation_));
}

void CTarvelUSBDevice::StepCycleBreath(const LightInfoRecord& light) {
  FillLeds(CycleBreathColour(light, animation_));
}

void CTarvelUSBDevice::StepStatic(const LightInfoRecord& light) {
  FillLeds(StaticColour(light));
}

void CTarvelUSBDevice::StepSpectrum(const LightInfoRecord& light) {
  FillLeds(SpectrumColour(light, animation_));
}

void CTarvelUSBDevice::StepBlink(const LightInfoRecord& light) {
  FillLeds(BlinkColour(light, animation_, LightingNow()));
}

void CTarvelUSBDevice::StepCycleBlink(const LightInfoRecord& light) {
  FillLeds(CycleBlinkColour(light, animation_, LightingNow()));
}

void CTarvelUSBDevice::StepOff(const LightInfoRecord&) {
  FillLeds(kLedOff);
}

void CTarvelUSBDevice::ShowLights() {
  if (lightEnabled_.load() == 0) return;
  View().PaintLeds(PageControl::kLeds, LedColours());
}

void CTarvelUSBDevice::SetLedColour(int index, const LedColour& value) {
  std::lock_guard<std::mutex> lock(ledMutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= ledColours_.size()) return;
  ledColours_[static_cast<std::size_t>(index)] = value;
}

LedColour CTarvelUSBDevice::GetLedColour(int index) const {
  std::lock_guard<std::mutex> lock(ledMutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= ledColours_.size()) return LedColour{};
  return ledColours_[static_cast<std::size_t>(index)];
}

int CTarvelUSBDevice::ReadStatus() {
  if (!statusReading_.load() || !commandChannel_.opened()) return 0;
  if (StatusReadChecksLink() && !commandChannel_.QueryLink()) return 0;
  std::array<uint8_t, kStatusSize> status{};
  const int result = commandChannel_.ReadStatus(status.data(), kStatusSize, 0);
  if (result != CommandResult::Success) return result;
  // The link byte is what this side knows, not what the device reports.
  status[StatusByte::kLink] = commandChannel_.wireless() ? 1 : 0;
  View().ShowPowerStatus(status);
  SendToWindow(Msg::DeviceStatus, status[StatusByte::kReport], 0);
  return result;
}

bool CTarvelUSBDevice::IsLinkUp() {
  return commandChannel_.opened() && commandChannel_.wireless() && commandChannel_.QueryLink();
}

int CTarvelUSBDevice::WriteKeyTable(int, const std::vector<KeyAssignmentEntry>&) {
  return 0;
}

int CTarvelUSBDevice::WriteKeyTableFromProfile(int) {
  return 0;
}

int CTarvelUSBDevice::WriteMacros(const std::vector<int>&) {
  return 0;
}

int CTarvelUSBDevice::WriteProfileBlock(const ProfileBlockArgs&) {
  return 0;
}

void CTarvelUSBDevice::SetKeySlotMap(const std::vector<uint8_t>& map) {
  keySlotOfButton_ = map;
}

uint8_t CTarvelUSBDevice::GlowStep(int key, int variant) {
  std::lock_guard<std::recursive_mutex> lock(animationMutex_);
  if (key < 0 || static_cast<std::size_t>(key) >= glow_.size()) return 0;
  uint8_t& g = glow_[static_cast<std::size_t>(key)];
  g = GlowDecay(g, variant);
  return g;
}

void CTarvelUSBDevice::GlowFromRing() {
  std::lock_guard<std::recursive_mutex> lock(animationMutex_);
  GlowFromRingEntries(glow_, ring_);
}

void CTarvelUSBDevice::RotateRing(int direction) {
  std::lock_guard<std::recursive_mutex> lock(animationMutex_);
  RotateRingEntries(ring_, direction);
}

void CTarvelUSBDevice::ClearGlow() {
  std::lock_guard<std::recursive_mutex> lock(animationMutex_);
  glow_.fill(0);
  ring_.fill(0);
}

void CTarvelUSBDevice::SwitchFunction(int type) {
  currentFunction_.store(type);
  DeviceView& view = View();
  if (!view.HasControl(kOuterTabs) || !view.HasControl(kInnerTabs)) return;
  constexpr int kUnchanged = -1;
  int outer = 0;
  int inner = 0;
  switch (type) {
    case FunctionType::kKey:
    case FunctionType::kVoice:
      outer = 0;
      inner = 1;
      break;
    case FunctionType::kMacro:
    case FunctionType::kVirtual71:
      outer = 1;
      inner = kUnchanged;
      break;
    case FunctionType::kSystem:
      if (traits_.load()->systemPageOfItsOwn) {
        outer = 3;
        inner = kUnchanged;
      } else {
        outer = 0;
        inner = 2;
      }
      break;
    case FunctionType::kMagic:
      outer = 0;
      inner = 2;
      break;
    case FunctionType::kCursor:
      outer = 2;
      inner = kUnchanged;
      break;
    default:
      break;
  }
  view.SelectTab(kOuterTabs, outer);
  if (inner != kUnchanged) view.SelectTab(kInnerTabs, inner);
}

std::string CTarvelUSBDevice::ProfileFilePath() {
  CBasicProfiledata* profile = ProfileData();
  // The data folder may have moved since the profile was made: the factory path follows it.
  if (profile != nullptr) profile->SetDefaultPath(FactoryProfilePath());
  const std::string path = CurrentProfilePath();
  if (path.empty()) return {};
  if (profile != nullptr) {
    profile->SetProfilePath(path);
    profile->SetLightConfigPath(LightConfigPath());
  }
  return path;
}

std::string CTarvelUSBDevice::ProfileName() {
  if (!profileLoaded_) return {};
  const Json::Value document = JsonFileStore().ReadJson(loadedProfilePath_);
  return json::AsString(json::Member(document, "profilename"));
}

int CTarvelUSBDevice::SaveProfile() {
  CBasicProfiledata* profile = ProfileData();
  if (!profileLoaded_ || profile == nullptr) return 0;
  return profile->Save() == 0 ? 1 : 0;
}

int CTarvelUSBDevice::LoadProfile() {
  CBasicProfiledata* profile = ProfileData();
  if (profile == nullptr) return 0;
  const std::string path = ProfileFilePath();  // also hands the paths to the profile
  if (path.empty()) return 0;
  profile->LoadSection(path);
  profile->LoadLightConfig(profile->GetLightConfigPath());
  NoteProfileLoaded(path);
  TakeModelFromSection();
  return 1;
}

int CTarvelUSBDevice::LoadFactoryProfile() {
  CBasicProfiledata* profile = ProfileData();
  if (profile == nullptr) return 0;
  const std::string factory = FactoryProfilePath();
  const int32_t section = profile->GetSectionIndex();
  if (factory.empty() || section < 0) return 0;
  // Checked before anything is loaded: a factory file without the section would leave the model
  // empty, and saving it would empty the user's profile.
  const Json::Value document = JsonFileStore().ReadJson(factory);
  if (!json::Element(json::Member(document, "Device"), static_cast<Json::ArrayIndex>(section))
           .isObject()) {
    return 0;
  }
  const std::string path = ProfileFilePath();
  if (path.empty()) return 0;
  profile->LoadSection(factory);
  profile->LoadLightConfig(profile->GetLightConfigPath());
  NoteProfileLoaded(path);
  TakeModelFromSection();
  SaveProfile();
  RefreshPanels();
  return 1;
}

void CTarvelUSBDevice::SelectModelIndex(int index) {
  modelIndex_.store(index);
  if (CBasicProfiledata* profile = ProfileData()) profile->SetSectionIndex(0);
}

void CTarvelUSBDevice::SetLightInfo(const LightInfoRecord& record) {
  StoreCurrentLight(record);
}

void CTarvelUSBDevice::SetAudioLight(const AudioLightInfoRecord& record) {
  StoreAudioLight(record);
  View().ShowAudioLightRecord(record);
}

AudioLightInfoRecord CTarvelUSBDevice::GetAudioLight(int) {
  const AudioLightInfoRecord record = View().AudioLightRecord();
  StoreAudioLight(record);
  return record;
}

ProfileApplyResult CTarvelUSBDevice::ApplyWholeProfile(int screenWidth, int screenHeight) {
  ProfileApplyResult outcome;
  // A model that was never loaded would write an empty profile (and an empty macro area) over
  // the device's.
  if (ProfileData() != nullptr && !EnsureProfileLoaded()) {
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
  outcome.result = block == 1 && macros == 0 && (keys == 1 || !HasKeyTable()) ? 1 : 0;
  return outcome;
}

ProfileApplyResult CTarvelUSBDevice::RestoreFactorySettings(int screenWidth, int screenHeight) {
  ProfileApplyResult outcome;
  // Without the factory profile the model is still the user's: nothing is restored.
  if (LoadFactoryProfile() != 1) {
    outcome.result = 0;
    return outcome;
  }
  const int keys = WriteKeyTableFromProfile(0);
  const int block = WriteProfileBlock(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
  outcome.result = (keys == 1 || !HasKeyTable()) && block == 1 ? 1 : 0;
  return outcome;
}

// ---- hooks ----

void CTarvelUSBDevice::LightingStep() {
  StepOff(CurrentLight());
}

void CTarvelUSBDevice::OnNotification(uint16_t value, NotifySource) {
  if (value != kNotifyResync) return;
  DiagLine("接收到自动添加设备的同步信息要求");
  View().StartItemTimer(ItemTimer::kResync, ResyncDelayMs());
}

bool CTarvelUSBDevice::StatusReadChecksLink() const {
  return traits_.load()->statusChecksLink;
}

bool CTarvelUSBDevice::HasKeyTable() const {
  return traits_.load()->keepsKeyTable;
}

int CTarvelUSBDevice::ResyncDelayMs() const {
  return traits_.load()->resyncDelayMs;
}

// ---- helpers ----

std::string CTarvelUSBDevice::UserDataFolder() const {
  return skarvel::UserDataFolder(kindName_);
}

std::string CTarvelUSBDevice::FactoryProfilePath() const {
  const std::string fileName = kindName_ + ".Json";
  if (kindName_.empty() || !IsPlainFileName(fileName)) return {};
  return FactoryDataFolder() + fileName;
}

std::string CTarvelUSBDevice::LightConfigPath() const {
  const std::string fileName = lightFileBase_ + ".config";
  if (lightFileBase_.empty() || !IsPlainFileName(fileName)) return {};
  return UserDataFolder() + fileName;
}

std::vector<int32_t> CTarvelUSBDevice::ReadModelLightLists(std::string_view macroListFile,
                                                           DeviceLightLists& lists) const {
  LightFilePaths paths;
  paths.defaultLight = FactoryDataFolder() + std::string(kDefaultLightFileName);
  if (!macroListFile.empty()) {
    paths.presetList = LightConfigPath();
    paths.macroList = UserDataFolder() + std::string(macroListFile);
  }
  ReadLightLists(paths, ModelIndex(), lists);
  std::vector<int32_t> codes;
  codes.reserve(lists.modes.size());
  for (const LightMode& mode : lists.modes) codes.push_back(mode.value);
  return codes;
}

std::string CTarvelUSBDevice::CurrentProfilePath() const {
  const std::string fileName = profileFileName_ + ".Json";
  if (profileFileName_.empty() || !IsPlainFileName(fileName)) return {};
  return UserDataFolder() + fileName;
}

bool CTarvelUSBDevice::EnsureProfileLoaded() {
  if (profileLoaded_ && CurrentProfilePath() == loadedProfilePath_) return true;
  return LoadProfile() == 1;
}

void CTarvelUSBDevice::NoteProfileLoaded(const std::string& path) {
  profileLoaded_ = true;
  loadedProfilePath_ = path;
}

SettingResult CTarvelUSBDevice::StoreOnly() {
  SettingResult result;
  result.accepted = true;
  result.saved = SaveProfile();
  return result;
}

SettingResult CTarvelUSBDevice::StoreAndSend(const ProfileBlockArgs& args) {
  SettingResult result = StoreOnly();
  result.sent = WriteProfileBlock(args);
  return result;
}

int CTarvelUSBDevice::SaveKeysAndWrite(const std::vector<KeyAssignmentEntry>& keys) {
  if (CBasicProfiledata* profile = ProfileData()) profile->SetKeyList(keys);
  SaveProfile();
  const int macros = WriteMacros(UsedMacros());
  if (macros > 0) return macros;
  const int written = WriteKeyTableFromProfile(0);
  return macros == 0 && written == 1 ? 0 : -1;
}

bool CTarvelUSBDevice::LinkUsable() {
  if (!commandChannel_.opened()) return false;
  return !commandChannel_.wireless() || commandChannel_.QueryLink();
}

void CTarvelUSBDevice::ClearLightHold() {
  commandChannel_.setLightHold(false);
  WakeLighting();
}

std::size_t CTarvelUSBDevice::KeySlotCount() const {
  return UsableSlotCount(deviceInfo_[DeviceInfoByte::kKeySlots], kKeyTableImageSize);
}

std::size_t CTarvelUSBDevice::MacroAreaCapacity() const {
  return std::size_t{deviceInfo_[DeviceInfoByte::kMacroUnits]} * DeviceInfoByte::kMacroUnitSize;
}

uint16_t CTarvelUSBDevice::DeviceInfo16(std::size_t offset) const {
  if (offset + 1 >= deviceInfo_.size()) return 0;
  return static_cast<uint16_t>(deviceInfo_[offset] | (deviceInfo_[offset + 1] << 8));
}

void CTarvelUSBDevice::TakeKeyTableImage(const std::array<uint8_t, kKeyTableImageSize>& table) {
  keyTableImage_ = table;
  keyTableKnown_ = true;
}

void CTarvelUSBDevice::DiscoverKeySlots(std::span<const KeyAssignment> defaults, uint8_t noSlot) {
  keySlotOfButton_ = skarvel::DiscoverKeySlots(keyTableImage_, KeySlotCount(), defaults, noSlot);
}

std::size_t CTarvelUSBDevice::MacroListCount() const {
  MacroLibrary library;
  library.SetFolder(UserDataFolder());
  library.LoadList();
  return library.size();
}

std::vector<int> CTarvelUSBDevice::UsedMacrosOf(const std::vector<KeyAssignmentEntry>& keys,
                                                uint8_t noSlot) {
  return CollectUsedMacros(keys, keySlotOfButton_, noSlot, MacroListCount());
}

KeyTableBuild CTarvelUSBDevice::BuildKeyTableFor(const std::vector<KeyAssignmentEntry>& keys,
                                                 uint8_t noSlot) {
  return BuildKeyTable(keyTableImage_, KeySlotCount(), keySlotOfButton_, noSlot, keys,
                       MacroListCount());
}

std::vector<MacroEvent> CTarvelUSBDevice::ReadEventFile(const std::string& path) {
  std::vector<MacroEvent> events;
  if (path.empty()) return events;
  const Json::Value document = JsonFileStore().ReadJson(path);
  const Json::Value& list = json::Member(document, "Events");
  const Json::ArrayIndex count = json::Size(list);
  events.reserve(count);
  for (Json::ArrayIndex i = 0; i < count; ++i) events.push_back(EventFromJson(list[i]));
  return events;
}

MacroAreaBuild CTarvelUSBDevice::BuildMacroArea(const std::vector<int>& macros) const {
  MacroAreaBuild build;
  MacroLibrary library;
  library.SetFolder(UserDataFolder());
  library.LoadList();
  if (library.size() == 0) return build;
  build.haveMacros = true;

  std::vector<std::vector<MacroEvent>> entries;
  entries.reserve(macros.size());
  for (int index : macros) entries.push_back(ReadEventFile(library.EventFilePath(index)));
  build.totalLength = EventBlockLength(entries);
  build.overflow = MacroOverflow(build.totalLength, MacroAreaCapacity());
  if (build.overflow == 0) build.block = BuildEventBlock(entries);
  return build;
}

int CTarvelUSBDevice::WriteKeyTableOf(int page, const std::vector<KeyAssignmentEntry>& keys,
                                      uint8_t noSlot, LinkCheck check,
                                      std::vector<KeyAssignmentEntry>* restored) {
  const auto usable = [&] {
    return check == LinkCheck::kLink ? LinkUsable() : commandChannel_.opened();
  };
  if (!usable()) return 0;
  // The table is written over the one last read, slot for slot.
  if (!keyTableKnown_) ReadDeviceState();
  if (!keyTableKnown_) return 0;
  std::array<uint8_t, kDeviceInfoSize> info{};
  if (commandChannel_.ReadDeviceInfo(info.data()) == CommandResult::Success) {
    deviceInfo_ = info;
  } else if (check == LinkCheck::kLink) {
    return 0;
  }

  const KeyTableBuild build = BuildKeyTableFor(keys, noSlot);
  if (restored != nullptr && !build.restoredKeys.empty()) *restored = build.keys;
  // The command sends the channel's transfer size from a whole page.
  std::array<uint8_t, kKeyTableImageSize> table{};
  std::copy(build.table.begin(), build.table.end(), table.begin());
  if (commandChannel_.SetTransferSize(static_cast<unsigned>(build.table.size())) !=
      CommandResult::Success) {
    return 0;
  }
  if (!usable()) return 0;
  commandChannel_.BeginConfig();
  const int written = commandChannel_.WriteKeyTable(table.data(), page);
  if (!usable()) return 0;
  commandChannel_.EndConfig();
  if (written != CommandResult::Success) return 0;
  std::copy(build.table.begin(), build.table.end(), keyTableImage_.begin());
  return 1;
}

int CTarvelUSBDevice::WriteMacroArea(const std::vector<int>& macros, LinkCheck check) {
  const auto usable = [&] {
    return check == LinkCheck::kLink ? LinkUsable() : commandChannel_.opened();
  };
  // Without the device there is nothing to write, and no macro area to measure against.
  if (!usable()) return 0;
  std::array<uint8_t, kDeviceInfoSize> info{};
  if (commandChannel_.ReadDeviceInfo(info.data()) == CommandResult::Success) deviceInfo_ = info;

  const MacroAreaBuild area = BuildMacroArea(macros);
  if (!area.haveMacros) return 0;
  if (area.overflow > 0) return area.overflow;
  if (area.block.empty()) return -1;

  if (!usable()) return -1;
  commandChannel_.BeginConfig();
  const int written =
      commandChannel_.WriteMacroBlock(area.block.data(), static_cast<int>(area.block.size()));
  if (!usable()) return -1;
  commandChannel_.EndConfig();
  return written == CommandResult::Success ? 0 : -1;
}

void CTarvelUSBDevice::FillLeds(const LedColour& colour) {
  std::lock_guard<std::mutex> lock(ledMutex_);
  std::fill(ledColours_.begin(), ledColours_.end(), colour);
}

void CTarvelUSBDevice::SetLedColours(std::span<const LedColour> colours) {
  std::lock_guard<std::mutex> lock(ledMutex_);
  const std::size_t n = std::min(colours.size(), ledColours_.size());
  std::copy(colours.begin(), colours.begin() + n, ledColours_.begin());
}

LightingClock::time_point CTarvelUSBDevice::LightingNow() const {
  return clock_->Now();
}

intptr_t CTarvelUSBDevice::SendToWindow(uint32_t message, intptr_t wParam, intptr_t lParam) {
  return sink_ != nullptr ? sink_->Send(message, wParam, lParam) : 0;
}

// ---- notification interfaces ----

CTarvelUSBDevice::NotifyPort& CTarvelUSBDevice::PortFor(uint16_t typeCode) const {
  return *ports_[IsReceiverTypeCode(typeCode) ? 1 : 0];
}

int CTarvelUSBDevice::OpenNotifyInterface(const std::string& path, uint16_t typeCode) {
  NotifyPort& port = PortFor(typeCode);
  {
    std::lock_guard<std::mutex> lock(port.lock);
    port.open.store(false);
    port.channel.Close();
    if (port.channel.Open(path, {.forRead = true, .forWrite = true}) == 1) port.open.store(true);
  }
  if (!port.listener.Running()) {
    port.listener.Start([this, &port](const StopEvent& stop) { ListenerLoop(port, stop); });
  }
  return port.open.load() ? 1 : 0;
}

int CTarvelUSBDevice::ReopenNotifyInterface(const std::string& path, uint16_t typeCode) {
  StopListener(PortFor(typeCode));
  return OpenNotifyInterface(path, typeCode);
}

void CTarvelUSBDevice::CloseNotifyInterface(uint16_t typeCode) {
  NotifyPort& port = PortFor(typeCode);
  if (!port.open.load()) return;
  StopListener(port);
}

bool CTarvelUSBDevice::NotifyInterfaceOpen(uint16_t typeCode) const {
  return PortFor(typeCode).open.load();
}

void CTarvelUSBDevice::StopListener(NotifyPort& port) {
  // Closing first releases a listener blocked in its read; it then finds the stop event.
  {
    std::lock_guard<std::mutex> lock(port.lock);
    port.open.store(false);
    port.channel.Close();
  }
  port.listener.Stop();
}

void CTarvelUSBDevice::ListenerLoop(NotifyPort& port, const StopEvent& stop) {
  std::array<uint8_t, 512> report{};
  while (!stop.IsSet()) {
    if (!port.open.load()) {
      stop.WaitFor(kIdlePoll);
      continue;
    }
    uint32_t length = 0;
    if (port.channel.Read(report.data(), report.size(), &length, hid::kInfinite) != 1 ||
        length == 0) {
      stop.WaitFor(kListenerRetry);
      continue;
    }
    port.channel.UnpackInputReport(report.data(), length);
    const uint16_t value = port.channel.FirstInputUsage();
    DiagLine("接收到自动添加设备的同步信息要求  TEST");
    OnNotification(value, port.source);
  }
  DiagLine(traits_.load()->listenerEndLine);
}

// ---- the lighting thread ----

void CTarvelUSBDevice::SetLightingClock(std::shared_ptr<LightingClock> clock) {
  if (clock) clock_ = std::move(clock);
}

void CTarvelUSBDevice::StartLightingThread() {
  if (lightingThread_.Running()) return;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    lightingStopping_ = false;
    wakePending_ = true;  // the first pass steps at once
  }
  lightingThread_.Start([this](const StopEvent& stop) { LightingLoop(stop); });
}

void CTarvelUSBDevice::StopLightingThread() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    lightingStopping_ = true;
  }
  wakeChanged_.notify_all();
  lightingThread_.Stop();
}

void CTarvelUSBDevice::WakeLighting() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakePending_ = true;
  }
  wakeChanged_.notify_all();
}

bool CTarvelUSBDevice::StopThreads() {
  bool allEnded = true;
  for (auto& port : ports_) {
    const bool running = port->listener.Running();
    {
      std::lock_guard<std::mutex> lock(port->lock);
      port->open.store(false);
      port->channel.Close();
    }
    if (running && port->listener.Stop() == StopResult::TimedOut) allEnded = false;
  }
  if (lightingThread_.Running()) {
    {
      std::lock_guard<std::mutex> lock(wakeMutex_);
      lightingStopping_ = true;
    }
    wakeChanged_.notify_all();
    if (lightingThread_.Stop() == StopResult::TimedOut) allEnded = false;
  }
  return allEnded;
}

void CTarvelUSBDevice::RunLightingPass() {
  {
    std::lock_guard<std::recursive_mutex> lock(animationMutex_);
    LightingStep();
  }
  ShowLights();
}

// One tick is kLightingTick; an effect with an interval of n ticks steps every n ticks, and an
// effect that does not change steps once per change. The thread sleeps in between.
void CTarvelUSBDevice::LightingLoop(const StopEvent& stop) {
  LightingClock& clock = *clock_;
  const auto stopping = [&] { return lightingStopping_ || stop.IsSet(); };
  std::unique_lock<std::mutex> lock(wakeMutex_);
  LightingClock::time_point next{};
  bool restart = true;  // step at once, then count from there
  while (!stopping()) {
    const bool idle = !commandChannel_.opened() || commandChannel_.lightHold();
    if (idle) {
      restart = true;
      wakePending_ = false;
      clock.WaitUntil(lock, wakeChanged_, clock.Now() + kIdlePoll,
                      [&] { return wakePending_ || lightingStopping_; });
      continue;
    }
    if (wakePending_) {
      wakePending_ = false;
      restart = true;
    }
    lock.unlock();
    const int interval = std::max(0, LightingInterval());
    const auto period =
        interval * std::chrono::duration_cast<LightingClock::time_point::duration>(kLightingTick);
    const auto now = clock.Now();
    if (restart || (interval > 0 && now >= next)) {
      RunLightingPass();
      // A late pass does not make up for the steps it missed.
      next = restart || next + period <= now ? now + period : next + period;
      restart = false;
    }
    lock.lock();
    if (stopping() || wakePending_) continue;
    const auto deadline = interval > 0 ? next : LightingClock::time_point::max();
    clock.WaitUntil(lock, wakeChanged_, deadline,
                    [&] { return wakePending_ || lightingStopping_; });
  }
  lock.unlock();
  DiagLine(traits_.load()->lightingEndLine);
}

}  // namespace skarvel

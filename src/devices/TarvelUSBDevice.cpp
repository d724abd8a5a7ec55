/*
 * Implements the shared behaviour of a device object: per-kind traits chosen from the type code,
 * the command channel, the two notification listeners, the lighting worker, and profile handling
 * through CBasicProfiledata. Profile paths are built from the kind name and file-name members and
 * must be plain file names; an empty path means there is no profile to use. Each load records the
 * loaded path, so later saves and EnsureProfileLoaded know what is in memory. The key table, macro
 * and profile block writes return 0 here, and the apply and restore operations combine their
 * results into one outcome.
 */
#include "devices/TarvelUSBDevice.h"

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "platform/MessageSink.h"
#include "profiles/BasicProfiledata.h"
#include "profiles/JsonFileStore.h"

namespace skarvel {

namespace {

// The two tab layouts SwitchFunction drives; both must exist before any tab is selected.
constexpr ControlRef kOuterTabs{PageControl::kFunctionTabs};
constexpr ControlRef kInnerTabs{PageControl::kKeyFunctionTabs};

// The mouse and the keyboard keep key tables, reach the window through a receiver that may lose
// the device, and are re-read at once; the keyboard's lighting also restarts on its own command.
constexpr KindTraits kKeyboardTraits{
    true, true, true, true, 50, "MS 设备同步线程设定退出", "KB灯光线程设定退出"};
constexpr KindTraits kMouseTraits{
    true, true, false, true, 50, "MS 设备同步线程设定退出", "MS灯光线程设定退出"};
// Every other kind gets KindTraits' default member values.
constexpr KindTraits kOtherTraits{};

}  // namespace

// ---- construction ----

CTarvelUSBDevice::CTarvelUSBDevice(hid::HidBackend& backend, DeviceView* view)
    : commandChannel_(backend),
      view_(view != nullptr ? view : &nullView_),
      notify_(backend,
              [this](uint16_t value, NotifySource source) { OnNotification(value, source); }) {
  // Traits are set before anything can read them, so every traits_.load()-> below has a target,
  // and the listener gets its end line.
  SetKind(0);
}

CTarvelUSBDevice::~CTarvelUSBDevice() {
  StopThreads();
}

// ---- identity ----

const KindTraits& TraitsOfKind(int32_t typeCode) {
  // Only the wired keyboard and wired mouse codes have traits of their own; every other code falls
  // to kOtherTraits.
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
  const KindTraits& traits = TraitsOfKind(kind);
  traits_.store(&traits);
  subKind_ = subKind;
  notify_.SetEndLine(traits.listenerEndLine);
  lighting_.SetEndLine(traits.lightingEndLine);
}

void CTarvelUSBDevice::SetHasPowerIndicator(int32_t has) {
  hasPowerIndicator_.store(has);
  View().SetHasPowerIndicator(has);
}

void CTarvelUSBDevice::SetView(DeviceView* view) {
  // A null view becomes nullView_, so View() never yields null and calls on it need no check.
  view_.store(view != nullptr ? view : &nullView_);
}

void CTarvelUSBDevice::SetLightEnabled(int32_t on) {
  lightEnabled_.store(on);
  // The light is restored only when switching on, and only for kinds whose traits ask for it; the
  // lighting is woken either way.
  if (on != 0 && traits_.load()->restoresLightOnEnable) commandChannel_.RestoreLight();
  WakeLighting();
}

// ---- virtual operations ----

void CTarvelUSBDevice::BindDeviceControls() {
  // One white entry per LED, as many as LedCount reports.
  const std::vector<LedColour> white(static_cast<std::size_t>(LedCount()), kLedWhite);
  View().PaintLeds(PageControl::kLeds, white);
}

void CTarvelUSBDevice::ShowLights() {
  // With lighting disabled, the picture keeps whatever it last showed.
  if (lightEnabled_.load() == 0) return;
  View().PaintLeds(PageControl::kLeds, LedColours());
}

int CTarvelUSBDevice::ReadStatus() {
  // Returns 0 without reading when status reading is off or the channel is closed, and also when
  // the link query fails for kinds whose traits check the link.
  if (!statusReading_.load() || !commandChannel_.opened()) return 0;
  if (StatusReadChecksLink() && !commandChannel_.QueryLink()) return 0;
  std::array<uint8_t, kStatusSize> status{};
  const int result = commandChannel_.ReadStatus(status.data(), kStatusSize, 0);
  // A failed read is passed back as it is, and neither the view nor the window hears of it.
  if (result != CommandResult::Success) return result;
  // The link byte is what this side knows, not what the device reports.
  status[StatusByte::kLink] = commandChannel_.wireless() ? 1 : 0;
  View().ShowPowerStatus(status);
  // The window receives the report byte as wParam.
  SendToWindow(Msg::DeviceStatus, status[StatusByte::kReport], 0);
  return result;
}

bool CTarvelUSBDevice::IsLinkUp() {
  // A wired channel never counts as linked here, unlike in LinkUsable.
  return commandChannel_.opened() && commandChannel_.wireless() && commandChannel_.QueryLink();
}

// Writes nothing and returns 0, which the apply, restore and key-saving paths below count as not
// written.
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

void CTarvelUSBDevice::SwitchFunction(int type) {
  currentFunction_.store(type);
  DeviceView& view = View();
  // currentFunction_ is stored even when the page lacks the tab layouts.
  if (!view.HasControl(kOuterTabs) || !view.HasControl(kInnerTabs)) return;
  constexpr int kUnchanged = -1;
  int outer = 0;
  int inner = 0;
  // Example: kMacro selects outer tab 1 and leaves the inner tab alone, kMagic selects outer 0 and
  // inner 2, and an unknown type selects tab 0 in both layouts.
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
      // Kinds with a system page of their own show it as outer tab 3; others show it inside the
      // key page as inner tab 2.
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
  // Without a valid profile file name, the profile's own paths are left as they were.
  if (path.empty()) return {};
  if (profile != nullptr) {
    profile->SetProfilePath(path);
    profile->SetLightConfigPath(LightConfigPath());
  }
  return path;
}

std::string CTarvelUSBDevice::ProfileName() {
  if (!profileLoaded_) return {};
  // Reads the file again on each call, taking the loaded file rather than the current one.
  const Json::Value document = JsonFileStore().ReadJson(loadedProfilePath_);
  return json::AsString(json::Member(document, "profilename"));
}

int CTarvelUSBDevice::SaveProfile() {
  CBasicProfiledata* profile = ProfileData();
  if (!profileLoaded_ || profile == nullptr) return 0;
  // The profile's Save reports success as 0; this returns 1 for it.
  return profile->Save() == 0 ? 1 : 0;
}

bool CTarvelUSBDevice::ProfileChangedOnDisk() {
  const CBasicProfiledata* profile = ProfileData();
  return profile != nullptr && profile->SectionChangedOnDisk();
}

int CTarvelUSBDevice::LoadProfile() {
  CBasicProfiledata* profile = ProfileData();
  if (profile == nullptr) return 0;
  const std::string path = ProfileFilePath();  // also hands the paths to the profile
  if (path.empty()) return 0;
  // Order matters: ProfileFilePath above stored the light config path read back here, and the
  // model is taken from the section only after it is loaded.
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
  // A negative section index leaves nothing to pick from the factory file.
  const int32_t section = profile->GetSectionIndex();
  if (factory.empty() || section < 0) return 0;
  // Checked before anything is loaded: a factory file without the section would leave the model
  // empty, and saving it would empty the user's profile.
  const Json::Value document = JsonFileStore().ReadJson(factory);
  if (!json::Element(json::Member(document, "Device"), static_cast<Json::ArrayIndex>(section))
           .isObject()) {
    return 0;
  }
  // The factory section is loaded but recorded under the user's path, so the SaveProfile below
  // writes the factory settings into the user's profile file.
  const std::string path = ProfileFilePath();
  if (path.empty()) return 0;
  profile->LoadSection(factory);
  profile->LoadLightConfig(profile->GetLightConfigPath());
  NoteProfileLoaded(path);
  TakeModelFromSection();
  // The save result is not checked; the restore counts as done either way.
  SaveProfile();
  RefreshPanels();
  return 1;
}

void CTarvelUSBDevice::SelectModelIndex(int index) {
  modelIndex_.store(index);
  // Whatever the index, the profile's section index goes back to 0.
  if (CBasicProfiledata* profile = ProfileData()) profile->SetSectionIndex(0);
}

void CTarvelUSBDevice::SetLightInfo(const LightInfoRecord& record) {
  lighting_.StoreCurrentLight(record);
}

void CTarvelUSBDevice::SetAudioLight(const AudioLightInfoRecord& record) {
  lighting_.StoreAudioLight(record);
  View().ShowAudioLightRecord(record);
}

// The view's record is taken as the current one and stored in the lighting; the index argument is
// not used.
AudioLightInfoRecord CTarvelUSBDevice::GetAudioLight(int) {
  const AudioLightInfoRecord record = View().AudioLightRecord();
  lighting_.StoreAudioLight(record);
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
  // The exchange object lives until return, across all three writes.
  const CommandChannel::Exchange session(commandChannel());
  const int block = WriteProfileBlock(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
  const int macros = WriteMacros(UsedMacros());
  // A positive macro result stops before the key table is written and reports that number; -1 only
  // adds a message and still writes the keys, but the result stays 0 because it needs a macro
  // result of 0.
  if (macros > 0) {
    outcome.result = 0;
    outcome.messageKey = "message_text_16";
    outcome.messageNumber = macros;
    return outcome;
  }
  if (macros == -1) outcome.messageKey = "message_text_7";
  const int keys = WriteKeyTableFromProfile(0);
  // Example: block 1, macros 0 and a kind without a key table give 1, whatever the key write
  // returned.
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
  const CommandChannel::Exchange session(commandChannel());
  // Here the key table is written before the profile block.
  const int keys = WriteKeyTableFromProfile(0);
  const int block = WriteProfileBlock(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
  outcome.result = (keys == 1 || !HasKeyTable()) && block == 1 ? 1 : 0;
  return outcome;
}

// ---- hooks ----

void CTarvelUSBDevice::LightingStep() {
  lighting_.StepOff();
}

void CTarvelUSBDevice::OnNotification(uint16_t value, NotifySource) {
  // Runs on a listener thread; every value except kNotifyResync is ignored, whichever port it came
  // from.
  if (value != kNotifyResync) return;
  DiagLine("接收到自动添加设备的同步信息要求");
  // The resync waits on a view timer whose delay comes from the kind's traits.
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
  // The kind name must be non-empty and form a plain file name, or there is no factory profile.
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
  // The default light file always comes from the factory folder; the preset and macro lists are
  // read only when a macro list file is named.
  paths.defaultLight = FactoryDataFolder() + std::string(kDefaultLightFileName);
  if (!macroListFile.empty()) {
    paths.presetList = LightConfigPath();
    paths.macroList = UserDataFolder() + std::string(macroListFile);
  }
  ReadLightLists(paths, ModelIndex(), lists);
  std::vector<int32_t> codes;
  codes.reserve(lists.modes.size());
  // The returned codes follow the order of lists.modes.
  for (const LightMode& mode : lists.modes) codes.push_back(mode.value);
  return codes;
}

std::string CTarvelUSBDevice::CurrentProfilePath() const {
  const std::string fileName = profileFileName_ + ".Json";
  if (profileFileName_.empty() || !IsPlainFileName(fileName)) return {};
  return UserDataFolder() + fileName;
}

bool CTarvelUSBDevice::EnsureProfileLoaded() {
  // Reloads when nothing is loaded or the profile file name has changed since the last load.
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
  // The block is sent whether or not the save worked; both results are reported.
  SettingResult result = StoreOnly();
  result.sent = WriteProfileBlock(args);
  return result;
}

int CTarvelUSBDevice::SaveKeysAndWrite(const std::vector<KeyAssignmentEntry>& keys) {
  // Example: a macro result of 2 returns 2 at once, leaving the key table unwritten; a macro
  // result of 0 with a key write of 1 returns 0; any other mix returns -1.
  if (CBasicProfiledata* profile = ProfileData()) profile->SetKeyList(keys);
  SaveProfile();
  const int macros = WriteMacros(UsedMacros());
  if (macros > 0) return macros;
  const int written = WriteKeyTableFromProfile(0);
  return macros == 0 && written == 1 ? 0 : -1;
}

bool CTarvelUSBDevice::LinkUsable() {
  if (!commandChannel_.opened()) return false;
  // A wired channel is usable without a link query; a wireless one needs its link up.
  return !commandChannel_.wireless() || commandChannel_.QueryLink();
}

void CTarvelUSBDevice::ClearLightHold() {
  // The wake lets the lighting see the cleared hold.
  commandChannel_.setLightHold(false);
  WakeLighting();
}

intptr_t CTarvelUSBDevice::SendToWindow(uint32_t message, intptr_t wParam, intptr_t lParam) {
  return sink_ != nullptr ? sink_->Send(message, wParam, lParam) : 0;
}

bool CTarvelUSBDevice::LightingIdle() {
  return !commandChannel_.opened() || commandChannel_.lightHold() || directHeld_.load();
}

bool CTarvelUSBDevice::LightingUnwatched() {
  return !View().PreviewShown() && !LightingDrivesDevice();
}

bool CTarvelUSBDevice::StopThreads() {
  // Both groups are always stopped: StopAll runs first, and lighting_.Stop() is the left operand
  // of &&, so it is never skipped.
  const bool listenersEnded = notify_.StopAll();
  return lighting_.Stop() && listenersEnded;
}

}  // namespace skarvel

/*
 * Implements the lighting side of the mouse pad and headset device around a 21-byte light image
 * and the model's mode codes, both guarded by imageMutex_, and the effect steps, guarded by the
 * lighting's effect lock. A light record goes through SetLightInfo into the profile, and
 * ApplyProfileToModel then copies the profile into the image, the effect player and the panel
 * before it wakes the lighting thread. ReadProfileBlock and SendLightBlock convert between the
 * image and the device block through the mode codes. EnsureModeCodes reads those codes lazily, and
 * SelectModelIndex marks them stale. LightingInterval and LightingStep drive the preview from a
 * snapshot of the image.
 */
#include "devices/mousepad/LightBlockDevice.h"

#include <algorithm>

#include "devices/catalogue/Catalogue.h"
#include "platform/Diagnostics.h"
#include "platform/MessageSink.h"
#include "profiles/JsonFileStore.h"

namespace skarvel {

namespace {

// The catalogue row of a type code, or -1.
int KindRowOf(uint16_t kind) {
  // Linear search that returns the first row with the code; -1 makes the constructor skip the
  // identity defaults.
  const auto& kinds = DeviceKindTable();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].typeCode == kind) return static_cast<int>(i);
  }
  return -1;
}

bool RecordInRange(const LightInfoRecord& record, std::size_t modeCount) {
  // A mode count of zero means there is no mode list, so any mode index passes; with 9 codes,
  // SelectItem 9 is rejected.
  if (modeCount != 0 && record.SelectItem >= modeCount) return false;
  // Brightness and speed above kTopLevel (4) are rejected, and Fx and MultiColor must be 0 or 1.
  return record.Light <= kTopLevel && record.Speed <= kTopLevel && record.Fx <= 1 &&
         record.MultiColor <= 1;
}

}  // namespace

CTarvelLightBlockDevice::CTarvelLightBlockDevice(hid::HidBackend& backend, DeviceView* view,
                                                 uint16_t kind,
                                                 std::unique_ptr<CBasicProfiledata> profile)
    : CTarvelUSBDevice(backend, view), profile_(std::move(profile)) {
  SetKind(kind);
  // For an unknown kind only the kind code is set, and the identity setters below are skipped.
  if (const int row = KindRowOf(kind); row >= 0) {
    const DeviceKindInfo& info = DeviceKindTable()[static_cast<std::size_t>(row)];
    // The page table is indexed with the same row as the kind table.
    const DevicePageInfo& page = DevicePageTable()[static_cast<std::size_t>(row)];
    SetKindName(std::string(info.kindName));
    // During construction this runs this class's override, which also marks the mode codes unread.
    SelectModelIndex(info.modelIndex);
    SetPageLayout(std::string(page.pageLayout));
    SetLightFileBase(std::string(page.lightFileBase));
    SetKeyCount(page.keyCount);
    SetLedCount(page.ledCount);
  }
  // profile_ is dereferenced unchecked, so the profile passed in must not be null.
  profile_->SetDefaultPath(FactoryProfilePath());
}

CTarvelLightBlockDevice::~CTarvelLightBlockDevice() {
  // Stops the threads before the members they step (image_, frame_, effectFile_) are destroyed.
  StopThreads();
}

// ---- state ----

LightImage CTarvelLightBlockDevice::Image() const {
  std::lock_guard<std::mutex> lock(imageMutex_);
  // Returns a copy, so callers work on a snapshot without holding the lock.
  return image_;
}

void CTarvelLightBlockDevice::SetImage(const LightImage& image) {
  {
    std::lock_guard<std::mutex> lock(imageMutex_);
    image_ = image;
  }
  // Called only after the lock is released.
  WakeLighting();
}

std::vector<int32_t> CTarvelLightBlockDevice::ModeCodes() {
  // Runs before the lock is taken because it locks imageMutex_ itself, and std::mutex cannot be
  // locked twice by one thread.
  EnsureModeCodes();
  std::lock_guard<std::mutex> lock(imageMutex_);
  return modeCodes_;
}

std::vector<LedEffectStep> CTarvelLightBlockDevice::LedEffects() {
  // ledEffects_ is guarded by the lighting's effect lock, not by imageMutex_.
  std::lock_guard<std::mutex> lock(Lighting().EffectLock());
  return ledEffects_;
}

// ---- profile ----

std::string CTarvelLightBlockDevice::ProfileName() {
  const std::string path = ProfileFilePath();
  // Without a profile path the name is empty and no file is read.
  if (path.empty()) return {};
  const Json::Value document = JsonFileStore().ReadJson(path);
  return json::AsString(json::Member(document, "profilename"));
}

void CTarvelLightBlockDevice::SelectModelIndex(int index) {
  CTarvelUSBDevice::SelectModelIndex(index);
  std::lock_guard<std::mutex> lock(imageMutex_);
  // The codes belong to the model; a new model reads its own.
  modeCodesRead_ = false;
}

void CTarvelLightBlockDevice::ApplyProfileToModel() {
  const LightInfoRecord light = profile_->GetLightInfo();
  Lighting().StoreCurrentLight(light);
  {
    std::lock_guard<std::mutex> lock(imageMutex_);
    // Only the lighting bytes change; the profile number, the direction byte and the firmware
    // bytes keep their values.
    PutLightRecord(image_, light);
  }
  std::vector<LedEffectStep> effects = profile_->GetLedEffects();
  {
    // The copy in ledEffects_ and the player's steps are replaced under one lock, so LedEffects
    // always matches what the preview plays.
    std::lock_guard<std::mutex> lock(Lighting().EffectLock());
    ledEffects_ = effects;
    effectFile_.SetSteps(std::move(effects));
  }
  WakeLighting();
  View().ShowLightRecord(light);
}

// Unlike the base, the model takes the factory settings even without a profile file.
int CTarvelLightBlockDevice::LoadProfile() {
  const std::string path = ProfileFilePath();
  // Both loads run even with an empty path; only the note and the return value depend on the path.
  profile_->LoadSection(path);
  profile_->LoadLightConfig(LightConfigPath());
  if (!path.empty()) NoteProfileLoaded(path);
  TakeModelFromSection();
  return path.empty() ? 0 : 1;
}

void CTarvelLightBlockDevice::SetLightInfo(const LightInfoRecord& record) {
  // The profile is given CurrentLight() rather than `record`, so it holds exactly what the base
  // stored.
  CTarvelUSBDevice::SetLightInfo(record);
  // The model is refreshed from the profile right after a light edit, so the record must be in
  // the profile too, or the edit would be undone before it is sent.
  profile_->SetLightInfo(CurrentLight());
}

// ---- panels ----

DeviceLightLists CTarvelLightBlockDevice::ReadModeLists(bool withUserLists) {
  DeviceLightLists lists;
  std::vector<int32_t> codes =
      ReadModelLightLists(withUserLists ? kPadMacroListFileName : std::string_view{}, lists);
  // The lists are read without the lock; only the codes and the read flag are stored under it.
  std::lock_guard<std::mutex> lock(imageMutex_);
  modeCodes_ = std::move(codes);
  modeCodesRead_ = true;
  return lists;
}

void CTarvelLightBlockDevice::LoadLightPresets() {
  View().ShowLightLists(ReadModeLists(true));
}

void CTarvelLightBlockDevice::EnsureModeCodes() {
  {
    std::lock_guard<std::mutex> lock(imageMutex_);
    // Once the codes have been read this returns at once; otherwise the lists are read without the
    // user lists.
    if (modeCodesRead_) return;
  }
  ReadModeLists(false);
}

void CTarvelLightBlockDevice::RefreshPanels() {
  LoadLightPresets();
  View().ShowLightRecord(CurrentLight());
  RefreshKindPanels();
}

void CTarvelLightBlockDevice::BuildPage() {
  LoadLightPresets();
}

// ---- the lighting block ----

int CTarvelLightBlockDevice::ReadProfileBlock() {
  // The light-hold flag is cleared even when the channel is closed and nothing is read.
  ClearLightHold();
  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return CommandResult::NothingDone;

  uint8_t profile = 0;
  // Configuration byte 0 holds the device's current profile number.
  int result = channel.ReadConfig(&profile, 1, 0);
  if (result != CommandResult::Success) return result;
  std::array<uint8_t, kLightBlockReadSize> block{};
  // 26 bytes are read at the profile's offset, for example 50 for profile 2.
  result = channel.ReadConfig(block.data(), static_cast<int>(block.size()),
                              profile * kLightBlockReadStride);
  if (result != CommandResult::Success) return result;

  // The codes are fetched before SetImage, because both take imageMutex_.
  const std::vector<int32_t> codes = ModeCodes();
  SetImage(LightImageFromBlock(
      std::span<const uint8_t, LightImageByte::kSize>(block.data(), LightImageByte::kSize), profile,
      codes));
  return CommandResult::Success;
}

int CTarvelLightBlockDevice::ReadConfigFromDevice() {
  const int result = ReadProfileBlock();
  // Sent even after a failed read, when the image still holds the previous profile number.
  SendToWindow(Msg::ProfileNumber, Image()[LightImageByte::kProfile], 0);
  return result;
}

int CTarvelLightBlockDevice::SendLightRecord(const LightInfoRecord& record,
                                             const ProfileBlockArgs& args) {
  // The record goes onto a copy, so the model's image is left unchanged.
  LightImage image = Image();
  PutLightRecord(image, record);
  return SendLightBlock(args.profile, image);
}

int CTarvelLightBlockDevice::SendLightBlock(int profile, std::optional<LightImage> image) {
  CommandChannel& channel = commandChannel();
  int result = CommandResult::NothingDone;
  // Profile numbers outside 0 to 255 send nothing.
  if (channel.opened() && profile >= 0 && profile <= kMaxLightProfile) {
    // value_or evaluates Image() even when an image is given; the copy is then discarded.
    const LightImage block = LightBlockFromImage(image.value_or(Image()), ModeCodes());
    // The exchange object is held through the whole begin, write and end sequence.
    const CommandChannel::Exchange session(channel);
    result = channel.BeginConfig();
    if (result == CommandResult::Success) {
      result = channel.WriteConfig(block.data(), static_cast<int>(block.size()),
                                   profile * kLightBlockWriteStride);
      // The configuration session is closed even after a failed write.
      const int ended = channel.EndConfig();
      // A failed write keeps its own code; EndConfig's result counts only when the write
      // succeeded.
      if (result == CommandResult::Success) result = ended;
    }
  }
  // Recorded for every call, including those that send nothing.
  lastBlockWrite_.store(result);
  return result;
}

int CTarvelLightBlockDevice::WriteProfileBlock(const ProfileBlockArgs& args) {
  // The send result is dropped here and is read through LastBlockWriteResult instead.
  SendLightBlock(args.profile);
  return 1;
}

int CTarvelLightBlockDevice::ApplyLight(const LightInfoRecord& record) {
  // Checked before anything is stored; ModeCodes may read the mode lists first.
  if (!RecordInRange(record, ModeCodes().size())) return CommandResult::NothingDone;
  // Loading it later would put the profile's lighting over the record.
  EnsureProfileLoaded();
  ClearLightHold();
  SetLightInfo(record);
  const bool saved = SaveProfile() == 1;
  // The model is updated and the block sent even when saving failed.
  ApplyProfileToModel();
  const int sent = SendLightBlock(0);
  if (!saved) {
    DiagLine("light setting not written to the profile file");
    // A failed save overrides the send result.
    return CommandResult::NotWritten;
  }
  return sent;
}

SettingResult CTarvelLightBlockDevice::ApplyLightRecord(const LightInfoRecord& record) {
  const int result = ApplyLight(record);
  SettingResult out;
  out.accepted = result != CommandResult::NothingDone;
  // Both 1 and the codes below NotWritten count as saved; NotWritten itself does not.
  out.saved = result == 1 || result < CommandResult::NotWritten ? 1 : 0;
  out.sent = result;
  return out;
}

// ---- the lighting thread ----

int CTarvelLightBlockDevice::LightingInterval() {
  const LightImage image = Image();
  // The effect byte holds the mode index in model terms.
  const uint8_t effect = image[LightImageByte::kEffect];
  if (!IsPreviewMode(effect)) {
    std::lock_guard<std::mutex> lock(Lighting().EffectLock());
    // Without steps the file shows the LEDs off, which does not change.
    if (effectFile_.empty()) return 0;
  }
  // Gives 1 for effect-file modes, so the player is ticked on every lighting tick.
  return PreviewInterval(effect, image[LightImageByte::kSpeed]);
}

void CTarvelLightBlockDevice::LightingStep() {
  // The direction comes from the current light because the image's byte 4 is the firmware's.
  const LightInfoRecord light = PreviewRecordOf(Image(), CurrentLight().Fx);
  // A negative LED count is treated as zero LEDs.
  const std::size_t count = static_cast<std::size_t>(std::max(0, LedCount()));
  // The frame is reset to off only when the count changes; otherwise each step draws over the last
  // frame.
  if (frame_.size() != count) frame_.assign(count, kLedOff);
  // A false result means the mode has no step of its own, so the effect file fills the frame.
  if (!RunPreviewStep(light, preview_, Lighting().Now(), frame_)) {
    std::lock_guard<std::mutex> lock(Lighting().EffectLock());
    effectFile_.Tick(Lighting().Now(), frame_);
  }
  Lighting().SetLedColours(frame_);
}

}  // namespace skarvel

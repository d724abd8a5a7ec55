// What the mouse object reads from and writes into the mouse's memory: device information and
// key table, the profile block, the macro area and the recoil area.
#include <algorithm>

#include "devices/EventBlock.h"
#include "devices/mouse/MouseControls.h"
#include "devices/mouse/TarvelMouseDevice.h"
#include "platform/DataPaths.h"
#include "shoot/ShootPatterns.h"

namespace skarvel {

namespace {

// A command's result as the operations report it: 1, or the failing code (0 when it had none).
int Failed(int result) {
  return result == CommandResult::Success ? CommandResult::NothingDone : result;
}

}  // namespace

int CTarvelMouseDevice::ReadAllFromDevice() {
  const int read = ReadDeviceState();
  LoadProfile();
  RefreshPanels();
  StartLightingThread();
  return read;
}

int CTarvelMouseDevice::ReadConfigFromDevice() {
  const int read = ReadProfileBlock();
  RefreshPanels();
  return read;
}

int CTarvelMouseDevice::ReadDeviceState() {
  if (!LinkUsable()) return 0;
  CommandChannel& channel = commandChannel();
  const CommandChannel::Exchange session(channel);
  channel.BeginConfig();
  std::array<uint8_t, kDeviceInfoSize> info{};
  int result = channel.ReadDeviceInfo(info.data());
  if (result != CommandResult::Success) return Failed(result);
  Keys().MutableDeviceInfo() = info;

  const std::size_t slots = Keys().KeySlotCount();
  if (channel.SetTransferSize(static_cast<unsigned>(slots * kKeySlotBytes)) !=
      CommandResult::Success) {
    return 0;
  }
  std::array<uint8_t, kKeyTableImageSize> table{};
  result = channel.ReadKeyTable(table.data());
  if (result != CommandResult::Success) return Failed(result);
  Keys().TakeKeyTableImage(table);
  channel.EndConfig();

  Keys().DiscoverKeySlots(MouseButtonDefaults, kNoSlotMouse);

  const SensitivityScale scale = Scale();
  for (int i = 0; i < kMouseStageCount; ++i) {
    View().SetRange(ControlRef{PageControl::kStageSlider, i}, 0, scale.steps);
    View().SetRange(ControlRef{PageControl::kStageEdit, i}, 0, int{scale.steps} * scale.step);
  }
  return 1;
}

int CTarvelMouseDevice::ReadProfileBlock() {
  ClearLightHold();
  CommandChannel& channel = commandChannel();
  // Without a channel there is no block: the model and the profile file stay as they are.
  if (!channel.opened()) return 0;
  if (channel.wireless() && !channel.QueryLink()) return 0;
  uint8_t profile = 0;
  if (channel.ReadConfig(&profile, 1, 0) != CommandResult::Success) return 0;
  MouseBlockImage block{};
  if (channel.ReadConfig(block.data(), static_cast<int>(block.size()),
                         profile * static_cast<int>(MouseBlockByte::kStride)) !=
      CommandResult::Success) {
    return 0;
  }
  using namespace MouseBlockByte;
  block[kProfile] = profile;

  // The model the block goes into is the current profile's; load it first if it never was.
  const bool loaded = EnsureProfileLoaded();
  EnsureModeCodes();
  block[kEffect] = MouseEffectIndex(block[kEffect], modeCodes_);
  block[kZero9] = 0;
  {
    std::lock_guard<std::mutex> lock(blockMutex_);
    blockImage_ = block;
    blockKnown_ = true;
  }

  // The direction is not in the block the mouse reports: both copies keep their own.
  LightInfoRecord light = CurrentLight();
  light.SelectItem = block[kEffect];
  light.Light = block[kLight];
  light.Speed = InvertBlockSpeed(block[kSpeed]);
  light.MultiColor = block[kMultiColor];
  light.Red = block[kRed];
  light.Green = block[kGreen];
  light.Blue = block[kBlue];
  Lighting().StoreCurrentLight(light);
  MouseLightCopy copy = DeviceLight();
  const uint8_t fx = copy.Fx;
  copy.Take(light);
  copy.Fx = fx;
  copy.profile = block[kProfile];
  SetDeviceLight(copy);

  if (loaded) {
    profile_.SetActiveStage(block[kActiveStage]);
    profile_.SetLightInfo(light);
    SaveProfile();
  }
  return 1;
}

int CTarvelMouseDevice::WriteKeyTable(int page, const std::vector<KeyAssignmentEntry>& keys) {
  return Keys().WriteKeyTable(page, keys, kNoSlotMouse, LinkCheck::kLink, nullptr);
}

int CTarvelMouseDevice::WriteKeyTableFromProfile(int page) {
  std::vector<KeyAssignmentEntry> restored;
  const int result =
      Keys().WriteKeyTable(page, keyList_, kNoSlotMouse, LinkCheck::kLink, &restored);
  if (!restored.empty()) {
    keyList_ = std::move(restored);
    View().RefreshKeyList(keyList_);
  }
  return result;
}

int CTarvelMouseDevice::WriteMacros(const std::vector<int>& macros) {
  return Keys().WriteMacroArea(macros, LinkCheck::kLink);
}

int CTarvelMouseDevice::WriteProfileBlock(const ProfileBlockArgs& args) {
  if (!EnsureProfileLoaded()) return 0;
  return WriteBlock(args, profile_.GetLightInfo());
}

int CTarvelMouseDevice::SendLightRecord(const LightInfoRecord& record,
                                        const ProfileBlockArgs& args) {
  if (!EnsureProfileLoaded()) return 0;
  return WriteBlock(args, record);
}

int CTarvelMouseDevice::WriteBlock(const ProfileBlockArgs& args, const LightInfoRecord& light) {
  using namespace MouseBlockByte;
  // Offsets are 16 bits on the wire.
  if (args.profile < 0 || args.profile * kStride + kWriteSize > 0x10000) return 0;
  EnsureModeCodes();

  MouseBlockSource source;
  source.light = light;
  source.system = profile_.GetMouseSystemStages();
  source.stages = profile_.GetDpiStages();
  source.activeStage = profile_.GetActiveStage();
  source.correct = profile_.GetCorrectInfo();
  source.firstValue = args.firstValue;
  source.secondValue = args.secondValue;
  source.screenWidth = args.screenWidth;
  source.screenHeight = args.screenHeight;
  const MouseProfileBlockBytes block = BuildMouseProfileBlock(source, modeCodes_);

  CommandChannel& channel = commandChannel();
  const CommandChannel::Exchange session(channel);
  const bool wireless = channel.wireless();
  const auto linkUp = [&] { return !wireless || channel.QueryLink(); };
  const bool opened = channel.opened();
  if (opened) {
    if (!linkUp()) return 0;
    channel.BeginConfig();
  }
  if (!linkUp()) return 0;
  const int written = channel.WriteConfig(block.data(), static_cast<int>(block.size()),
                                          args.profile * static_cast<int>(kStride));
  if (!linkUp()) return 0;
  if (opened) channel.EndConfig();
  if (written != CommandResult::Success) return 0;
  NoteWrittenBlock(args, block);
  return 1;
}

// The mouse now holds what was written: keep the image of its current block in step, so that
// the page shows the stage the mouse has.
void CTarvelMouseDevice::NoteWrittenBlock(const ProfileBlockArgs& args,
                                          const MouseProfileBlockBytes& block) {
  using namespace MouseBlockByte;
  std::lock_guard<std::mutex> lock(blockMutex_);
  // The block at offset 0 begins with the current profile number.
  if (args.profile == 0) blockImage_[kProfile] = block[kProfile];
  if (blockImage_[kProfile] != args.profile) return;
  std::copy(block.begin() + kEffect, block.end(), blockImage_.begin() + kEffect);
  blockImage_[kEffect] = MouseEffectIndex(block[kEffect], modeCodes_);
  blockKnown_ = true;
}

int CTarvelMouseDevice::WriteShootPatterns() {
  // Patterns the user's folder lacks come from the factory copies, as the recoil panel does.
  ShootPatternFiles files;
  files.SetUserFolder(UserDataFolder());
  files.SetFactoryFolder(FactoryDataFolder());
  files.InitPatterns();

  std::vector<std::vector<MacroEvent>> patterns;
  for (int gun = 0; gun < kShootGunCount; ++gun) {
    patterns.push_back(KeyTableWriter::ReadEventFile(files.UserPatternPath(gun)));
  }
  const std::vector<uint8_t> block = BuildEventBlock(patterns);
  if (block.empty()) return 0;

  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return 0;
  if (!LinkUsable()) return 0;
  const CommandChannel::Exchange session(channel);
  channel.BeginConfig();
  if (!LinkUsable()) return 0;
  const int written = channel.WriteShootBlock(block.data(), static_cast<int>(block.size()));
  if (!LinkUsable()) return 0;
  channel.EndConfig();
  return written == CommandResult::Success ? 1 : 0;
}

}  // namespace skarvel

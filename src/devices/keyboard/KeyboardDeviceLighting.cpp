// The keyboard's preview, its streamed light frames, the per-key colours of the custom groups
// and the device notifications.
#include <algorithm>

#include "devices/keyboard/TarvelKeyboardDevice.h"
#include "platform/Diagnostics.h"

namespace skarvel {

namespace {

// A light frame or colour table the keyboard did not take holds the stream back this long.
constexpr std::chrono::milliseconds kStreamPause{200};
constexpr int kResyncDelayMs = 50;

// The keyboard's colour pages are addressed by a 16-bit offset: a group beyond it cannot be
// reached (its offset would wrap onto another group's page).
bool ColourGroupReachable(int group) {
  return group >= 0 && group <= kHighestCustomGroup;
}

std::vector<CustomKeyColour> ToCustomColours(const std::vector<LedColour>& leds) {
  std::vector<CustomKeyColour> colours;
  colours.reserve(leds.size());
  for (const LedColour& led : leds)
    colours.push_back({led.red, led.green, led.blue, led.brightness});
  return colours;
}

bool ComputerRendered(int effect) {
  return effect == KeyboardEffect::kMusic || effect == KeyboardEffect::kColourData;
}

}  // namespace

// ---- the lighting thread ----

int CTarvelKeyboardDevice::LightingInterval() {
  const LightInfoRecord light = DeviceLight();
  return KeyboardEffectInterval(light.SelectItem, light.Speed);
}

bool CTarvelKeyboardDevice::StreamPaused() const {
  return Lighting().Now().time_since_epoch().count() < streamPausedUntil_.load();
}

void CTarvelKeyboardDevice::PauseStream() {
  const auto until = Lighting().Now() + kStreamPause;
  streamPausedUntil_.store(until.time_since_epoch().count());
}

void CTarvelKeyboardDevice::LightingStep() {
  // After a frame the keyboard did not take, the lighting holds still until the pause is over:
  // the thread keeps sleeping on its own schedule, so a stop is never held up by it.
  if (StreamPaused()) return;
  KeyboardLightInput input;
  input.light = DeviceLight();
  input.colourDataLight = CurrentLight().Light;
  input.audio = AudioLight();
  input.levels = audioLevels_;
  input.colourData = colourData_;
  input.now = Lighting().Now();
  input.modeCodes = lightingModeCodes_;
  std::vector<LedColour> leds = LedColours();
  {
    std::lock_guard<std::mutex> lock(Lighting().EffectLock());
    input.fileSteps = effectSteps_;
    StepKeyboardEffect(input.light.SelectItem, input, animation_, Lighting().Animation(),
                       Lighting().Glow(), Lighting().Ring(), leds);
  }
  Lighting().SetLedColours(leds);
  frameDue_.store(true);
}

void CTarvelKeyboardDevice::ShowLights() {
  if (LightEnabled() == 0) return;
  const std::vector<LedColour> leds = LedColours();
  if (CurrentFunction() == FunctionType::kLight) {
    View().PaintLeds(PageControl::kLeds, leds);
  } else {
    View().PaintLeds(PageControl::kLeds, std::vector<LedColour>(leds.size(), LedColour{}));
  }
  // One frame per step, whichever thread paints first (the lighting thread, or the window's
  // repaint timer).
  if (frameDue_.exchange(false)) SendLightFrame(leds);
}

bool CTarvelKeyboardDevice::LightingDrivesDevice() {
  const CommandChannel& channel = commandChannel();
  return channel.opened() && !channel.wireless() && ComputerRendered(DeviceLight().SelectItem);
}

void CTarvelKeyboardDevice::SendLightFrame(const std::vector<LedColour>& leds) {
  CommandChannel& channel = commandChannel();
  // Frames go only over the cable, and only for the effects the computer renders.
  if (!channel.opened() || channel.wireless()) return;
  if (!ComputerRendered(DeviceLight().SelectItem) || StreamPaused()) return;
  std::vector<uint8_t> frame;
  {
    std::lock_guard<std::mutex> lock(layoutMutex_);
    frame = BuildKeyColourTable(leds, ledOfKey_, slotCount_, true);
  }
  if (frame.empty()) return;
  if (channel.WriteLightFrame(frame.data(), static_cast<int>(frame.size())) !=
      CommandResult::Success) {
    PauseStream();
  }
}

int CTarvelKeyboardDevice::SendDirectFrame(std::span<const LedColour> leds) {
  CommandChannel& channel = commandChannel();
  if (!channel.opened() || channel.wireless()) return 0;
  std::vector<uint8_t> frame;
  {
    std::lock_guard<std::mutex> lock(layoutMutex_);
    frame = BuildKeyColourTable(leds, ledOfKey_, slotCount_, false);
  }
  if (frame.empty()) return 0;
  // Each frame the program sends counts: it waits for its turn rather than being dropped.
  return channel.WriteLightFrame(frame.data(), static_cast<int>(frame.size()), true);
}

// ---- the computer-rendered effects ----

void CTarvelKeyboardDevice::SetAudioLevels(std::span<const int32_t> levels) {
  const std::size_t count = std::min(levels.size(), kMusicLevelInputLimit);
  std::lock_guard<std::recursive_mutex> lock(Lighting().AnimationLock());
  audioLevels_.fill(0);
  std::copy_n(levels.begin(), std::min(count, audioLevels_.size()), audioLevels_.begin());
}

void CTarvelKeyboardDevice::SetColourData(std::span<const int32_t> values) {
  {
    std::lock_guard<std::recursive_mutex> lock(Lighting().AnimationLock());
    colourData_.fill(0);
    std::copy_n(values.begin(), std::min(values.size(), colourData_.size()), colourData_.begin());
  }
  WakeLighting();
}

// ---- key presses and notifications ----

void CTarvelKeyboardDevice::KeyReaction(int key, int action) {
  const int effect = DeviceLight().SelectItem;
  std::lock_guard<std::recursive_mutex> lock(Lighting().AnimationLock());
  KeyboardKeyReaction(effect, animation_, Lighting().Ring(), key, action);
}

void CTarvelKeyboardDevice::OnNotification(uint16_t value, NotifySource source) {
  const auto high = static_cast<uint8_t>(value >> 8);
  const auto low = static_cast<uint8_t>(value & 0xFF);
  if (value == kNotifyResync) {
    CTarvelUSBDevice::OnNotification(value, source);
    return;
  }
  if (value == kNotifyResyncWithProfile) {
    lastNotification_.store(kNotifyResyncWithProfile);
    View().StartItemTimer(ItemTimer::kResync, kResyncDelayMs);
    return;
  }
  if (high == kNotifyKeyPressHigh || high == kNotifyKeyReleaseHigh) {
    // The receiver does not pass key presses on reliably; only the cable's count.
    if (source != NotifySource::kWired) return;
    int key;
    {
      std::lock_guard<std::recursive_mutex> lock(Lighting().AnimationLock());
      key = keyOfSlot_[low];
    }
    KeyReaction(key, high == kNotifyKeyPressHigh ? kKeyboardKeyPressed : kKeyboardKeyReleased);
    return;
  }
  if (high == kNotifyKeyboardProfileHigh || high == kNotifyKeyboardStageHigh) {
    if (!commandChannel().opened()) return;
    const auto profile = static_cast<uint8_t>(low & 0x0F);
    {
      std::lock_guard<std::mutex> lock(blockMutex_);
      blockImage_[KeyboardBlockByte::kProfile] = profile;
    }
    {
      std::lock_guard<std::mutex> lock(lightCopyMutex_);
      deviceProfile_ = profile;
    }
    View().RunOnUiThread([this] { RefreshPanels(); });
  }
}

// ---- per-key colours ----

std::vector<uint8_t> CTarvelKeyboardDevice::ColourTable(bool scaleByBrightness) const {
  const std::vector<LedColour> leds = LedColours();
  std::lock_guard<std::mutex> lock(layoutMutex_);
  return BuildKeyColourTable(leds, ledOfKey_, slotCount_, scaleByBrightness);
}

int CTarvelKeyboardDevice::SendColourTable(const std::vector<uint8_t>& table, int group) {
  if (table.empty() || !ColourGroupReachable(group)) return 0;
  const int result = commandChannel().WriteKeyColors(table.data(), static_cast<int>(table.size()),
                                                     group, kKeyColourPageSize);
  if (result != CommandResult::Success) PauseStream();
  return result;
}

int CTarvelKeyboardDevice::ReadKeyColours() {
  // The profile first: loading it later would put its colours over the ones read.
  const bool loaded = EnsureProfileLoaded();
  const int group = CurrentLight().CustomGroup;
  const std::size_t size = SlotCount() * kColourBytes;
  if (size == 0 || !ColourGroupReachable(group)) return 0;
  std::vector<uint8_t> table(size, 0);
  const int result = commandChannel().ReadKeyColors(table.data(), static_cast<int>(size), group,
                                                    kKeyColourPageSize);
  // Colours that did not arrive must not replace the group's.
  if (result != CommandResult::Success) return result;
  std::vector<LedColour> leds = LedColours();
  ApplyKeyColourTable(table, LedOfKey(), leds);
  if (loaded) {
    profile_.SetCustomColours(group, ToCustomColours(leds));
    TakeCustomGroupColours(group);
  } else {
    Lighting().SetLedColours(leds);
    WakeLighting();
  }
  WriteCustomColours();
  return 1;
}

int CTarvelKeyboardDevice::WriteCustomColours() {
  const LightInfoRecord light = CurrentLight();
  if (light.SelectItem != kCustomColourEffect) return 0;
  return SendColourTable(ColourTable(false), light.CustomGroup);
}

int CTarvelKeyboardDevice::WriteGroupColours() {
  const bool loaded = EnsureProfileLoaded();
  const int group = CurrentLight().CustomGroup;
  if (loaded) TakeCustomGroupColours(group);
  return SendColourTable(ColourTable(true), group);
}

int CTarvelKeyboardDevice::SetKeyColour(int key) {
  const bool loaded = EnsureProfileLoaded();
  const LightInfoRecord light = CurrentLight();
  if (light.SelectItem != kCustomColourEffect || key < 0 || key >= LedCount()) return 0;
  Lighting().SetLedColour(key, LedColour{light.Red, light.Green, light.Blue, 255});
  WakeLighting();
  const int group = View().SelectedCustomGroup();
  if (group < 0) return 1;
  if (loaded) {
    profile_.SetCustomColours(group, ToCustomColours(LedColours()));
    SaveProfile();
  }
  const int result = SendColourTable(ColourTable(false), light.CustomGroup);
  return result == CommandResult::Success ? 1 : result;
}

}  // namespace skarvel

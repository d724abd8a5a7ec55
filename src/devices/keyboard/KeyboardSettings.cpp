// The settings the window's event routing and the command-line tool change: store-and-send and
// store-only, as the system page, the light panel and the key panel use them.
#include "devices/keyboard/TarvelKeyboardDevice.h"

namespace skarvel {

namespace {

// Maps an option to its checkbox on the system page; kKey6, and any value that is not one of the
// enumerators, falls through to the key-6 control.
ControlRef OptionControl(KeyboardOption option) {
  switch (option) {
    case KeyboardOption::kWinLock:
      return {PageControl::kWinLock};
    case KeyboardOption::kWFlag:
      return {PageControl::kWFlag};
    case KeyboardOption::kKey6:
      break;
  }
  return {PageControl::kKey6};
}

// Returns a reference into `stages`, so the caller writes the chosen flag in place; kKey6 and any
// unlisted value land on Key6Flag.
uint16_t& OptionFlag(KeyboardSystemStages& stages, KeyboardOption option) {
  switch (option) {
    case KeyboardOption::kWinLock:
      return stages.WinFlag;
    case KeyboardOption::kWFlag:
      return stages.WFlag;
    case KeyboardOption::kKey6:
      break;
  }
  return stages.Key6Flag;
}

}  // namespace

// Returns an empty result when no profile can be loaded. Otherwise it stores the flag as 1 or 0,
// copies the stages into the profile, ticks the checkbox to match, and then saves and sends the
// block with default block arguments.
SettingResult CTarvelKeyboardDevice::ChangeOption(KeyboardOption option, bool on) {
  if (!EnsureProfileLoaded()) return {};
  OptionFlag(systemStages_, option) = on ? 1 : 0;
  profile_.SetSystemStages(systemStages_);
  View().SetSelected(OptionControl(option), on, false);
  return StoreAndSend(ProfileBlockArgs{});
}

// The screen size is ignored. The range check comes first, so with a count of 4 an index of 4 or
// -1 is refused before any profile is loaded.
SettingResult CTarvelKeyboardDevice::ChangeReportRate(int index, int, int) {
  if (index < 0 || index >= kKeyboardReportRateCount || !EnsureProfileLoaded()) return {};
  ShowReportRate(index);
  systemStages_.PollingRate = static_cast<uint16_t>(index);
  profile_.SetSystemStages(systemStages_);
  return StoreAndSend(ProfileBlockArgs{});
}

SettingResult CTarvelKeyboardDevice::StoreRepeatDelay(int n) {
  // The delay is stored and saved only; the keyboard's block carries no repeat delay.
  if (n < 0 || n >= kKeyboardRepeatDelayCount || !EnsureProfileLoaded()) return {};
  ShowRepeatDelay(n);
  systemStages_.RepeatDelay = static_cast<uint16_t>(n);
  profile_.SetSystemStages(systemStages_);
  return StoreOnly();
}

SettingResult CTarvelKeyboardDevice::StoreRepeatRate(int value) {
  // The bound keeps the uint16_t cast exact: 65535 is stored, while 70000 is refused instead of
  // wrapping to 4464.
  if (value < 0 || value > 0xFFFF || !EnsureProfileLoaded()) return {};
  systemStages_.Repeat = static_cast<uint16_t>(value);
  profile_.SetSystemStages(systemStages_);
  return StoreOnly();
}

SettingResult CTarvelKeyboardDevice::StoreKeyAssignment(int key, const KeyAssignment& assignment) {
  // Unlike the other stores, the profile is loaded before the key is checked, because the key list
  // it checks against comes from the profile.
  if (!EnsureProfileLoaded() || key < 0 || static_cast<std::size_t>(key) >= keyList_.size()) {
    return {};
  }
  // Only the `current` assignment of the entry is replaced; the rest of the entry stays.
  keyList_[static_cast<std::size_t>(key)].current = assignment;
  profile_.SetKeyList(keyList_);
  View().RefreshKeyList(keyList_);
  return StoreOnly();
}

int CTarvelKeyboardDevice::WriteKeysAndMacros() {
  // Returns -1 without a loaded profile; otherwise returns SaveKeysAndWrite's code.
  if (!EnsureProfileLoaded()) return -1;
  return SaveKeysAndWrite(keyList_);
}

SettingResult CTarvelKeyboardDevice::ApplyLight(const LightInfoRecord& record) {
  if (!EnsureProfileLoaded()) return {};
  // The light hold is cleared before the record lands, so the new record is what takes effect.
  ClearLightHold();
  SetLightInfo(record);
  SettingResult result;
  // `accepted` is set even when the save or the send fails; those outcomes are reported in `saved`
  // and `sent`.
  result.accepted = true;
  result.saved = SaveProfile();
  // Runs after the save, so the model and the panel are rebuilt from the record now in the profile
  // before the block is built from CurrentLight.
  ApplyProfileToModel();
  result.sent = WriteProfileBlock(ProfileBlockArgs{});
  return result;
}

SettingResult CTarvelKeyboardDevice::ChangeCustomGroup(int group) {
  if (group < 0 || group > kHighestCustomGroup || !EnsureProfileLoaded()) return {};
  profile_.SetCustomGroup(group);
  // This save's result is discarded; `result` reports only what StoreAndSend returns.
  SaveProfile();
  LightInfoRecord light = CurrentLight();
  light.CustomGroup = static_cast<uint8_t>(group);
  SetLightInfo(light);
  SettingResult result = StoreAndSend(ProfileBlockArgs{});
  // The group's colours go to the LEDs and to the keyboard after the block is sent. The result of
  // that colour write is not part of `result`.
  TakeCustomGroupColours(group);
  WriteCustomColours();
  return result;
}

SettingResult CTarvelKeyboardDevice::FillCustomColours(bool on) {
  if (!EnsureProfileLoaded()) return {};
  const LightInfoRecord light = CurrentLight();
  // The alpha is always 255. Off means black with alpha 255, not a dimmed LED.
  const LedColour colour =
      on ? LedColour{light.Red, light.Green, light.Blue, 255} : LedColour{0, 0, 0, 255};
  Lighting().FillLeds(colour);
  WakeLighting();
  SettingResult result;
  result.accepted = true;
  result.sent = WriteCustomColours();
  const int group = View().SelectedCustomGroup();
  // Without a group selected on the light panel (a negative value), the LEDs are written but
  // nothing is stored in the profile, so `saved` stays at its default.
  if (group >= 0) {
    std::vector<CustomKeyColour> colours(
        static_cast<std::size_t>(LedCount()),
        {colour.red, colour.green, colour.blue, colour.brightness});
    profile_.SetCustomColours(group, colours);
    result.saved = SaveProfile();
  }
  return result;
}

SettingResult CTarvelKeyboardDevice::StoreKeyColours(
    int group, const std::vector<std::pair<int, Rgb>>& colours) {
  if (group < 0 || group > kHighestCustomGroup || !EnsureProfileLoaded()) return {};
  const int count = LedCount();
  for (const auto& [key, colour] : colours) {
    // Every key is checked before anything changes, so a single bad key refuses the whole batch
    // and leaves the group untouched.
    if (key < 0 || key >= count) return {};
  }
  std::vector<CustomKeyColour> stored = profile_.GetCustomColours(group, count);
  for (const auto& [key, colour] : colours) {
    // The pairs are applied in order, so when one key appears twice the later colour wins; the
    // alpha is set to 255.
    stored[static_cast<std::size_t>(key)] = {colour.red, colour.green, colour.blue, 255};
  }
  profile_.SetCustomColours(group, stored);
  SettingResult result = StoreOnly();
  const LightInfoRecord light = CurrentLight();
  // The colours are sent only when the custom effect is showing this same group. Otherwise they
  // wait in the profile until that group is chosen.
  if (light.SelectItem == kCustomColourEffect && light.CustomGroup == group) {
    TakeCustomGroupColours(group);
    result.sent = WriteCustomColours();
  }
  return result;
}

}  // namespace skarvel

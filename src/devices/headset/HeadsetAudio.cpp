// The headset's audio side: the library's start-up, the probe and read-back of the chip's
// settings, the audio setters and the custom equalisers.
#include <algorithm>
#include <cmath>

#include "audio/AudioProperties.h"
#include "devices/headset/TarvelHS6533Device.h"
#include "platform/Diagnostics.h"

namespace skarvel {

namespace AudioResult = audio::AudioResult;
using audio::PropertyAccess;
using audio::PropertyValue;
namespace prop = audio::prop;

namespace {

// kFirstChannel is what the monitoring's level and scalar are probed and read back with; SetVolume
// and SendAudioProfile write both scalars with kAllChannels.
constexpr int32_t kAllChannels = -1;
constexpr int32_t kFirstChannel = 0;
constexpr int kLevelMax = 100;  // the level sliders run 0 to 100, the library's scalar 0 to 1

// A scalar level read back as a slider value.
int SliderOfScalar(float scalar) {
  // Rounds to the nearest slider step and clamps to 0..100: 0.347 gives 35, 1.2 gives 100 and a
  // negative scalar gives 0.
  return static_cast<int>(std::clamp<long>(std::lround(scalar * kLevelMax), 0, kLevelMax));
}

// What the chip's settings are probed with: each is read, and where that fails written with a
// neutral value (0), together with its companion setting when it has one.
struct ProbeRow {
  bool input;  // the input (microphone) device, else the output device
  std::string name;
  bool level = false;  // a volume level (floating point) rather than a number
  // Passed as the second value of both the read and the write; kAllChannels or kFirstChannel for
  // the volume levels, none for the rest.
  std::optional<int32_t> channel = std::nullopt;
  // Written with 0 only when the row's own setting could not be read and was written neutral;
  // empty for rows without one.
  std::string_view companion = {};
};

// Built once on the first call and returned by reference; the vector's order is the probe order:
// output surround, noise cancel, microphone level, the equaliser switch, each band slider, the
// room rows, then the input's mute, scalar, monitoring and voice changer rows.
const std::vector<ProbeRow>& ProbeRows() {
  static const std::vector<ProbeRow> rows = [] {
    std::vector<ProbeRow> r = {
        {false, std::string(prop::kSurroundEnable), false, std::nullopt,
         prop::kVirtualSurroundEffect},
        {false, std::string(prop::kSurroundRoom)},
        {false, std::string(prop::kSurroundMode)},
        {true, std::string(prop::kEnableNoiseCancel), false, std::nullopt,
         prop::kNoiseSelfCalibration},
        {true, std::string(prop::kVolumeControl), true, kAllChannels},
        {false, std::string(prop::kEnableEq)},
    };
    for (int band = 0; band < prop::kEqBandCount; ++band) {
      r.push_back({false, prop::EqSliderName(band)});
    }
    for (std::string_view name :
         {prop::kEnableRoomEffect, prop::kRoomEnvironment, prop::kRoomSize}) {
      r.push_back({false, std::string(name)});
    }
    r.push_back({true, std::string(prop::kMuteControl)});
    r.push_back({true, std::string(prop::kVolumeScalarControl), true, kAllChannels});
    r.push_back({true, std::string(prop::kAAVolumeControl), true, kFirstChannel});
    r.push_back({true, std::string(prop::kAAMuteControl)});
    r.push_back({true, std::string(prop::kAAVolumeScalarControl), true, kFirstChannel});
    r.push_back({true, std::string(prop::kEnableMagicVoice)});
    r.push_back({true, std::string(prop::kMagicVoiceSelection)});
    return r;
  }();
  return rows;
}

}  // namespace

// ---- the library ----

bool CTarvelHS6533Device::HasSide(Side side) const {
  // Without the library loaded neither side exists, so every property call below returns kNoDevice
  // and the setters return 0.
  if (!binding_.Loaded()) return false;
  return side == Side::Output ? binding_.HasOutputDevice() : binding_.HasInputDevice();
}

bool CTarvelHS6533Device::AudioAvailable() const {
  return HasSide(Side::Output) || HasSide(Side::Input);
}

int CTarvelHS6533Device::Property(Side side, std::string_view name, PropertyValue& value,
                                  std::optional<int32_t> second, PropertyAccess access) {
  // kNoDevice is returned without touching the binding when that side has no device.
  if (!HasSide(side)) return AudioResult::kNoDevice;
  const audio::AudioDeviceRecord record =
      side == Side::Output ? binding_.outputDevice() : binding_.inputDevice();
  return binding_.Property(record, name, value, second, access);
}

int CTarvelHS6533Device::Write(Side side, std::string_view name, PropertyValue value,
                               std::optional<int32_t> second) {
  return Property(side, name, value, second, PropertyAccess::Write);
}

std::optional<PropertyValue> CTarvelHS6533Device::Read(Side side, std::string_view name,
                                                       std::optional<int32_t> second) {
  PropertyValue value;
  // Any result other than kOk, a missing device included, comes back as nullopt, so callers cannot
  // tell a refusal from an absent device.
  if (Property(side, name, value, second, PropertyAccess::Read) != AudioResult::kOk) {
    return std::nullopt;
  }
  return value;
}

audio::AudioStartResult CTarvelHS6533Device::StartAudio() {
  // With no library the result stays default-constructed and nothing is probed; the start-up
  // messages are logged whatever the state.
  audioStart_ = library_ ? binding_.Start() : audio::AudioStartResult{};
  for (std::string_view message : audioStart_.messages) DiagLine(message);
  // Probe and read-back need both a successful start and an output device; a headset with only an
  // input device keeps its model as it was.
  if (audioStart_.state == audio::AudioStartState::Started && HasSide(Side::Output)) {
    ProbeAudioSettings();
    ReadAudioState();
  }
  return audioStart_;
}

void CTarvelHS6533Device::ProbeAudioSettings() {
  for (const ProbeRow& row : ProbeRows()) {
    const Side side = row.input ? Side::Input : Side::Output;
    if (!HasSide(side)) continue;
    // A setting that reads back is left as the chip has it; only unreadable ones are written.
    if (Read(side, row.name, row.channel)) continue;
    const PropertyValue neutral = row.level ? PropertyValue::Level(0.0F) : PropertyValue::Number(0);
    // Write results are ignored here; a refused write leaves the setting as it was.
    Write(side, row.name, neutral, row.channel);
    if (!row.companion.empty()) {
      // The surround effect takes its strength as a second value.
      const std::optional<int32_t> second =
          row.companion == prop::kVirtualSurroundEffect ? std::optional<int32_t>(0) : std::nullopt;
      Write(side, row.companion, PropertyValue::Number(0), second);
    }
  }
}

void CTarvelHS6533Device::ReadAudioState() {
  // Without an input device nothing is read and the model keeps what it held.
  if (!HasSide(Side::Input)) return;
  // Both helpers return true only when the read succeeds and the value converts.
  const auto readFloat = [&](std::string_view name, std::optional<int32_t> channel, float& out) {
    const std::optional<PropertyValue> value = Read(Side::Input, name, channel);
    return value && value->ToFloat(out);
  };
  const auto readInt = [&](std::string_view name, int32_t& out) {
    const std::optional<PropertyValue> value = Read(Side::Input, name);
    return value && value->ToInt(out);
  };

  // The microphone.
  HeadsetVolumeReadout mic;
  // Availability rests on the maximum alone; a failed minimum or step read leaves that field at
  // 0.0.
  mic.available = readFloat(prop::kMaxVol, std::nullopt, mic.maximum);
  readFloat(prop::kMinVol, std::nullopt, mic.minimum);
  readFloat(prop::kVolStep, std::nullopt, mic.step);
  mic.levelKnown = readFloat(prop::kVolumeControl, kAllChannels, mic.level);
  // The readout is replaced whole, so a value not read again does not linger from an earlier call.
  micReadout_ = mic;
  int32_t muted = 0;
  // The chip reports a mute flag, the model keeps the opposite: a chip value of 0 gives
  // MicInSelect 1 (microphone on), 1 gives 0.
  if (readInt(prop::kMuteControl, muted)) audioStages_.MicInSelect = muted == 0 ? 1 : 0;
  float scalar = 0.0F;
  if (readFloat(prop::kVolumeScalarControl, kAllChannels, scalar)) {
    // A scalar of 0.5 becomes MicInValue 50; an unreadable scalar leaves the model's value.
    audioStages_.MicInValue = SliderOfScalar(scalar);
  }

  // The monitoring, which not every chip has.
  HeadsetVolumeReadout monitor;
  monitor.available = readFloat(prop::kAAMaxVol, std::nullopt, monitor.maximum);
  // The panel is told before anything else is read, so the monitoring controls are marked unusable
  // even when the rest of this block is skipped.
  Panel().SetMonitorAvailable(monitor.available);
  // Without monitoring, the model's monitoring fields are kept and monitorReadout_ becomes a
  // default readout with available false.
  if (monitor.available) {
    readFloat(prop::kAAMinVol, std::nullopt, monitor.minimum);
    readFloat(prop::kAAVolStep, std::nullopt, monitor.step);
    monitor.levelKnown = readFloat(prop::kAAVolumeControl, kFirstChannel, monitor.level);
    if (readInt(prop::kAAMuteControl, muted)) audioStages_.MicMoniterSelect = muted == 0 ? 1 : 0;
    if (readFloat(prop::kAAVolumeScalarControl, kFirstChannel, scalar)) {
      audioStages_.MicMoniterValue = SliderOfScalar(scalar);
    }
  }
  monitorReadout_ = monitor;

  // The voice changer.
  int32_t value = 0;
  // The switch is read only when the input device's feature bits carry the voice changer bit; the
  // voice itself is read either way.
  if ((binding_.inputDevice().feature0 & prop::kVoiceChangerFeatureBit) != 0 &&
      readInt(prop::kEnableMagicVoice, value)) {
    audioStages_.MagicEnable = value != 0 ? 1 : 0;
  }
  // The chip counts voices from 0, the model from 1: chip value 2 becomes MagicType 3; values
  // outside 0..3 leave the model as it was.
  if (readInt(prop::kMagicVoiceSelection, value) && value >= 0 &&
      value < AudioControl::kVoiceCount) {
    audioStages_.MagicType = value + 1;
  }
}

// ---- setters ----

int CTarvelHS6533Device::StoreAudioStages() {
  // The profile in memory takes the stages even when the save that follows fails.
  hsProfile_->SetSystemSetStages(audioStages_);
  // Only a SaveProfile result of exactly 1 counts as saved; anything else is logged and reported
  // as -1.
  if (SaveProfile() == 1) return 1;
  DiagLine("headset audio setting not written to the profile file");
  return -1;
}

int CTarvelHS6533Device::SetVolume(bool monitor, int value) {
  // Range and device are checked before anything is written, so a refused value leaves chip, model
  // and panel unchanged.
  if (value < 0 || value > kLevelMax || !HasSide(Side::Input)) return 0;
  const std::string_view scalarName =
      monitor ? prop::kAAVolumeScalarControl : prop::kVolumeScalarControl;
  const std::string_view levelName = monitor ? prop::kAAVolumeControl : prop::kVolumeControl;
  // The slider value becomes the library's 0-to-1 scalar: 35 becomes 0.35.
  const float scalar = static_cast<float>(value) / kLevelMax;
  if (Write(Side::Input, scalarName, PropertyValue::Level(scalar), kAllChannels) !=
      AudioResult::kOk) {
    return 0;
  }
  HeadsetVolumeReadout& readout = monitor ? monitorReadout_ : micReadout_;
  float level = 0.0F;
  // The level is read back only to refresh the readout; if it cannot be read the readout keeps its
  // old level and the setter still goes on.
  const std::optional<PropertyValue> read = Read(Side::Input, levelName, kAllChannels);
  if (read && read->ToFloat(level)) {
    readout.level = level;
    readout.levelKnown = true;
  }
  // Model and panel change only after the chip took the scalar.
  if (monitor) {
    audioStages_.MicMoniterValue = value;
    Panel().SetMicMonitorLevel(value);
  } else {
    audioStages_.MicInValue = value;
    Panel().SetMicInLevel(value);
  }
  return StoreAudioStages();
}

int CTarvelHS6533Device::SetMute(bool monitor, bool muted) {
  if (!HasSide(Side::Input)) return 0;
  const std::string_view name = monitor ? prop::kAAMuteControl : prop::kMuteControl;
  // True writes 1 to the mute control; the model and panel below keep the inverse, "on" sense.
  if (Write(Side::Input, name, PropertyValue::Number(muted ? 1 : 0)) != AudioResult::kOk) return 0;
  if (monitor) {
    audioStages_.MicMoniterSelect = muted ? 0 : 1;
    Panel().SetMicMonitor(!muted);
  } else {
    audioStages_.MicInSelect = muted ? 0 : 1;
    Panel().SetMicIn(!muted);
  }
  return StoreAudioStages();
}

int CTarvelHS6533Device::SetMicVolume(int value) {
  return SetVolume(false, value);
}

int CTarvelHS6533Device::SetMicMute(bool muted) {
  return SetMute(false, muted);
}

int CTarvelHS6533Device::SetMonitorVolume(int value) {
  return SetVolume(true, value);
}

int CTarvelHS6533Device::SetMonitorMute(bool muted) {
  return SetMute(true, muted);
}

int CTarvelHS6533Device::SetVoiceChanger(bool on) {
  Panel().SetVoiceLayoutEnabled(on);
  if (!HasSide(Side::Input)) return 0;
  if (Write(Side::Input, prop::kEnableMagicVoice, PropertyValue::Number(on ? 1 : 0)) !=
      AudioResult::kOk) {
    return 0;
  }
  // The echo would be changed along with the voice; it is switched off with it.
  if (on &&
      Write(Side::Input, prop::kEnableMicEcho, PropertyValue::Number(0)) != AudioResult::kOk) {
    return 0;
  }
  // The model changes only after both writes were taken; switching off writes only the switch and
  // leaves the echo setting as it is.
  audioStages_.MagicEnable = on ? 1 : 0;
  Panel().SetVoiceChangerShown(on);
  return StoreAudioStages();
}

int CTarvelHS6533Device::SelectVoice(int n) {
  if (n < 1 || n > AudioControl::kVoiceCount || !HasSide(Side::Input)) return 0;
  // Voice n is written as n - 1: voice 1 is chip value 0, voice 4 is 3.
  if (Write(Side::Input, prop::kMagicVoiceSelection, PropertyValue::Number(n - 1)) !=
      AudioResult::kOk) {
    return 0;
  }
  audioStages_.MagicType = n;
  Panel().ShowVoice(n);
  return StoreAudioStages();
}

// ---- equaliser ----

int CTarvelHS6533Device::WriteEqBands(const EqBandValues& bands) {
  // The switch goes first; the loop stops at the first result other than kOk, so bands after a
  // refused one are not written and that result is returned.
  int result = Write(Side::Output, prop::kEnableEq, PropertyValue::Number(1));
  for (int band = 0; band < kEqBands && result == AudioResult::kOk; ++band) {
    result = Write(Side::Output, prop::EqSliderName(band),
                   PropertyValue::Number(bands[static_cast<std::size_t>(band)]));
  }
  return result;
}

void CTarvelHS6533Device::ShowEqBands(std::span<const int32_t> bands) {
  HeadsetAudioPanel panel = Panel();
  // At most kEqBands sliders are set; a shorter span leaves the remaining sliders as they were.
  for (std::size_t i = 0; i < bands.size() && i < static_cast<std::size_t>(kEqBands); ++i) {
    panel.SetBand(static_cast<int>(i), bands[i]);
  }
}

namespace {

EqBandValues ToBands(const std::vector<int32_t>& list) {
  EqBandValues bands{};
  // Copies up to the array's size and leaves the rest 0: a seven-entry list gives bands 7 to 9 of
  // 0; longer lists are cut.
  std::copy_n(list.begin(), std::min<std::size_t>(list.size(), bands.size()), bands.begin());
  return bands;
}

}  // namespace

int CTarvelHS6533Device::SelectEqPreset(int n) {
  if (!HasSide(Side::Output)) return 0;
  // EqPresetBands yields bands only for preset numbers it knows; any other n falls through to the
  // custom check.
  if (const std::optional<EqBandValues> preset = EqPresetBands(n)) {
    if (WriteEqBands(*preset) != AudioResult::kOk) return 0;
    ShowEqBands(*preset);
    HeadsetAudioPanel panel = Panel();
    panel.MarkEqPreset(n);
    panel.EnableCustomEq(false);
    audioStages_.EqType = n;
    // The preset's bands are also stored in the profile under its number, and RefreshKindPanels
    // shows those stored bands for it.
    hsProfile_->SetEqBands(n, *preset);
    return StoreAudioStages();
  }
  if (n != kCustomEqPreset) return 0;
  // The custom equaliser: the bands of the custom one selected last (flat when there is none).
  const int32_t selection = audioStages_.CustomEqSeletIndex;
  const std::size_t saved = CustomEqNames().size();
  // A negative or stale selection, or no saved equalisers, gives all-zero bands: selection 2 with
  // two saved names is out of range and flat.
  const EqBandValues bands = selection >= 0 && static_cast<std::size_t>(selection) < saved
                                 ? ToBands(hsProfile_->GetCustomEqBands(selection))
                                 : EqBandValues{};
  if (WriteEqBands(bands) != AudioResult::kOk) return 0;
  ShowEqBands(bands);
  HeadsetAudioPanel panel = Panel();
  panel.MarkEqPreset(kCustomEqPreset);
  panel.EnableCustomEq(true);
  audioStages_.EqType = kCustomEqPreset;
  return StoreAudioStages();
}

int CTarvelHS6533Device::SetEqBand(int band, int value) {
  if (band < 0 || band >= kEqBands || !HasSide(Side::Output)) return 0;
  HeadsetAudioPanel panel = Panel();
  // The panel switches to the custom equaliser before the write, so it shows custom even when the
  // chip refuses the band.
  if (panel.ChosenPreset() != kCustomEqPreset) {
    panel.MarkEqPreset(kCustomEqPreset);
    panel.EnableCustomEq(true);
  }
  if (Write(Side::Output, prop::EqSliderName(band), PropertyValue::Number(value)) !=
      AudioResult::kOk) {
    return 0;
  }
  panel.SetBand(band, value);
  // Neither EqType nor the profile changes and nothing is saved, so RefreshKindPanels later marks
  // the stored preset again.
  return 1;
}

std::vector<std::string> CTarvelHS6533Device::CustomEqNames() {
  // A fresh copy of the profile's list on each call.
  return hsProfile_->GetCustomEqNames();
}

void CTarvelHS6533Device::ShowCustomEqNames() {
  const std::vector<std::string> names = CustomEqNames();
  const int32_t selected = audioStages_.CustomEqSeletIndex;
  // A selection outside the list is shown as -1 (none chosen) without changing the model.
  const bool valid = selected >= 0 && static_cast<std::size_t>(selected) < names.size();
  Panel().ShowEqNames(names, valid ? selected : -1);
}

std::optional<bool> CTarvelHS6533Device::SurroundOn() {
  int32_t on = 0;
  const std::optional<PropertyValue> value = Read(Side::Output, prop::kSurroundEnable);
  // Unreadable, no output device included, gives nullopt rather than false.
  if (!value || !value->ToInt(on)) return std::nullopt;
  return on != 0;
}

int CTarvelHS6533Device::ApplyCustomEq(int selection) {
  const std::size_t saved = CustomEqNames().size();
  // The selection is checked against the saved names before the device, so a bad index returns 0
  // even without audio.
  if (selection < 0 || static_cast<std::size_t>(selection) >= saved) return 0;
  if (!HasSide(Side::Output)) return 0;
  const EqBandValues bands = ToBands(hsProfile_->GetCustomEqBands(selection));
  if (WriteEqBands(bands) != AudioResult::kOk) return 0;
  ShowEqBands(bands);
  HeadsetAudioPanel panel = Panel();
  panel.MarkEqPreset(kCustomEqPreset);
  panel.EnableCustomEq(true);
  audioStages_.CustomEqSeletIndex = selection;
  // What the chip plays now is the custom equaliser, whichever preset was chosen before.
  audioStages_.EqType = kCustomEqPreset;
  // Called after CustomEqSeletIndex changes so the list marks the new selection.
  ShowCustomEqNames();
  return StoreAudioStages();
}

int CTarvelHS6533Device::SaveCustomEq(const std::string& name, std::optional<EqBandValues> bands) {
  // An empty name or one of only spaces and tabs is refused; any other name is stored exactly as
  // given, surrounding spaces included.
  if (name.find_first_not_of(" \t") == std::string::npos) return 0;
  if (!bands) {
    HeadsetAudioPanel panel = Panel();
    EqBandValues fromSliders{};
    for (int band = 0; band < kEqBands; ++band) {
      // Every slider must exist; one missing refuses the save before anything is stored.
      if (!panel.HasBand(band)) return 0;
      fromSliders[static_cast<std::size_t>(band)] = panel.GetBand(band);
    }
    bands = fromSliders;
  }
  std::vector<std::string> names = CustomEqNames();
  const auto found = std::find(names.begin(), names.end(), name);
  // An existing name gives its own position; a new name gives names.size(), the slot it will be
  // appended at.
  const std::size_t index = static_cast<std::size_t>(found - names.begin());
  // With kMaxIndex + 1 names already saved, a new name would land at kMaxIndex + 1 and is refused,
  // while an existing name can still take new bands.
  if (index > static_cast<std::size_t>(CBasicProfiledata::kMaxIndex)) return 0;
  // The names list is rewritten only for a new name; an existing one keeps its place and just gets
  // the new bands.
  if (found == names.end()) {
    names.push_back(name);
    hsProfile_->SetCustomEqNames(names);
  }
  hsProfile_->SetCustomEqBands(static_cast<int32_t>(index), *bands);
  audioStages_.CustomEqSeletIndex = static_cast<int32_t>(index);
  Panel().SetEqName("");
  ShowCustomEqNames();
  return StoreAudioStages();
}

int CTarvelHS6533Device::DeleteCustomEq(int index) {
  std::vector<std::string> names = CustomEqNames();
  if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return 0;
  const int32_t last = static_cast<int32_t>(names.size()) - 1;
  // Each later entry's bands move down one slot: deleting 1 of a, b, c, d copies c's bands to slot
  // 1 and d's to slot 2.
  for (int32_t j = index; j < last; ++j) {
    hsProfile_->SetCustomEqBands(j, ToBands(hsProfile_->GetCustomEqBands(j + 1)));
  }
  // The last slot is zeroed so the profile keeps no bands beyond the shortened list.
  hsProfile_->SetCustomEqBands(last, EqBandValues{});
  names.erase(names.begin() + index);
  hsProfile_->SetCustomEqNames(names);
  int32_t& selected = audioStages_.CustomEqSeletIndex;
  // Deleting the selected entry selects entry 0; a selection after it moves down with its entry (3
  // becomes 2 above); with the list now empty, 0 is out of range and shown as none.
  if (selected == index) {
    selected = 0;
  } else if (selected > index) {
    --selected;
  }
  // The chip and EqType are left alone: the chip keeps the bands it had.
  ShowCustomEqNames();
  return StoreAudioStages();
}

// ---- panels and whole profiles ----

void CTarvelHS6533Device::RefreshKindPanels() {
  const HeadsetSystemStages s = audioStages_;
  HeadsetAudioPanel panel = Panel();
  // An EqType outside 1 to 13 leaves every preset option cleared.
  panel.MarkEqPreset(s.EqType);
  panel.EnableCustomEq(s.EqType == kCustomEqPreset);
  // Presets show the bands stored in the profile for them, the custom equaliser the selected saved
  // one; otherwise the sliders keep what they show.
  if (s.EqType >= 1 && s.EqType <= kEqPresetCount) {
    ShowEqBands(hsProfile_->GetEqBands(s.EqType));
  } else if (s.EqType == kCustomEqPreset && s.CustomEqSeletIndex >= 0 &&
             static_cast<std::size_t>(s.CustomEqSeletIndex) < CustomEqNames().size()) {
    ShowEqBands(hsProfile_->GetCustomEqBands(s.CustomEqSeletIndex));
  }
  panel.SetMicIn(s.MicInSelect != 0);
  panel.SetMicInLevel(s.MicInValue);
  panel.SetMicMonitor(s.MicMoniterSelect != 0);
  panel.SetMicMonitorLevel(s.MicMoniterValue);
  panel.SetVoiceChangerShown(s.MagicEnable != 0);
  // A MagicType outside 1 to 4 leaves all four voices cleared.
  panel.ShowVoice(s.MagicType);
  ShowCustomEqNames();
}

void CTarvelHS6533Device::SendAudioProfile() {
  const HeadsetSystemStages s = audioStages_;
  // Each write stands alone and its result is ignored, so a refused setting does not stop the
  // rest.
  if (HasSide(Side::Input)) {
    // Levels outside 0..100 are skipped; 50 is sent as 0.5.
    if (s.MicInValue >= 0 && s.MicInValue <= kLevelMax) {
      Write(Side::Input, prop::kVolumeScalarControl,
            PropertyValue::Level(static_cast<float>(s.MicInValue) / kLevelMax), kAllChannels);
    }
    // The mute written is the inverse of the select flag: MicInSelect 1 writes 0.
    Write(Side::Input, prop::kMuteControl, PropertyValue::Number(s.MicInSelect != 0 ? 0 : 1));
    if (s.MicMoniterValue >= 0 && s.MicMoniterValue <= kLevelMax) {
      Write(Side::Input, prop::kAAVolumeScalarControl,
            PropertyValue::Level(static_cast<float>(s.MicMoniterValue) / kLevelMax), kAllChannels);
    }
    Write(Side::Input, prop::kAAMuteControl,
          PropertyValue::Number(s.MicMoniterSelect != 0 ? 0 : 1));
    Write(Side::Input, prop::kEnableMagicVoice, PropertyValue::Number(s.MagicEnable != 0 ? 1 : 0));
    // As in SetVoiceChanger, the echo is written off whenever the voice changer is on.
    if (s.MagicEnable != 0) Write(Side::Input, prop::kEnableMicEcho, PropertyValue::Number(0));
    if (s.MagicType >= 1 && s.MagicType <= AudioControl::kVoiceCount) {
      Write(Side::Input, prop::kMagicVoiceSelection, PropertyValue::Number(s.MagicType - 1));
    }
  }
  if (!HasSide(Side::Output)) return;
  // Presets are sent from EqPresetBands, the custom equaliser from the selected saved bands;
  // otherwise the chip's equaliser is not written.
  if (const std::optional<EqBandValues> preset = EqPresetBands(s.EqType)) {
    WriteEqBands(*preset);
  } else if (s.EqType == kCustomEqPreset && s.CustomEqSeletIndex >= 0 &&
             static_cast<std::size_t>(s.CustomEqSeletIndex) < CustomEqNames().size()) {
    WriteEqBands(ToBands(hsProfile_->GetCustomEqBands(s.CustomEqSeletIndex)));
  }
}

}  // namespace skarvel

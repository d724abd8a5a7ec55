/*
 * Maps the headset's audio settings onto controls of the page view. Each setter or getter forwards
 * to view_ with a fixed ControlRef. Grouped controls (equaliser presets, bands and voices) are
 * addressed by a 1-based index within their PageControl id. The slider getters return -1 when the
 * page lacks the control, so a caller can tell a missing control from a value.
 */
#include "devices/headset/AudioPanel.h"

namespace skarvel {

namespace {

constexpr ControlRef kCustomEqLayout{PageControl::kCustomEqRow};
constexpr ControlRef kCustomEqNameEdit{PageControl::kCustomEqName};
constexpr ControlRef kCustomEqList{PageControl::kCustomEqList};
constexpr ControlRef kMicInOption{PageControl::kMicOn};
constexpr ControlRef kMicInSlider{PageControl::kMicLevel};
constexpr ControlRef kMonitorOption{PageControl::kMonitorOn};
constexpr ControlRef kMonitorSlider{PageControl::kMonitorLevel};
constexpr ControlRef kVoiceChangerOption{PageControl::kVoiceChanger};
constexpr ControlRef kVoiceLayout{PageControl::kVoiceRow};

}  // namespace

using namespace AudioControl;

// Works like a radio group: selects preset n and deselects the rest, so an n outside 1 to
// kEqOptionCount leaves none selected.
void HeadsetAudioPanel::MarkEqPreset(int n) {
  for (int i = 1; i <= kEqOptionCount; ++i) {
    view_.SetSelected(ControlRef{PageControl::kEqPreset, i}, i == n, false);
  }
}

// Returns the first selected preset index, or 0 when none is selected.
int HeadsetAudioPanel::ChosenPreset() const {
  for (int i = 1; i <= kEqOptionCount; ++i) {
    if (view_.IsSelected(ControlRef{PageControl::kEqPreset, i})) return i;
  }
  return 0;
}

void HeadsetAudioPanel::EnableCustomEq(bool on) {
  view_.SetEnabled(kCustomEqLayout, on);
}

void HeadsetAudioPanel::SetBand(int i, int value) {
  view_.SetValue(ControlRef{PageControl::kEqBand, i}, value);
}

// A result of -1 means band i is not on the page; HasBand answers that question on its own.
int HeadsetAudioPanel::GetBand(int i) const {
  const ControlRef name{PageControl::kEqBand, i};
  return view_.HasControl(name) ? view_.GetValue(name) : -1;
}

bool HeadsetAudioPanel::HasBand(int i) const {
  return view_.HasControl(ControlRef{PageControl::kEqBand, i});
}

void HeadsetAudioPanel::SetEqName(std::string_view text) {
  view_.SetText(kCustomEqNameEdit, text, TextKind::kLiteral);
}

std::string HeadsetAudioPanel::GetEqName() const {
  return view_.GetText(kCustomEqNameEdit);
}

void HeadsetAudioPanel::ShowEqNames(const std::vector<std::string>& names, int current) {
  view_.SetItems(kCustomEqList, names, current);
}

int HeadsetAudioPanel::CurrentEqIndex() const {
  return view_.CurrentItem(kCustomEqList);
}

void HeadsetAudioPanel::SetMicIn(bool on) {
  view_.SetSelected(kMicInOption, on, false);
}

void HeadsetAudioPanel::SetMicMonitor(bool on) {
  view_.SetSelected(kMonitorOption, on, false);
}

bool HeadsetAudioPanel::MicInOn() const {
  return view_.IsSelected(kMicInOption);
}

bool HeadsetAudioPanel::MicMonitorOn() const {
  return view_.IsSelected(kMonitorOption);
}

void HeadsetAudioPanel::SetMicInLevel(int value) {
  view_.SetValue(kMicInSlider, value);
}

int HeadsetAudioPanel::GetMicInLevel() const {
  return view_.HasControl(kMicInSlider) ? view_.GetValue(kMicInSlider) : -1;
}

void HeadsetAudioPanel::SetMicMonitorLevel(int value) {
  view_.SetValue(kMonitorSlider, value);
}

int HeadsetAudioPanel::GetMicMonitorLevel() const {
  return view_.HasControl(kMonitorSlider) ? view_.GetValue(kMonitorSlider) : -1;
}

// Enables or disables the monitor option and its slider together, so the two never disagree.
void HeadsetAudioPanel::SetMonitorAvailable(bool available) {
  view_.SetEnabled(kMonitorOption, available);
  view_.SetEnabled(kMonitorSlider, available);
}

void HeadsetAudioPanel::SetVoiceLayoutEnabled(bool on) {
  view_.SetEnabled(kVoiceLayout, on);
}

// Keeps the voice layout's enabled state in step with the option's selection.
void HeadsetAudioPanel::SetVoiceChangerShown(bool on) {
  view_.SetSelected(kVoiceChangerOption, on, false);
  SetVoiceLayoutEnabled(on);
}

// Returns an int, 1 or 0, rather than a bool.
int HeadsetAudioPanel::IsVoiceChangerOn() const {
  return view_.IsSelected(kVoiceChangerOption) ? 1 : 0;
}

// Uses the same radio pattern as MarkEqPreset, over kVoiceCount voices.
void HeadsetAudioPanel::ShowVoice(int n) {
  for (int i = 1; i <= kVoiceCount; ++i) {
    view_.SetSelected(ControlRef{PageControl::kVoice, i}, i == n, false);
  }
}

}  // namespace skarvel

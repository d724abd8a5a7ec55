#include "devices/headset/AudioPanel.h"

namespace skarvel {

namespace {

std::string Indexed(std::string_view prefix, int n) {
  return std::string(prefix) + std::to_string(n);
}

}  // namespace

using namespace AudioControl;

void HeadsetAudioPanel::MarkEqPreset(int n) {
  for (int i = 1; i <= kEqOptionCount; ++i) {
    view_.SetSelected(Indexed(kEqOptionPrefix, i), i == n, false);
  }
}

int HeadsetAudioPanel::ChosenPreset() const {
  for (int i = 1; i <= kEqOptionCount; ++i) {
    if (view_.IsSelected(Indexed(kEqOptionPrefix, i))) return i;
  }
  return 0;
}

void HeadsetAudioPanel::EnableCustomEq(bool on) {
  view_.SetEnabled(kCustomEqLayout, on);
}

void HeadsetAudioPanel::SetBand(int i, int value) {
  view_.SetValue(Indexed(kEqSliderPrefix, i), value);
}

int HeadsetAudioPanel::GetBand(int i) const {
  const std::string name = Indexed(kEqSliderPrefix, i);
  return view_.HasControl(name) ? view_.GetValue(name) : -1;
}

bool HeadsetAudioPanel::HasBand(int i) const {
  return view_.HasControl(Indexed(kEqSliderPrefix, i));
}

void HeadsetAudioPanel::SetEqName(std::string_view text) {
  view_.SetText(kCustomEqNameEdit, text, TextKind::kLiteral);
}

std::string HeadsetAudioPanel::GetEqName() const {
  return view_.GetText(kCustomEqNameEdit);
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

void HeadsetAudioPanel::SetMonitorAvailable(bool available) {
  view_.SetEnabled(kMonitorOption, available);
  view_.SetEnabled(kMonitorSlider, available);
}

void HeadsetAudioPanel::SetVoiceLayoutEnabled(bool on) {
  view_.SetEnabled(kVoiceLayout, on);
}

void HeadsetAudioPanel::SetVoiceChangerShown(bool on) {
  view_.SetSelected(kVoiceChangerOption, on, false);
  SetVoiceLayoutEnabled(on);
}

int HeadsetAudioPanel::IsVoiceChangerOn() const {
  return view_.IsSelected(kVoiceChangerOption) ? 1 : 0;
}

void HeadsetAudioPanel::ShowVoice(int n) {
  for (int i = 1; i <= kVoiceCount; ++i) {
    view_.SetSelected(Indexed(kVoiceOptionPrefix, i), i == n, false);
  }
}

}  // namespace skarvel

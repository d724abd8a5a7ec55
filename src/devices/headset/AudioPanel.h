// The headset page's audio controls, reached through the device's view: the
// equaliser presets and bands, the microphone and monitoring switches and levels, the custom
// equaliser's name field, and the voice changer's switch and voices.
//
// The panel only shows and reads values; the headset device object decides what they mean for
// the chip and the profile. Nothing here raises a change event: the device sets what it has
// applied. A control the page does not have is skipped; reading one gives -1 (levels, bands) or
// "off". The panel keeps no state of its own: what is chosen is what the controls show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devices/DeviceView.h"

namespace skarvel {

namespace AudioControl {
inline constexpr int kEqOptionCount = 13;
inline constexpr int kVoiceCount = 4;
}  // namespace AudioControl

class HeadsetAudioPanel {
 public:
  explicit HeadsetAudioPanel(DeviceView& view) : view_(view) {}

  // ---- equaliser ----

  // Clears the 13 preset options and selects option n when n is 1 to 13.
  void MarkEqPreset(int n);
  // The selected preset option (1 to 13), 0 when none is.
  int ChosenPreset() const;
  void EnableCustomEq(bool on);
  // Band slider i (0 to 9); a missing slider reads as -1 and HasBand says so.
  void SetBand(int i, int value);
  int GetBand(int i) const;
  bool HasBand(int i) const;
  // The name typed for saving the current bands.
  void SetEqName(std::string_view text);
  std::string GetEqName() const;
  // The saved custom equalisers' names, `current` chosen among them (-1: none).
  void ShowEqNames(const std::vector<std::string>& names, int current);
  // The chosen saved equaliser, -1 when none is.
  int CurrentEqIndex() const;

  // ---- microphone and monitoring ----

  void SetMicIn(bool on);
  void SetMicMonitor(bool on);
  bool MicInOn() const;
  bool MicMonitorOn() const;
  void SetMicInLevel(int value);
  int GetMicInLevel() const;  // -1 without the slider
  void SetMicMonitorLevel(int value);
  int GetMicMonitorLevel() const;  // -1 without the slider
  // Marks the monitoring controls usable or not (a chip without monitoring).
  void SetMonitorAvailable(bool available);

  // ---- voice changer ----

  void SetVoiceLayoutEnabled(bool on);
  // Sets the switch, then the voices' usability with it.
  void SetVoiceChangerShown(bool on);
  // 1 when the switch is on, else 0 (0 also without the control).
  int IsVoiceChangerOn() const;
  // Clears the four voices and selects voice n when n is 1 to 4.
  void ShowVoice(int n);

 private:
  DeviceView& view_;
};

}  // namespace skarvel

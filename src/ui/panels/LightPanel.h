// CLightControlUI: the light panel of a device page ("LightControlItem").
//
// It shows the device's light record and audio-light record in the panel's named controls,
// enables and shows the parameter groups the selected mode uses (lighting/LightLayout.h), and
// turns every edit of the user into a new record that the device object stores in its profile
// and sends. The device object reaches the panel through its page (LightPanelView); the window
// routes the panel's control events to HandleEvent.
//
// Two flows run the device's operations:
//   light-apply: the device's current record with the event's fields replaced, the light-hold
//     flag cleared (not for the keyboard's extra mode), then store, save, show again and send.
//     The keyboard, mouse pad and headset have ApplyLight for this; the mouse runs the steps.
//   audio-apply: the audio record read back from the panel (GetAudioLight), the event's colour
//     change, then SetAudioLight, SaveProfile and ApplyProfileToModel. Nothing is sent: the
//     computer renders the music effect from this record.
// The keyboard's custom groups and custom colouring are its own operations (ChangeCustomGroup,
// FillCustomColours).
//
// Controls are looked up by name through the page; a missing one is skipped (getters give 0, -1
// or opaque black), except that the audio operations stop and write a skin-defect line to the
// diagnostics.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "devices/catalogue/Catalogue.h"
#include "lighting/LightColour.h"
#include "lighting/LightLists.h"
#include "profiles/ProfileRecords.h"
#include "ui/panels/PanelHost.h"
#include "ui/panels/PanelViews.h"

class QWidget;

namespace skarvel::ui {

class DevicePage;

class CLightControlUI final : public DevicePanel, public LightPanelView {
 public:
  // `panelKind` is the device type number of the page's kind (1 keyboard, 2 mouse, 3 mouse pad,
  // 7 headset); Bind takes the device's own.
  CLightControlUI(DevicePage& page, int panelKind, PanelHost& host);

  // ---- DevicePanel ----
  void Bind(CTarvelUSBDevice& device) override;
  bool Owns(const QString& controlName) const override;
  bool HandleEvent(const UiEvent& event) override;

  // ---- LightPanelView ----
  void ShowLightRecord(const LightInfoRecord& record) override;
  LightInfoRecord LightRecord() const override;
  void ShowAudioLightRecord(const AudioLightInfoRecord& record) override;
  // The audio record as the controls hold it; the audio colour button's colour is taken as the
  // edited colour unless an audio-apply without read colour is running.
  AudioLightInfoRecord AudioLightRecord() const override;
  int SelectedCustomGroup() const override;
  void ShowLightLists(const DeviceLightLists& lists) override;
  void SetSameModeAllowed(bool allowed) override;

  // ---- the panel's own operations ----
  void SetPanelKind(int kind) { panelKind_ = kind; }
  int PanelKind() const { return panelKind_; }
  // Rebuilds the mode list (text and user data: the mode's language key; invisible modes keep
  // their place but are not offered) and sets the slider maxima.
  void FillModeList(const std::vector<LightMode>& modes, int brightnessMax, int speedMax);
  // Selects mode `index` (none when out of range) and applies its layout.
  void SelectMode(int index);
  void ApplyOutsideChange(const std::function<void(LightInfoRecord&)>& change) override;
  int SelectedMode() const;
  int Brightness() const;
  int Speed() const;
  uint32_t PaletteColour() const;
  bool MultiColour() const;
  int ExtraModeIndex() const;
  // Shows an audio record: the audio mode, the edited colour (foreground or background), and
  // the audio colour groups enabled unless the mode takes no colours.
  void ShowAudioLightInfo(const AudioLightInfoRecord& record);
  // The last shown audio record with the mode, the options and (with `readColour`) the audio
  // colour button's colour as the edited colour.
  AudioLightInfoRecord ReadAudioLightInfo(bool readColour) const;

 private:
  QWidget* Control(std::string_view name) const;
  bool Owns(const UiEvent& event) const;
  void ApplyLayout();
  void ShowColour(uint8_t red, uint8_t green, uint8_t blue);
  void ShowNumber(std::string_view label, int value);

  // The flows of the events.
  void LightApply(const std::function<void(LightInfoRecord&)>& change, bool clearHold);
  // A single colour picked (palette or preset): light-apply with it, multi-colour off, shown.
  void ApplyColour(const Rgb& colour);
  void AudioApply(bool readColour, const std::function<void(AudioLightInfoRecord&)>& change);
  void OnColourEdit(int component);
  void OnAudioColourEdit(int component);
  void OnCustomGroup();
  void OnCustomColouring(bool on);

  DevicePage& page_;
  PanelHost& host_;
  CTarvelUSBDevice* device_ = nullptr;
  int panelKind_ = 0;
  bool sameModeAllowed_ = false;
  LightInfoRecord shownLight_{};
  AudioLightInfoRecord shownAudio_{};
  // False only while an audio-apply without read colour asks the device for the record.
  mutable bool readAudioColour_ = true;
};

// The panel of a page of `kind` over the page's controls (every kind has one).
std::unique_ptr<DevicePanel> MakeLightPanel(DevicePage& page, DeviceKind kind, PanelHost& host);

}  // namespace skarvel::ui

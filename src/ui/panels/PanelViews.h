// What the device object shows on the panels of its page (the panel half of the device view).
// DevicePage forwards these calls to the page's light and key setting panels.
#pragma once

#include <functional>
#include <vector>

#include "lighting/LightLists.h"
#include "profiles/ProfileRecords.h"

namespace skarvel::ui {

class LightPanelView {
 public:
  virtual ~LightPanelView() = default;
  // The record's mode, brightness, speed, colour, direction, extra mode and custom group.
  virtual void ShowLightRecord(const LightInfoRecord& record) = 0;
  // The record the controls hold now.
  virtual LightInfoRecord LightRecord() const = 0;
  virtual void ShowAudioLightRecord(const AudioLightInfoRecord& record) = 0;
  virtual AudioLightInfoRecord AudioLightRecord() const = 0;
  // The custom group chosen on the panel, -1 when none is.
  virtual int SelectedCustomGroup() const = 0;
  // The model's modes, the light area names and the user's presets and macro names.
  virtual void ShowLightLists(const DeviceLightLists& lists) = 0;
  // Two or more devices are visible (the same-mode button may show).
  virtual void SetSameModeAllowed(bool allowed) = 0;
  // A change of the light record that comes from outside the panel (a companion program's game
  // event): the light-hold flag cleared, the mode `change` gives selected in the mode list, then
  // the device's current record changed and applied as a choice in the mode list is.
  virtual void ApplyOutsideChange(const std::function<void(LightInfoRecord&)>& change) = 0;
};

class KeyPanelView {
 public:
  virtual ~KeyPanelView() = default;
  // Every key's assignment changed (read from the device or the profile).
  virtual void RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) = 0;
  // Show key `key`'s assignment for editing (the key selected on the picture).
  virtual void ShowKeyEntry(int key, const KeyAssignmentEntry& entry) = 0;
};

}  // namespace skarvel::ui

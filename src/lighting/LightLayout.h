// Which groups of the light panel a light mode uses, per device kind: the panel applies the
// layout of the selected mode whenever the mode or the device changes.
//
// The kind is the device type number of the catalogue (1 keyboard, 2 mouse, 3 mouse pad,
// 7 headset; 4 and 5 have tables of their own although no device carries them). Receiver-attached
// keyboards and mice (9 and 6) get no layout: the panel is left as it is.
#pragma once

#include <optional>
#include <string_view>

namespace skarvel {

enum class GroupState : unsigned char {
  kUsable,
  kDisabled,
  kHidden,
  kUnchanged,  // the group keeps whatever state it had
};

// The language keys of the two direction options' labels: `first` labels the option for Fx 1,
// `second` the one for Fx 0.
struct DirectionLabels {
  std::string_view first;
  std::string_view second;

  friend bool operator==(const DirectionLabels&, const DirectionLabels&) = default;
};

inline constexpr DirectionLabels kSidewaysLabels{"light_set_right_to_left_text",
                                                 "light_set_left_to_right_text"};
inline constexpr DirectionLabels kClockwiseLabels{"light_set_clockwise_text",
                                                  "light_set_anticlockwise_text"};
inline constexpr DirectionLabels kUpwardLabels{"light_set_down_to_up_text",
                                               "light_set_up_to_down_text"};
inline constexpr DirectionLabels kDownwardLabels{"light_set_up_to_down_text",
                                                 "light_set_down_to_up_text"};
inline constexpr DirectionLabels kInwardLabels{"light_set_outside_to_inside_text",
                                               "light_set_inside_to_outside_text"};

// The groups only keyboard pages have.
struct KeyboardLightExtras {
  bool colourAreaUsable = true;     // the colour area as a whole
  bool customAreaShown = false;     // the custom light groups
  bool extraModeListShown = false;  // the list of the extra effects
  bool audioModeListShown = false;  // the list of the audio effects
  int colourTabPage = 0;            // the colour tabs: 1 shows the audio colours
  DirectionLabels labels = kSidewaysLabels;

  friend bool operator==(const KeyboardLightExtras&, const KeyboardLightExtras&) = default;
};

struct LightPanelLayout {
  GroupState multiColour = GroupState::kDisabled;  // the multi-colour switch
  GroupState colour = GroupState::kDisabled;       // colour edits and colour button
  GroupState palette = GroupState::kDisabled;      // the colour presets
  GroupState brightness = GroupState::kDisabled;   // the brightness slider and its label
  GroupState speed = GroupState::kDisabled;        // the speed slider and its label
  GroupState direction = GroupState::kDisabled;    // the two direction options
  // Whether the mode may be shared with the other devices (the same-mode button then shows
  // while two or more devices are visible); nothing: the indicator keeps its state.
  std::optional<bool> sameMode = false;
  std::optional<KeyboardLightExtras> keyboard;  // keyboard pages only

  friend bool operator==(const LightPanelLayout&, const LightPanelLayout&) = default;
};

// Slider maxima of brightness and speed, on every device kind.
inline constexpr int kLightBrightnessMax = 4;
inline constexpr int kLightSpeedMax = 4;

// The layout of mode `modeIndex` (a mode-list position; -1 when none is selected) on a panel of
// `panelKind`; nothing for a kind without tables.
std::optional<LightPanelLayout> LightLayoutFor(int panelKind, int modeIndex);

// Whether the same-mode button shows under `layout`, given whether two or more devices are visible
// and whether it showed before.
bool SameModeButtonVisible(const LightPanelLayout& layout, bool sameModeAllowed, bool shownBefore);

}  // namespace skarvel

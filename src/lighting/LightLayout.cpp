/*
 * Maps a device kind and a light mode to the state of each light panel group, using one constant
 * table per kind. LightLayoutFor picks the table, FindRow finds the row listing the mode, and
 * FromRow copies that row's group states into a LightPanelLayout. Keyboard rows also fill the
 * keyboard extras. A mode found in no row gets every group disabled, with the direction group set
 * by the caller. SameModeButtonVisible then turns the layout's same-mode value into the button's
 * visibility.
 */
#include "lighting/LightLayout.h"

#include <array>
#include <span>

namespace skarvel {
namespace {

// One-letter aliases for the four group states, used as the table cells below.
constexpr GroupState E = GroupState::kUsable;
constexpr GroupState D = GroupState::kDisabled;
constexpr GroupState H = GroupState::kHidden;
constexpr GroupState K = GroupState::kUnchanged;

using ModeSet = std::array<int, 9>;

// The modes one table row covers; unused places hold -1.
template <typename... Modes>
constexpr ModeSet M(Modes... modes) {
  // Pads with -1 first, then the fold expression writes the given modes from the front: M(5, 23)
  // gives {5, 23, -1, -1, -1, -1, -1, -1, -1}. A row lists at most nine modes.
  ModeSet set{};
  set.fill(-1);
  int i = 0;
  ((set[static_cast<std::size_t>(i++)] = modes), ...);
  return set;
}

struct Groups {
  GroupState multi, colour, palette, bright, speed, dir;
};

struct ModeRow {
  ModeSet modes;
  Groups groups;
  // Copied to the layout's sameMode, so only rows marked true can show the same-mode button.
  bool same = false;
  // Keyboard extras (ignored on other kinds).
  bool colourAreaDisabled = false;
  bool customArea = false;
  bool extraModeList = false;
  bool audioModeList = false;
  int colourTabPage = 0;
  DirectionLabels labels = kSidewaysLabels;
};

constexpr Groups kAllDisabled{D, D, D, D, D, D};

// Keyboard (kind 1); unlisted modes (0, 19, above 30) have every group disabled.
constexpr std::array kKeyboardRows{
    ModeRow{.modes = M(1, 2), .groups = {E, E, E, E, E, E}},
    ModeRow{.modes = M(3), .groups = {E, E, E, E, E, E}, .labels = kClockwiseLabels},
    ModeRow{.modes = M(4), .groups = {D, D, D, E, E, D}, .same = true, .colourAreaDisabled = true},
    ModeRow{.modes = M(5, 23), .groups = {E, E, E, E, E, D}, .same = true},
    ModeRow{.modes = M(6), .groups = {E, E, E, E, D, D}, .same = true},
    ModeRow{.modes = M(7, 8, 9, 10, 13, 14, 15, 22, 25), .groups = {E, E, E, E, E, D}},
    ModeRow{.modes = M(11, 26), .groups = {D, D, D, E, E, D}, .colourAreaDisabled = true},
    ModeRow{.modes = M(12), .groups = {D, D, D, E, E, E}, .labels = kUpwardLabels},
    ModeRow{.modes = M(16), .groups = {E, E, E, E, D, D}},
    ModeRow{.modes = M(17),
            .groups = {D, D, D, E, H, D},
            .colourAreaDisabled = true,
            .extraModeList = true},
    ModeRow{.modes = M(18),
            .groups = {D, D, D, E, D, E},
            .colourAreaDisabled = true,
            .labels = kInwardLabels},
    ModeRow{.modes = M(20), .groups = {D, E, E, E, H, D}, .customArea = true},
    ModeRow{.modes = M(21), .groups = {E, E, E, E, E, E}, .labels = kDownwardLabels},
    ModeRow{.modes = M(24), .groups = {E, E, E, E, E, E}, .labels = kClockwiseLabels},
    ModeRow{.modes = M(27), .groups = {D, D, D, E, E, D}},
    ModeRow{.modes = M(28), .groups = kAllDisabled, .same = true},
    ModeRow{
        .modes = M(29), .groups = {E, E, E, E, H, E}, .audioModeList = true, .colourTabPage = 1},
    ModeRow{.modes = M(30), .groups = {D, D, D, E, D, D}, .colourAreaDisabled = true},
};

// Mouse (kind 2).
constexpr std::array kMouseRows{
    ModeRow{.modes = M(0, 5), .groups = {E, E, E, E, E, E}},
    ModeRow{.modes = M(1), .groups = {D, D, D, E, E, D}, .same = true},
    ModeRow{.modes = M(2, 4, 6), .groups = {E, E, E, E, E, D}, .same = true},
    ModeRow{.modes = M(3), .groups = {D, E, E, E, D, D}, .same = true},
    ModeRow{.modes = M(7, 8), .groups = {D, D, D, E, E, D}},
    ModeRow{.modes = M(9), .groups = kAllDisabled, .same = true},
};

// Mouse pad (kind 3) and headset (kinds 4 and 7).
constexpr std::array kPadRows{
    ModeRow{.modes = M(0), .groups = {E, E, E, E, E, E}},
    ModeRow{.modes = M(1), .groups = {D, D, D, E, E, D}, .same = true},
    ModeRow{.modes = M(2, 4), .groups = {E, E, E, E, E, D}, .same = true},
    ModeRow{.modes = M(3), .groups = {D, E, E, E, D, D}, .same = true},
    ModeRow{.modes = M(8), .groups = kAllDisabled, .same = true},
};

// Kind 5 has no direction column and leaves direction and same-mode indicator as they are.
constexpr std::array kKind5Rows{
    ModeRow{.modes = M(0, 2, 3), .groups = {E, E, E, E, E, K}},
    ModeRow{.modes = M(1), .groups = {D, E, E, E, D, K}},
    ModeRow{.modes = M(4), .groups = {D, D, D, E, E, K}},
};

// Returns the first row listing the mode, or null; in each table a mode appears in at most one
// row.
const ModeRow* FindRow(std::span<const ModeRow> rows, int mode) {
  if (mode < 0) return nullptr;  // no mode selected; -1 also pads the rows' mode sets
  for (const ModeRow& row : rows) {
    for (int m : row.modes) {
      if (m == mode) return &row;
    }
  }
  return nullptr;
}

LightPanelLayout FromRow(const ModeRow* row, GroupState unlistedDirection) {
  LightPanelLayout layout;
  // Without a row, every group but direction is disabled, and direction takes the caller's value:
  // D for most kinds and K for kind 5.
  const Groups g = row != nullptr ? row->groups : Groups{D, D, D, D, D, unlistedDirection};
  layout.multiColour = g.multi;
  layout.colour = g.colour;
  layout.palette = g.palette;
  layout.brightness = g.bright;
  layout.speed = g.speed;
  layout.direction = g.dir;
  // An unlisted mode is never shareable.
  layout.sameMode = row != nullptr && row->same;
  return layout;
}

}  // namespace

std::optional<LightPanelLayout> LightLayoutFor(int panelKind, int modeIndex) {
  switch (panelKind) {
    case 1: {
      const ModeRow* row = FindRow(kKeyboardRows, modeIndex);
      // Unlisted keyboard modes, including -1, keep the default extras, so the colour area stays
      // usable and the sideways labels apply although the groups are disabled.
      LightPanelLayout layout = FromRow(row, D);
      KeyboardLightExtras extras;
      if (row != nullptr) {
        extras.colourAreaUsable = !row->colourAreaDisabled;
        extras.customAreaShown = row->customArea;
        extras.extraModeListShown = row->extraModeList;
        extras.audioModeListShown = row->audioModeList;
        extras.colourTabPage = row->colourTabPage;
        extras.labels = row->labels;
      }
      layout.keyboard = extras;
      return layout;
    }
    case 2:
      return FromRow(FindRow(kMouseRows, modeIndex), D);
    case 3:
    case 4:
    case 7:
      // Mouse pad and both headset kinds share one table.
      return FromRow(FindRow(kPadRows, modeIndex), D);
    case 5: {
      LightPanelLayout layout = FromRow(FindRow(kKind5Rows, modeIndex), K);
      // Clearing sameMode makes SameModeButtonVisible keep the button's previous visibility on
      // kind 5.
      layout.sameMode.reset();
      return layout;
    }
    default:
      // Any kind without a table, such as 6 or 9, gets nothing.
      return std::nullopt;
  }
}

bool SameModeButtonVisible(const LightPanelLayout& layout, bool sameModeAllowed, bool shownBefore) {
  // Kind 5 layouts carry no value here, so visibility stays as it was.
  if (!layout.sameMode.has_value()) return shownBefore;
  // Shows only when both hold: keyboard mode 4 with two devices visible shows it, while keyboard
  // mode 1 never does.
  return sameModeAllowed && *layout.sameMode;
}

}  // namespace skarvel

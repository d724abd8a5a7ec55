/*
 * Converts recorded keyboard and mouse input into macro events and finds the language key an event
 * is shown with. Keyboard input goes through the shared key table: the scan code gives a key row
 * whose assignment supplies the kind and button. Mouse input and event labels go through one fixed
 * table whose row positions are named by the index constants. The table's order and those
 * constants must therefore change together.
 */
#include "macros/MacroCodes.h"

#include <array>

#include "keys/KeyTables.h"

namespace skarvel {
namespace {

// Category numbers stored in each table row.
constexpr uint8_t kButtons = 16;
constexpr uint8_t kMoves = 21;
constexpr uint8_t kWheelCategory = 18;

constexpr std::array<MouseCodeRow, 15> kMouseCodes = {{
    {mousemsg::kLeftDown, kButtons, 1, 0x81, "mouse_key_left"},
    {mousemsg::kLeftUp, kButtons, 1, 0x01, "mouse_key_left"},
    {mousemsg::kRightDown, kButtons, 2, 0x81, "mouse_key_right"},
    {mousemsg::kRightUp, kButtons, 2, 0x01, "mouse_key_right"},
    {mousemsg::kMiddleDown, kButtons, 4, 0x81, "mouse_key_middle"},
    {mousemsg::kMiddleUp, kButtons, 4, 0x01, "mouse_key_middle"},
    {mousemsg::kExtraDown, kButtons, 16, 0x81, "mouse_key_forward"},
    {mousemsg::kExtraUp, kButtons, 16, 0x01, "mouse_key_forward"},
    {mousemsg::kExtraDown, kButtons, 8, 0x81, "mouse_key_back"},
    {mousemsg::kExtraUp, kButtons, 8, 0x01, "mouse_key_back"},
    {kMacroMoveHorizontal, kMoves, 0, 0x84, "mouse_move_to_left_text"},
    {kMacroMoveHorizontal, kMoves, 0, 0x04, "mouse_move_to_right_text"},
    {kMacroMoveVertical, kMoves, 0, 0x85, "mouse_move_to_up_text"},
    {kMacroMoveVertical, kMoves, 0, 0x05, "mouse_move_to_down_text"},
    {mousemsg::kWheel, kWheelCategory, 0, 0x00, "mouse_cursor_text"},
}};

// Rows of the table by their role.
constexpr std::size_t kPlainButtonRows = 6;  // rows 0-5: found by message alone
constexpr std::size_t kForwardPress = 6;     // rows 6/7: extra button 2
constexpr std::size_t kBackPress = 8;        // rows 8/9: extra button 1
constexpr std::size_t kButtonRows = 10;      // rows 0-9
constexpr std::size_t kFirstMoveRow = 10;    // rows 10-13
constexpr std::size_t kMoveRowsEnd = 14;

// Splits the row's event code: 0x81 gives kind 1 as a press, and 0x01 gives kind 1 as a release.
MacroEvent EventFromRow(const MouseCodeRow& row) {
  MacroEvent event;
  event.button = row.button;
  event.type = row.eventCode & 0x7F;
  event.action = (row.eventCode & kMacroDownBit) != 0 ? MacroAction::kDown : MacroAction::kUp;
  return event;
}

}  // namespace

std::span<const MouseCodeRow> MouseCodeTable() {
  return kMouseCodes;
}

std::optional<MacroEvent> EventFromKeyInput(uint32_t scanCode, bool extended, bool pressed) {
  // Codes above one byte cannot be in the key table.
  if (scanCode > 0xFF) return std::nullopt;
  const int index = FindKeyByScan(static_cast<uint8_t>(scanCode), extended);
  if (index < 0) return std::nullopt;
  const KeyAssignment& key = KeyboardKeyRows()[static_cast<std::size_t>(index)].assignment;
  MacroEvent event;
  // An ordinary key usage takes precedence; a row with only a modifier bit becomes a modifier
  // event, and a row with neither gives nothing.
  if (key.param2 != 0) {
    event.type = kMacroKey;
    event.button = key.param2;
  } else if (key.param1 != 0) {
    event.type = kMacroModifierKey;
    event.button = key.param1;
  } else {
    return std::nullopt;
  }
  event.action = pressed ? MacroAction::kDown : MacroAction::kUp;
  return event;
}

std::optional<MacroEvent> EventFromMouseInput(uint32_t message, int extraButton) {
  // Left, right and middle have a message of their own for each direction, so the message alone
  // picks the row.
  for (std::size_t i = 0; i < kPlainButtonRows; ++i) {
    if (kMouseCodes[i].message == message) return EventFromRow(kMouseCodes[i]);
  }
  if (message != mousemsg::kExtraDown && message != mousemsg::kExtraUp) return std::nullopt;
  std::size_t row;
  if (extraButton == 2) {
    row = kForwardPress;
  } else if (extraButton == 1) {
    row = kBackPress;
  } else {
    return std::nullopt;
  }
  // Each release row follows its press row: forward up is row 7, back up is row 9.
  if (message == mousemsg::kExtraUp) ++row;
  return EventFromRow(kMouseCodes[row]);
}

MacroEventLabel DescribeEvent(const MacroEvent& event) {
  MacroEventLabel label;
  const std::span<const KeyboardKeyRow> keys = KeyboardKeyRows();
  switch (event.type) {
    case kMacroKey:
      label.keyboard = true;
      // Modifier rows come first in the key table and are skipped; the first ordinary keyboard row
      // whose usage matches names the event.
      for (std::size_t i = kKeyboardModifierRowCount; i < keys.size(); ++i) {
        const KeyAssignment& a = keys[i].assignment;
        if (a.type == keytype::kKeyboard && a.param1 == 0 && a.param2 == event.button) {
          label.nameKey = keys[i].nameKey;
          break;
        }
      }
      break;
    case kMacroModifierKey:
      label.keyboard = true;
      for (std::size_t i = 0; i < kKeyboardModifierRowCount && i < keys.size(); ++i) {
        const KeyAssignment& a = keys[i].assignment;
        if (a.param1 == event.button && a.param2 == 0) {
          label.nameKey = keys[i].nameKey;
          break;
        }
      }
      break;
    case kMacroMouseButton:
      // Press and release rows share a name, so the first match of the button bit serves both; bit
      // 16 gives forward.
      for (std::size_t i = 0; i < kButtonRows; ++i) {
        if (kMouseCodes[i].button == event.button) {
          label.nameKey = kMouseCodes[i].nameKey;
          break;
        }
      }
      break;
    case kMacroMoveHorizontal:
    case kMacroMoveVertical:
      label.showsDistance = true;
      for (std::size_t i = kFirstMoveRow; i < kMoveRowsEnd; ++i) {
        // Matched by the whole code, so direction counts: kind 4 pressed (0x84) is a move left,
        // and released (0x04) is a move right.
        if (kMouseCodes[i].eventCode == EventCode(event)) {
          label.nameKey = kMouseCodes[i].nameKey;
          break;
        }
      }
      break;
    default:
      break;
  }
  return label;
}

}  // namespace skarvel

// The translation between recorded input and macro events, and the names events are shown with.
//
// Keyboard input is recognised by the keyboard key table (keys/KeyTables.h); mouse input by the
// mouse code table below. The recorder turns input into events with EventFromKeyInput and
// EventFromMouseInput; the editor labels its rows with DescribeEvent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "macros/MacroEvent.h"

namespace skarvel {

// One row of the mouse code table: a Windows mouse message (or, for moves, the move kind) and the
// event it stands for.
struct MouseCodeRow {
  uint16_t message;
  uint8_t category;  // 16 buttons, 21 moves, 18 the wheel
  uint8_t button;
  uint8_t eventCode;  // `type` with bit 7 for a press
  std::string_view nameKey;
};

// The 15 rows: left, right, middle, forward (extra button 2), back (extra button 1), each as press
// and release (rows 0-9); the four moves (rows 10-13); the wheel (row 14).
std::span<const MouseCodeRow> MouseCodeTable();

// Mouse messages as the input hook reports them.
namespace mousemsg {
inline constexpr uint32_t kLeftDown = 0x201;
inline constexpr uint32_t kLeftUp = 0x202;
inline constexpr uint32_t kRightDown = 0x204;
inline constexpr uint32_t kRightUp = 0x205;
inline constexpr uint32_t kMiddleDown = 0x207;
inline constexpr uint32_t kMiddleUp = 0x208;
inline constexpr uint32_t kWheel = 0x20A;
inline constexpr uint32_t kExtraDown = 0x20B;
inline constexpr uint32_t kExtraUp = 0x20C;
}  // namespace mousemsg

// A key press or release, by set-1 scan code and extended flag: an ordinary key (kind 10, its
// keyboard usage) or a modifier (kind 9, its modifier bit). Nothing for a key the table does not
// know. The delay is 0.
std::optional<MacroEvent> EventFromKeyInput(uint32_t scanCode, bool extended, bool pressed);

// A mouse button message (kind 1). `extraButton` (1 back, 2 forward) matters only for the extra
// button messages. Nothing for other messages (moves, the wheel) or other extra buttons. The delay
// is 0.
std::optional<MacroEvent> EventFromMouseInput(uint32_t message, int extraButton);

// How the editor shows an event.
struct MacroEventLabel {
  // Language key of the event's name; empty when it has none (kinds 2 and 3, unknown codes).
  std::string_view nameKey;
  // Kinds 9 and 10 are shown in the keyboard style, the others in the mouse style.
  bool keyboard = false;
  // Kinds 4 and 5 show `button` (the distance) as a number where others show press or release.
  bool showsDistance = false;
};

MacroEventLabel DescribeEvent(const MacroEvent& event);

}  // namespace skarvel

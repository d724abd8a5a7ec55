// What a key can do: the function types of a KeyAssignment, the editing pages of the key setting
// panel, and the vocabulary tables that give each function its language key (and, for keyboard
// keys, the Windows virtual-key code and the set-1 scan code by which a pressed key is recognised).
//
// The tables are constant data, in list order: the position of a row is what the panel's lists
// show and what lookups return. Where rows are searched, the first match wins.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "keys/KeyAssignment.h"

namespace skarvel {

// The `type` byte of a KeyAssignment.
namespace keytype {
inline constexpr uint8_t kNone = 0x00;
inline constexpr uint8_t kMouseButton = 0x10;
inline constexpr uint8_t kSwing = 0x11;
inline constexpr uint8_t kWheel = 0x12;
inline constexpr uint8_t kSensitivity = 0x13;
inline constexpr uint8_t kFire = 0x14;
inline constexpr uint8_t kSensitivityShift = 0x16;
inline constexpr uint8_t kKeyboard = 0x20;
inline constexpr uint8_t kShortcutByIndex = 0x22;
inline constexpr uint8_t kShowWindow = 0x23;
inline constexpr uint8_t kConsumer = 0x30;
inline constexpr uint8_t kSystem = 0x40;
inline constexpr uint8_t kMacroMode = 0x70;
inline constexpr uint8_t kMacroRepeat = 0x71;
inline constexpr uint8_t kGun = 0x72;
inline constexpr uint8_t kSpecial = 0xA0;
inline constexpr uint8_t kShortcutPage = 0xB0;
inline constexpr uint8_t kMKey = 0xD0;
}  // namespace keytype

// The editing pages of the key setting panel; the value is the page number, which is also the
// user data of the panel's function items.
enum KeyPage : int {
  kPageNone = -1,  // the assignment has no page: the editing area is hidden
  kPageDefault = 0,
  kPageMouseButton = 1,
  kPageSwing = 2,
  kPageWheel = 3,
  kPageSensitivity = 4,
  kPageFire = 5,
  kPageKeyboard = 6,
  kPageMedia = 7,
  kPageSystem = 8,
  kPageMacro = 9,
  kPageGun = 10,
  kPageShortcut = 11,
};

// Modifier bits of `param1` for type 0x20.
namespace modifier {
inline constexpr uint8_t kLeftCtrl = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kLeftAlt = 0x04;
inline constexpr uint8_t kLeftWin = 0x08;
inline constexpr uint8_t kRightCtrl = 0x10;
inline constexpr uint8_t kRightShift = 0x20;
inline constexpr uint8_t kRightAlt = 0x40;
inline constexpr uint8_t kRightWin = 0x80;
}  // namespace modifier

// One row of a vocabulary table.
struct KeyFunctionRow {
  std::string_view nameKey;  // language key of the row's name
  KeyAssignment assignment;
};

// One row of the keyboard key table. Rows 0-112 carry the set-1 scan code and extended flag of
// the key; `hasScan` is false for the others.
struct KeyboardKeyRow {
  std::string_view nameKey;
  uint16_t virtualKey;  // Windows virtual-key code; 0x101 and 0x103-0x105 are made-up codes
  KeyAssignment assignment;
  bool hasScan;
  uint8_t scanCode;
  bool extended;
};

inline constexpr int kKeyboardKeyRowCount = 142;
inline constexpr int kKeyboardModifierRowCount = 8;  // rows 0-7
inline constexpr int kKeyboardScanRowCount = 113;    // rows 0-112 carry scan codes
inline constexpr std::string_view kKeyboardColourNameKey = "keyboard_key_COLOR";  // has no row

// Page 1: mouse buttons, in list order.
std::span<const KeyFunctionRow> MouseButtonRows();
// Page 4: sensitivity stage up, down, cycle.
std::span<const KeyFunctionRow> SensitivityRows();
// Page 7: consumer controls (media, browser, launch); 18 rows.
std::span<const KeyFunctionRow> MediaRows();
// Page 8: power, sleep, wake up.
std::span<const KeyFunctionRow> SystemRows();
// Page 11: right-Ctrl shortcuts; type 0x22 names the first nine of them by index.
std::span<const KeyFunctionRow> ShortcutRows();
// Page 10: gun names for gun numbers 0-3.
std::span<const std::string_view> GunNames();
// The 15 names of a mouse key list, in their list order.
std::span<const std::string_view> MouseKeyNames();
// The mouse special functions named in mouse key lists: smart key, off, sensitivity shift, show
// window.
std::span<const KeyFunctionRow> MouseSpecialRows();
// The 142 rows of the keyboard key table.
std::span<const KeyboardKeyRow> KeyboardKeyRows();

inline constexpr int kShortcutByIndexCount = 9;
inline constexpr int kGunCount = 4;

inline constexpr std::string_view kLeftSwingName = "mouse_key_left_Swing";
inline constexpr std::string_view kRightSwingName = "mouse_key_right_Swing";
inline constexpr std::string_view kWheelUpName = "mouse_key_up_Swing";
inline constexpr std::string_view kWheelDownName = "mouse_key_down_Swing";
inline constexpr std::string_view kFireKeyName = "mouse_key_fire_key";
inline constexpr std::string_view kSensitivityShiftName = "mouse_key_DPI_shift";
inline constexpr std::string_view kShowWindowName = "show_window";
inline constexpr std::string_view kOffName = "close_text";
// Shown literally (not a language key) for a function type the key lists do not know.
inline constexpr std::string_view kUnknownFunctionText = "关闭";

// Index of the first row of `rows` whose three bytes equal `a`, or -1.
int FindRow(std::span<const KeyFunctionRow> rows, const KeyAssignment& a);

// Index of the keyboard row (0-112) with this scan code and extended flag, or -1.
int FindKeyByScan(uint8_t scanCode, bool extended);

}  // namespace skarvel

/*
 * Holds the constant vocabulary tables behind the key setting panel and the two lookups over them.
 * Each table is a constexpr std::array built from small helpers that fill in a KeyAssignment's
 * type and two parameter bytes. The accessors hand the tables out as spans over these static
 * arrays, so the spans stay valid for the whole program. FindRow searches any function table by
 * all three bytes, and FindKeyByScan searches only the scan-coded head of the keyboard table.
 */
#include "keys/KeyTables.h"

#include <array>

namespace skarvel {
namespace {

// Shorthand for an assignment's three bytes in the order type, param1, param2, so each table row
// reads as one call.
constexpr KeyAssignment A(uint8_t type, uint8_t p1, uint8_t p2) {
  return {type, p1, p2};
}

// Consumer usages are stored low byte first.
constexpr KeyAssignment Consumer(uint16_t usage) {
  // Splits the 16-bit usage, so Consumer(0x0183) gives type 0x30, param1 0x83 and param2 0x01. The
  // keyboard table's consumer rows use the same helper, so their bytes match the media rows
  // exactly.
  return {keytype::kConsumer, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)};
}

// Row order is the list order of page 1 and is what FindRow returns, so it does not follow the
// param1 values. Reordering rows changes which list index an assignment maps to.
constexpr std::array<KeyFunctionRow, 5> kMouseButtons{{
    {"mouse_key_left", A(0x10, 0x01, 0)},
    {"mouse_key_middle", A(0x10, 0x04, 0)},
    {"mouse_key_right", A(0x10, 0x02, 0)},
    {"mouse_key_forward", A(0x10, 0x10, 0)},
    {"mouse_key_back", A(0x10, 0x08, 0)},
}};

// Type 0x13 with param1 1, 2 and 3 in list order: up, down, cycle. Param2 is always 0 here, and
// FindRow compares it too.
constexpr std::array<KeyFunctionRow, 3> kSensitivity{{
    {"mouse_key_DPI_add", A(0x13, 1, 0)},
    {"mouse_key_DPI_sub", A(0x13, 2, 0)},
    {"mouse_key_DPI_loop", A(0x13, 3, 0)},
}};

// The 18 consumer rows of page 7, with no two sharing a usage, so FindRow finds at most one.
// Several of these usages also appear in keyboard rows 114-131, which live in a separate table and
// are not searched by lookups over this one.
constexpr std::array<KeyFunctionRow, 18> kMedia{{
    {"media_text", Consumer(0x0183)},
    {"media_play", Consumer(0x00CD)},
    {"media_stop", Consumer(0x00B7)},
    {"media_prev", Consumer(0x00B6)},
    {"media_next", Consumer(0x00B5)},
    {"media_vol_sub", Consumer(0x00EA)},
    {"media_vol_add", Consumer(0x00E9)},
    {"media_mute", Consumer(0x00E2)},
    {"web_text", Consumer(0x0223)},
    {"web_refresh", Consumer(0x0227)},
    {"wed_stop", Consumer(0x0226)},
    {"wed_back", Consumer(0x0224)},
    {"wed_forward", Consumer(0x0225)},
    {"wed_favorite", Consumer(0x022A)},
    {"web_search", Consumer(0x0221)},
    {"media_mypc", Consumer(0x0194)},
    {"media_calc", Consumer(0x0192)},
    {"media_mail", Consumer(0x018A)},
}};

// Type 0x40 with param1 1, 2 and 4; keyboard rows 132-134 carry the same three assignments.
constexpr std::array<KeyFunctionRow, 3> kSystem{{
    {"system_power", A(0x40, 0x01, 0)},
    {"system_sleep", A(0x40, 0x02, 0)},
    {"system_wake_up", A(0x40, 0x04, 0)},
}};

// Each shortcut is a keyboard assignment whose param1 is modifier::kRightCtrl (0x10) and whose
// param2 is a usage from kKeyboard; for example, 0x16 is the usage of row keyboard_key_S and 0x06
// that of keyboard_key_C. Type 0x22 can name only the first nine rows (kShortcutByIndexCount), so
// inserting a row before them shifts which shortcut an index names.
constexpr std::array<KeyFunctionRow, 11> kShortcuts{{
    {"custem_open", A(0x20, 0x10, 0x12)},
    {"custem_new", A(0x20, 0x10, 0x11)},
    {"custem_undo", A(0x20, 0x10, 0x1D)},
    {"custem_save", A(0x20, 0x10, 0x16)},
    {"custem_copy", A(0x20, 0x10, 0x06)},
    {"custem_cut", A(0x20, 0x10, 0x1B)},
    {"custem_paste", A(0x20, 0x10, 0x19)},
    {"custem_find", A(0x20, 0x10, 0x09)},
    {"custem_select_all", A(0x20, 0x10, 0x04)},
    {"custem_narrow", A(0x20, 0x10, 0x2D)},
    {"custem_magnify", A(0x20, 0x10, 0x2E)},
}};

// Four names, matching kGunCount; a name's position is the gun number 0-3 it stands for.
constexpr std::array<std::string_view, 4> kGunNames{"gun_1_txt", "gun_2_txt", "gun_3_txt",
                                                    "gun_4_txt"};

// Plain language keys rather than rows: the 15 entries are names only, in mouse key list order.
// Several of them repeat the nameKeys of kMouseButtons and kSensitivity.
constexpr std::array<std::string_view, 15> kMouseKeyNames{
    "mouse_key_left",
    "mouse_key_middle",
    "mouse_key_right",
    "mouse_key_forward",
    "mouse_key_back",
    "mouse_key_fire_key",
    "mouse_key_shortcut_key",
    "win_key_text",
    "mouse_key_smart_key",
    "close_text",
    "mouse_key_DPI_loop",
    "mouse_key_DPI_add",
    "mouse_key_DPI_sub",
    "mouse_key_DPI_shift",
    "show_window",
};

// Smart key and close share type 0xA0 and differ only in param1. The keyboard rows FN and GM use
// the same type with other param1 values, so only FindRow's full three-byte comparison tells them
// apart.
constexpr std::array<KeyFunctionRow, 4> kMouseSpecial{{
    {"mouse_key_smart_key", A(0xA0, 0x02, 0)},
    {"close_text", A(0xA0, 0x00, 0)},
    {"mouse_key_DPI_shift", A(0x16, 0, 0)},
    {"show_window", A(0x23, 0, 0)},
}};

// A key with a scan code: type 0x20, no modifier, its keyboard usage.
constexpr KeyboardKeyRow Key(std::string_view name, uint16_t vk, uint8_t usage, uint8_t scan,
                             bool ext = false) {
  // Leaves param1 at 0 (no modifier) and puts the usage in param2. It sets hasScan, so the row
  // takes part in FindKeyByScan.
  return {name, vk, A(0x20, 0, usage), true, scan, ext};
}
constexpr KeyboardKeyRow Mod(std::string_view name, uint16_t vk, uint8_t bit, uint8_t scan,
                             bool ext) {
  // The reverse of Key: the modifier bit goes in param1 and param2 is 0, so a bare modifier row
  // carries no usage. The extended flag is a required argument because left and right modifiers
  // share scan codes.
  return {name, vk, A(0x20, bit, 0), true, scan, ext};
}
// Rows past 112 are not recognised by scan code.
constexpr KeyboardKeyRow Row(std::string_view name, uint16_t vk, KeyAssignment a) {
  // Gives hasScan false, scan code 0 and no extended flag. FindKeyByScan already stops before
  // these rows, so the hasScan flag is a second guard.
  return {name, vk, a, false, 0, false};
}

// A named value for the extended argument, so table rows read kExt instead of a bare true.
constexpr bool kExt = true;

// Exactly kKeyboardKeyRowCount initialisers are expected: more fail to compile, but fewer would
// leave default-initialised rows at the end. Rows built with Key or Mod must stay within 0-112
// (kKeyboardScanRowCount), and rows 0-7 must stay the modifiers (kKeyboardModifierRowCount). Keys
// that share a scan code differ by the extended flag: LCtrl and RCtrl both use 0x1D, Enter and Num
// Enter both use 0x1C, and Pause and Num Lock both use 0x45.
constexpr std::array<KeyboardKeyRow, kKeyboardKeyRowCount> kKeyboard{{
    // 0-7: modifiers
    Mod("keyboard_key_LCtrl", 0xA2, 0x01, 0x1D, false),
    Mod("keyboard_key_LShift", 0xA0, 0x02, 0x2A, false),
    Mod("keyboard_key_LAlt", 0xA4, 0x04, 0x38, false),
    Mod("keyboard_key_LWin", 0x5B, 0x08, 0x5B, kExt),
    Mod("keyboard_key_RCtrl", 0xA3, 0x10, 0x1D, kExt),
    Mod("keyboard_key_RShift", 0xA1, 0x20, 0x36, kExt),
    Mod("keyboard_key_RAlt", 0xA5, 0x40, 0x38, kExt),
    Mod("keyboard_key_RWin", 0x5C, 0x80, 0x5C, kExt),
    // 8-33: letters
    Key("keyboard_key_A", 0x41, 0x04, 0x1E),
    Key("keyboard_key_B", 0x42, 0x05, 0x30),
    Key("keyboard_key_C", 0x43, 0x06, 0x2E),
    Key("keyboard_key_D", 0x44, 0x07, 0x20),
    Key("keyboard_key_E", 0x45, 0x08, 0x12),
    Key("keyboard_key_F", 0x46, 0x09, 0x21),
    Key("keyboard_key_G", 0x47, 0x0A, 0x22),
    Key("keyboard_key_H", 0x48, 0x0B, 0x23),
    Key("keyboard_key_I", 0x49, 0x0C, 0x17),
    Key("keyboard_key_J", 0x4A, 0x0D, 0x24),
    Key("keyboard_key_K", 0x4B, 0x0E, 0x25),
    Key("keyboard_key_L", 0x4C, 0x0F, 0x26),
    Key("keyboard_key_M", 0x4D, 0x10, 0x32),
    Key("keyboard_key_N", 0x4E, 0x11, 0x31),
    Key("keyboard_key_O", 0x4F, 0x12, 0x18),
    Key("keyboard_key_P", 0x50, 0x13, 0x19),
    Key("keyboard_key_Q", 0x51, 0x14, 0x10),
    Key("keyboard_key_R", 0x52, 0x15, 0x13),
    Key("keyboard_key_S", 0x53, 0x16, 0x1F),
    Key("keyboard_key_T", 0x54, 0x17, 0x14),
    Key("keyboard_key_U", 0x55, 0x18, 0x16),
    Key("keyboard_key_V", 0x56, 0x19, 0x2F),
    Key("keyboard_key_W", 0x57, 0x1A, 0x11),
    Key("keyboard_key_X", 0x58, 0x1B, 0x2D),
    Key("keyboard_key_Y", 0x59, 0x1C, 0x15),
    Key("keyboard_key_Z", 0x5A, 0x1D, 0x2C),
    // 34-43: digits 1 to 9, then 0
    Key("keyboard_key_1", 0x31, 0x1E, 0x02),
    Key("keyboard_key_2", 0x32, 0x1F, 0x03),
    Key("keyboard_key_3", 0x33, 0x20, 0x04),
    Key("keyboard_key_4", 0x34, 0x21, 0x05),
    Key("keyboard_key_5", 0x35, 0x22, 0x06),
    Key("keyboard_key_6", 0x36, 0x23, 0x07),
    Key("keyboard_key_7", 0x37, 0x24, 0x08),
    Key("keyboard_key_8", 0x38, 0x25, 0x09),
    Key("keyboard_key_9", 0x39, 0x26, 0x0A),
    Key("keyboard_key_0", 0x30, 0x27, 0x0B),
    // 44-60
    Key("keyboard_key_Enter", 0x0D, 0x28, 0x1C),
    Key("keyboard_key_Esc", 0x1B, 0x29, 0x01),
    Key("keyboard_key_BackSpace", 0x08, 0x2A, 0x0E),
    Key("keyboard_key_Tab", 0x09, 0x2B, 0x0F),
    Key("keyboard_key_Space", 0x20, 0x2C, 0x39),
    Key("keyboard_key_-", 0xBD, 0x2D, 0x0C),
    Key("keyboard_key_=", 0xBB, 0x2E, 0x0D),
    Key("keyboard_key_[", 0xDB, 0x2F, 0x1A),
    Key("keyboard_key_]", 0xDD, 0x30, 0x1B),
    Key("keyboard_key_xiegang", 0xDC, 0x31, 0x2B),
    Key("keyboard_key_;", 0xBA, 0x33, 0x27),
    Key("keyboard_key_'", 0xDE, 0x34, 0x28),
    Key("keyboard_key_`", 0xC0, 0x35, 0x29),
    Key("keyboard_key_<", 0xBC, 0x36, 0x33),
    Key("keyboard_key_.", 0xBE, 0x37, 0x34),
    Key("keyboard_key_/", 0xBF, 0x38, 0x35),
    Key("keyboard_key_Caplk", 0x14, 0x39, 0x3A),
    // 61-72: F1 to F12
    Key("keyboard_key_F1", 0x70, 0x3A, 0x3B),
    Key("keyboard_key_F2", 0x71, 0x3B, 0x3C),
    Key("keyboard_key_F3", 0x72, 0x3C, 0x3D),
    Key("keyboard_key_F4", 0x73, 0x3D, 0x3E),
    Key("keyboard_key_F5", 0x74, 0x3E, 0x3F),
    Key("keyboard_key_F6", 0x75, 0x3F, 0x40),
    Key("keyboard_key_F7", 0x76, 0x40, 0x41),
    Key("keyboard_key_F8", 0x77, 0x41, 0x42),
    Key("keyboard_key_F9", 0x78, 0x42, 0x43),
    Key("keyboard_key_F10", 0x79, 0x43, 0x44),
    Key("keyboard_key_F11", 0x7A, 0x44, 0x57),
    Key("keyboard_key_F12", 0x7B, 0x45, 0x58),
    // 73-85: system and navigation keys
    Key("keyboard_key_Print Scr", 0x2C, 0x46, 0x37, kExt),
    Key("keyboard_key_Scroll Lock", 0x91, 0x47, 0x46),
    Key("keyboard_key_Pause", 0x13, 0x48, 0x45),
    Key("keyboard_key_Insert", 0x2D, 0x49, 0x52, kExt),
    Key("keyboard_key_Home", 0x24, 0x4A, 0x47, kExt),
    Key("keyboard_key_Page Up", 0x21, 0x4B, 0x49, kExt),
    Key("keyboard_key_Delete", 0x2E, 0x4C, 0x53, kExt),
    Key("keyboard_key_End", 0x23, 0x4D, 0x4F, kExt),
    Key("keyboard_key_Page Down", 0x22, 0x4E, 0x51, kExt),
    Key("keyboard_key_Right", 0x27, 0x4F, 0x4D, kExt),
    Key("keyboard_key_Left", 0x25, 0x50, 0x4B, kExt),
    Key("keyboard_key_Down", 0x28, 0x51, 0x50, kExt),
    Key("keyboard_key_Up", 0x26, 0x52, 0x48, kExt),
    // 86-102: keypad
    Key("keyboard_key_Num Lock", 0x90, 0x53, 0x45, kExt),
    Key("keyboard_key_Num /", 0x6F, 0x54, 0x35, kExt),
    Key("keyboard_key_Num *", 0x6A, 0x55, 0x37),
    Key("keyboard_key_Num -", 0x6D, 0x56, 0x4A),
    Key("keyboard_key_Num +", 0x6B, 0x57, 0x4E),
    Key("keyboard_key_Num Enter", 0x101, 0x58, 0x1C, kExt),
    Key("keyboard_key_Num 1", 0x61, 0x59, 0x4F),
    Key("keyboard_key_Num 2", 0x62, 0x5A, 0x50),
    Key("keyboard_key_Num 3", 0x63, 0x5B, 0x51),
    Key("keyboard_key_Num 4", 0x64, 0x5C, 0x4B),
    Key("keyboard_key_Num 5", 0x65, 0x5D, 0x4C),
    Key("keyboard_key_Num 6", 0x66, 0x5E, 0x4D),
    Key("keyboard_key_Num 7", 0x67, 0x5F, 0x47),
    Key("keyboard_key_Num 8", 0x68, 0x60, 0x48),
    Key("keyboard_key_Num 9", 0x69, 0x61, 0x49),
    Key("keyboard_key_Num 0", 0x60, 0x62, 0x52),
    Key("keyboard_key_Decimal", 0x6E, 0x63, 0x53),
    // 103-112: application key and the international keys
    Key("keyboard_key_App", 0x5D, 0x65, 0x5D, kExt),
    Key("keyboard_key_K45", 0xE2, 0x64, 0x56),
    Key("keyboard_key_K56", 0xC1, 0x87, 0x73),
    Key("keyboard_key_K14", 0xFF, 0x89, 0x7D),
    Key("keyboard_key_K107", 0xC2, 0x85, 0x7E),
    Key("keyboard_key_K131", 0xEB, 0x8B, 0x7B),
    Key("keyboard_key_K132", 0xFF, 0x8A, 0x79),
    Key("keyboard_key_K133", 0xFF, 0x88, 0x70),
    Key("keyboard_key_K150", 0xE9, 0x91, 0x71),
    Key("keyboard_key_K151", 0xFF, 0x90, 0x72),
    // 113: a keyboard key that is not recognised by scan code
    Row("keyboard_key_K42", 0xBF, A(0x20, 0, 0x32)),
    // 114-131: consumer keys
    Row("keyboard_key_Launch App2", 0xB7, Consumer(0x0192)),
    Row("keyboard_key_Browaer Home", 0xAC, Consumer(0x0223)),
    Row("keyboard_key_Media Play Pause", 0xB3, Consumer(0x00CD)),
    Row("keyboard_key_Browser Search", 0xAA, Consumer(0x0221)),
    Row("keyboard_key_Launch Mail", 0xB4, Consumer(0x018A)),
    Row("keyboard_key_Volume Up", 0xAF, Consumer(0x00E9)),
    Row("keyboard_key_Volume Mute", 0xAD, Consumer(0x00E2)),
    Row("keyboard_key_Media Stop", 0xB2, Consumer(0x00B7)),
    Row("keyboard_key_Volume Down", 0xAE, Consumer(0x00EA)),
    Row("keyboard_key_Browser Favorites", 0xAB, Consumer(0x022A)),
    Row("keyboard_key_Browser ForWard", 0xA7, Consumer(0x0225)),
    Row("keyboard_key_Browser Back", 0xA6, Consumer(0x0224)),
    Row("keyboard_key_Media Prev Track", 0xB1, Consumer(0x00B6)),
    Row("keyboard_key_Media Next Track", 0xB0, Consumer(0x00B5)),
    Row("keyboard_key_Computer", 0xB6, Consumer(0x0194)),
    Row("keyboard_key_Browser Refresh", 0xA8, Consumer(0x0227)),
    Row("wed_stop", 0xA9, Consumer(0x0226)),
    Row("keyboard_key_Launch Media Select", 0xB5, Consumer(0x0183)),
    // 132-134: system keys
    Row("keyboard_key_Power", 0x103, A(0x40, 0x01, 0)),
    Row("keyboard_key_Sleep", 0x104, A(0x40, 0x02, 0)),
    Row("keyboard_key_Wakeup", 0x105, A(0x40, 0x04, 0)),
    // 135-139: M keys
    Row("keyboard_key_M1", 0, A(0xD0, 0xA2, 1)),
    Row("keyboard_key_M2", 0, A(0xD0, 0xA2, 2)),
    Row("keyboard_key_M3", 0, A(0xD0, 0xA2, 3)),
    Row("keyboard_key_M4", 0, A(0xD0, 0xA2, 4)),
    Row("keyboard_key_M5", 0, A(0xD0, 0xA2, 5)),
    // 140-141
    Row("keyboard_key_FN", 0, A(0xA0, 0x01, 0)),
    Row("keyboard_key_GM", 0, A(0xA0, 0x1B, 0)),
}};

}  // namespace

// Each accessor returns a span over a namespace-scope constexpr array, so the span never dangles
// and its size is the array's. Callers index it with the same positions the panel's lists show.
std::span<const KeyFunctionRow> MouseButtonRows() {
  return kMouseButtons;
}
std::span<const KeyFunctionRow> SensitivityRows() {
  return kSensitivity;
}
std::span<const KeyFunctionRow> MediaRows() {
  return kMedia;
}
std::span<const KeyFunctionRow> SystemRows() {
  return kSystem;
}
std::span<const KeyFunctionRow> ShortcutRows() {
  return kShortcuts;
}
std::span<const std::string_view> GunNames() {
  return kGunNames;
}
std::span<const std::string_view> MouseKeyNames() {
  return kMouseKeyNames;
}
std::span<const KeyFunctionRow> MouseSpecialRows() {
  return kMouseSpecial;
}
// Returns all 142 rows, including those past 112 that FindKeyByScan never reaches.
std::span<const KeyboardKeyRow> KeyboardKeyRows() {
  return kKeyboard;
}

// Searches linearly from row 0, comparing the whole assignment, so the first of any equal rows
// wins and -1 means no row matches. For example, FindRow(SensitivityRows(), {0x13, 3, 0}) returns
// 2, while {0x13, 3, 1} returns -1.
int FindRow(std::span<const KeyFunctionRow> rows, const KeyAssignment& a) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].assignment == a) return static_cast<int>(i);
  }
  return -1;
}

// Checks only rows 0 to kKeyboardScanRowCount - 1, and both the scan code and the extended flag
// must match. Scan 0x1D with extended false gives row 0 (LCtrl), and with extended true it gives
// row 4 (RCtrl); any other pair with no row gives -1.
int FindKeyByScan(uint8_t scanCode, bool extended) {
  for (int i = 0; i < kKeyboardScanRowCount; ++i) {
    const KeyboardKeyRow& row = kKeyboard[static_cast<std::size_t>(i)];
    if (row.hasScan && row.scanCode == scanCode && row.extended == extended) return i;
  }
  return -1;
}

}  // namespace skarvel

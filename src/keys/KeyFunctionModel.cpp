/*
 * Converts stored key assignments to and from the state of a key-editing page, and names them for
 * display. DecodeForPage picks the page and the row or fields that show an assignment, and
 * EncodeFromPage packs a page's state back into an assignment. CaptureKey turns a pressed key into
 * a keyboard assignment while updating that state. AssignmentName builds a label from language
 * keys or literal text, which AssignmentLabel::Compose joins through a translation callback.
 * ReadFieldNumber parses a leading integer from text, clamped to the int range.
 */
#include "keys/KeyFunctionModel.h"

#include <climits>
#include <cstddef>

namespace skarvel {
namespace {

// Keeps only the low eight bits, so out-of-range values wrap: 300 gives 44 and -1 gives 255.
uint8_t Byte(int value) {
  return static_cast<uint8_t>(value & 0xFF);
}

// Ctrl, Shift, Alt, Win for the modifier rows 0-7 (left ones first, then right ones).
int ModifierChoiceOfRow(int row) {
  // Left and right rows share a choice: rows 1 and 5 both give 2.
  return row % 4 + 1;
}

// Copies the selected row's assignment and returns the index; an index outside the table leaves
// `fallback` in `out` and returns -1, so a page with no selection keeps the current assignment.
int TableRow(std::span<const KeyFunctionRow> rows, int index, const KeyAssignment& fallback,
             KeyAssignment& out) {
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) {
    out = fallback;
    return -1;
  }
  out = rows[static_cast<std::size_t>(index)].assignment;
  return index;
}

// The first keyboard row past the modifiers with no modifier and this usage.
int FindPlainKeyRow(uint8_t usage) {
  const auto rows = KeyboardKeyRows();
  for (int i = kKeyboardModifierRowCount; i < kKeyboardKeyRowCount; ++i) {
    const KeyAssignment& a = rows[static_cast<std::size_t>(i)].assignment;
    if (a.type == keytype::kKeyboard && a.param1 == 0 && a.param2 == usage) return i;
  }
  return -1;
}

// Right Ctrl alone in param1 selects the shortcut page; any other keyboard assignment selects the
// keyboard page.
void DecodeKeyboardKey(const KeyAssignment& a, DecodedPage& out) {
  KeyPageState& s = out.state;
  if (a.param1 == modifier::kRightCtrl) {
    s.page = kPageShortcut;
    s.shortcutRow = FindRow(ShortcutRows(), a);
    return;
  }
  s.page = kPageKeyboard;
  // This search covers every row, modifier rows included, and does not check the row's type.
  if (a.param1 == 0) {
    const auto rows = KeyboardKeyRows();
    for (int i = 0; i < kKeyboardKeyRowCount; ++i) {
      const KeyAssignment& r = rows[static_cast<std::size_t>(i)].assignment;
      if (r.param1 == 0 && r.param2 == a.param2) {
        s.keyRow = i;
        s.modifierChoice = kModifierNone;
        return;
      }
    }
    // No row shows the usage: the modifier is marked unset and the shown assignment becomes a
    // keyboard type with both parameters zero.
    s.modifierChoice = kModifierUnset;
    s.keyRow = -1;
    out.current = KeyAssignment{keytype::kKeyboard, 0, 0};
    return;
  }
  if (a.param1 > modifier::kRightWin) return;  // no such modifier: the page shows nothing new
  s.modifierChoice = kModifierNone;  // a combination of modifiers has no option of its own
  const auto rows = KeyboardKeyRows();
  // Only a param1 equal to one modifier row's param1 picks that row's choice; a mix of several
  // bits matches no row and stays kModifierNone.
  for (int i = 0; i < kKeyboardModifierRowCount; ++i) {
    if (rows[static_cast<std::size_t>(i)].assignment.param1 == a.param1) {
      s.modifierChoice = ModifierChoiceOfRow(i);
      break;
    }
  }
  // The key row changes only when a plain row with this usage exists; otherwise the previously
  // shown row stays.
  const int row = FindPlainKeyRow(a.param2);
  if (row >= 0) s.keyRow = row;
}

void DecodeMacro(const KeyAssignment& a, int macroCount, KeyPageState& s) {
  s.page = kPageMacro;
  // An index at or past the end of the list names no macro: nothing is selected.
  const bool known = a.param1 < macroCount;
  s.macroIndex = known ? a.param1 : -1;
  if (a.type == keytype::kMacroMode) {
    // A kMacroMode param2 at or past kMacroPlayModeRepeat is not a mode, so no mode is selected.
    s.playMode = known && a.param2 < kMacroPlayModeRepeat ? a.param2 : -1;
    s.repeatCountShown = false;
  } else {
    // A repeat assignment always stores param2 as the count, but shows the count only when the
    // macro exists.
    s.playMode = known ? kMacroPlayModeRepeat : -1;
    s.repeatCountShown = known;
    s.repeatCount = a.param2;
  }
}

}  // namespace

DecodedPage DecodeForPage(const KeyAssignment& current, const KeyAssignment& defaultAssignment,
                          int macroCount, const KeyPageState& shown) {
  // Starting from the shown state keeps the fields of other pages; only the chosen page's fields
  // change. An assignment equal to the default shows the default page whatever its type.
  DecodedPage out{shown, current};
  KeyPageState& s = out.state;
  if (current == defaultAssignment) {
    s.page = kPageDefault;
    return out;
  }
  const KeyAssignment& a = current;
  switch (a.type) {
    case keytype::kNone:
      s.page = kPageDefault;
      break;
    case keytype::kMouseButton:
      s.page = kPageMouseButton;
      s.mouseButtonRow = FindRow(MouseButtonRows(), a);
      break;
    case keytype::kSwing:
      s.page = kPageSwing;
      // param1 holds delay in the high nibble and speed in the low one; bit 7 of param2 is the
      // direction and its low seven bits the count. Example: param1 0x35 gives delay 3, speed 5;
      // param2 0x83 gives direction 1, count 3.
      s.swingDelay = a.param1 >> 4;
      s.swingSpeed = a.param1 & 0x0F;
      s.swingDirection = (a.param2 & 0x80) ? 1 : 0;
      s.swingCount = a.param2 & 0x7F;
      break;
    case keytype::kWheel:
      s.page = kPageWheel;
      s.wheelDelay = a.param1 >> 4;
      s.wheelSpeed = a.param1 & 0x0F;
      if (a.param2 & 0x80) {
        s.wheelDirection = 1;
        // A downward count is stored as 128 minus the count: param2 0xFD gives 128 - 0x7D = 3, and
        // 0x80 gives 128.
        s.wheelCount = 128 - (a.param2 & 0x7F);
      } else {
        s.wheelDirection = 0;
        s.wheelCount = a.param2;
      }
      break;
    case keytype::kSensitivity:
      s.page = kPageSensitivity;
      s.sensitivityRow = FindRow(SensitivityRows(), a);
      break;
    case keytype::kFire:
      s.page = kPageFire;
      s.fireInterval = a.param1;
      s.fireCount = a.param2;
      break;
    case keytype::kKeyboard:
      DecodeKeyboardKey(a, out);
      break;
    case keytype::kConsumer:
      s.page = kPageMedia;
      s.mediaRow = FindRow(MediaRows(), a);
      break;
    case keytype::kSystem:
      s.page = kPageSystem;
      s.systemRow = FindRow(SystemRows(), a);
      break;
    case keytype::kMacroMode:
    case keytype::kMacroRepeat:
      DecodeMacro(a, macroCount, s);
      break;
    case keytype::kGun:
      s.page = kPageGun;
      // A gun number at or past kGunCount selects no gun.
      s.gunNumber = a.param1 < kGunCount ? a.param1 : -1;
      break;
    case keytype::kShortcutPage:
      s.page = kPageShortcut;
      s.shortcutRow = -1;
      break;
    default:
      // An unknown type selects no page.
      s.page = kPageNone;
      break;
  }
  return out;
}

KeyAssignment EncodeFromPage(int page, const KeyPageState& s, const KeyAssignment& current,
                             const KeyAssignment& defaultAssignment, int macroCount) {
  // `page` is read from the argument, not from `s.page`. Table pages copy the selected row, other
  // pages pack their fields, and a page without a valid selection returns `current` unchanged.
  KeyAssignment out = current;
  switch (page) {
    case kPageMouseButton:
      TableRow(MouseButtonRows(), s.mouseButtonRow, current, out);
      return out;
    case kPageSensitivity:
      TableRow(SensitivityRows(), s.sensitivityRow, current, out);
      return out;
    case kPageMedia:
      TableRow(MediaRows(), s.mediaRow, current, out);
      return out;
    case kPageSystem:
      TableRow(SystemRows(), s.systemRow, current, out);
      return out;
    case kPageShortcut:
      TableRow(ShortcutRows(), s.shortcutRow, current, out);
      return out;
    case kPageSwing: {
      // Delay and speed are masked to four bits each: delay 3, speed 5 gives 0x35. Direction 1
      // sets bit 7 on the count.
      const uint8_t p1 = Byte((s.swingDelay & 0x0F) * 16 + (s.swingSpeed & 0x0F));
      const uint8_t p2 =
          s.swingDirection == 1 ? Byte(s.swingCount | 0x80) : Byte(s.swingCount & 0x7F);
      return {keytype::kSwing, p1, p2};
    }
    case kPageWheel: {
      const uint8_t p1 = Byte((s.wheelDelay & 0x0F) * 16 + (s.wheelSpeed & 0x0F));
      // The inverse of decoding: direction 1 with count 3 stores (128 - 3) | 0x80 = 0xFD.
      const uint8_t p2 =
          s.wheelDirection == 1 ? Byte((128 - s.wheelCount) | 0x80) : Byte(s.wheelCount & 0x7F);
      return {keytype::kWheel, p1, p2};
    }
    case kPageFire:
      // Interval and count wrap to their low eight bits.
      return {keytype::kFire, Byte(s.fireInterval), Byte(s.fireCount)};
    case kPageKeyboard: {
      const int choice = s.modifierChoice;
      // Choices kModifierCtrl to kModifierWin each set one bit, 1 << (choice - 1), so choice 3
      // gives 0x04; any other choice sets none. The usage comes from `current` rather than from
      // the selected row.
      const uint8_t p1 =
          choice >= kModifierCtrl && choice <= kModifierWin ? Byte(1 << (choice - 1)) : 0;
      const uint8_t p2 = s.keyRow >= 0 ? current.param2 : 0;
      return {keytype::kKeyboard, p1, p2};
    }
    case kPageMacro: {
      // Without a valid macro index, or with no play mode selected, the current assignment is
      // kept.
      if (macroCount <= 0 || s.macroIndex < 0 || s.macroIndex >= macroCount) return current;
      const uint8_t index = Byte(s.macroIndex);
      if (s.playMode == kMacroPlayModeRepeat) {
        return {keytype::kMacroRepeat, index, Byte(s.repeatCount)};
      }
      if (s.playMode >= 0 && s.playMode < kMacroPlayModeRepeat) {
        return {keytype::kMacroMode, index, Byte(s.playMode)};
      }
      return current;
    }
    case kPageGun:
      if (s.gunNumber < 0 || s.gunNumber >= kGunCount) return current;
      return {keytype::kGun, Byte(s.gunNumber), 0};
    default:  // page 0 and anything unknown
      return defaultAssignment;
  }
}

// A key with no row, or whose row is not a keyboard assignment, gives nothing. A modifier key sets
// the modifier choice, clears the key row and gives usage 0; any other key selects its row, keeps
// the chosen modifier and turns an unset choice into none.
std::optional<KeyAssignment> CaptureKey(uint8_t scanCode, bool extended, KeyPageState& s) {
  const int row = FindKeyByScan(scanCode, extended);
  if (row < 0) return std::nullopt;
  const KeyAssignment& key = KeyboardKeyRows()[static_cast<std::size_t>(row)].assignment;
  if (key.type != keytype::kKeyboard) return std::nullopt;
  uint8_t usage = 0;
  if (row < kKeyboardModifierRowCount) {
    s.modifierChoice = ModifierChoiceOfRow(row);
    s.keyRow = -1;
  } else {
    s.keyRow = row;
    if (s.modifierChoice == kModifierUnset) s.modifierChoice = kModifierNone;
    usage = key.param2;
  }
  const int choice = s.modifierChoice;
  const uint8_t bits =
      choice >= kModifierCtrl && choice <= kModifierWin ? Byte(1 << (choice - 1)) : 0;
  return KeyAssignment{keytype::kKeyboard, bits, usage};
}

namespace {

// Wraps one language key into a label with no literal text.
AssignmentLabel Key(std::string_view languageKey) {
  return AssignmentLabel{{std::string(languageKey)}, {}};
}

// An index of -1 from the find functions gives no label.
std::optional<AssignmentLabel> RowName(std::span<const KeyFunctionRow> rows, int index) {
  if (index < 0) return std::nullopt;
  return Key(rows[static_cast<std::size_t>(index)].nameKey);
}

// Matches on type and param1 only; param2 is ignored.
int FindRowByParam1(std::span<const KeyFunctionRow> rows, uint8_t type, uint8_t param1) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].assignment.type == type && rows[i].assignment.param1 == param1) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Tries an exact row match first, then the shortcut name of a Right Ctrl assignment on the
// keyboard list, then a label joined from every row in table order whose modifier bits all lie in
// param1 or whose usage equals param2. No match gives kOffName.
AssignmentLabel KeyboardKeyName(const KeyAssignment& a, KeyListKind list) {
  const auto rows = KeyboardKeyRows();
  for (const KeyboardKeyRow& row : rows) {
    if (row.assignment == a) return Key(row.nameKey);
  }
  if (list == KeyListKind::kKeyboard && a.type == keytype::kKeyboard &&
      a.param1 == modifier::kRightCtrl) {
    if (auto shortcut = RowName(ShortcutRows(), FindRow(ShortcutRows(), a))) return *shortcut;
  }
  // A modifier row names one bit of `param1`; a key row names its usage. Zero bytes name nothing:
  // matching them would list every key (or every modifier) of the table.
  AssignmentLabel joined;
  for (const KeyboardKeyRow& row : rows) {
    const KeyAssignment& r = row.assignment;
    if (r.type != a.type) continue;
    // On the keyboard list a row holding Right Ctrl alone is left out of the joined label.
    if (list == KeyListKind::kKeyboard && r.param1 == modifier::kRightCtrl && r.param2 == 0) {
      continue;
    }
    // A row with param1 0x02 matches param1 0x03; a row with param1 0x03 matches only when both
    // bits are set.
    const bool modifierMatch = r.param1 != 0 && (r.param1 & a.param1) == r.param1;
    const bool usageMatch = r.param2 != 0 && r.param2 == a.param2;
    if (modifierMatch || usageMatch) joined.languageKeys.emplace_back(row.nameKey);
  }
  if (joined.languageKeys.empty()) return Key(kOffName);
  return joined;
}

}  // namespace

std::optional<AssignmentLabel> AssignmentName(const KeyAssignment& a,
                                              const std::vector<std::string>& macroNames,
                                              KeyListKind list) {
  // kNone goes through the keyboard names, the listed reserved types get no label, and any other
  // unknown type gets literal kUnknownFunctionText.
  switch (a.type) {
    case keytype::kNone:
    case keytype::kKeyboard:
      return KeyboardKeyName(a, list);
    case keytype::kMouseButton:
      return RowName(MouseButtonRows(), FindRowByParam1(MouseButtonRows(), a.type, a.param1));
    case keytype::kSwing:
      return Key((a.param2 & 0x80) ? kRightSwingName : kLeftSwingName);
    case keytype::kWheel:
      return Key((a.param2 & 0x80) ? kWheelDownName : kWheelUpName);
    case keytype::kSensitivity:
      return RowName(SensitivityRows(), FindRowByParam1(SensitivityRows(), a.type, a.param1));
    case keytype::kFire:
      return Key(kFireKeyName);
    case keytype::kSensitivityShift:
      return Key(kSensitivityShiftName);
    case keytype::kShortcutByIndex:
      // This type selects a shortcut row by param2, bounded by kShortcutByIndexCount.
      if (a.param2 >= kShortcutByIndexCount) return std::nullopt;
      return RowName(ShortcutRows(), a.param2);
    case keytype::kShowWindow:
      return Key(kShowWindowName);
    case keytype::kConsumer:
      return RowName(MediaRows(), FindRow(MediaRows(), a));
    case keytype::kSystem:
      return RowName(SystemRows(), FindRow(SystemRows(), a));
    case keytype::kMacroMode:
    case keytype::kMacroRepeat:
      if (a.param1 >= macroNames.size()) return std::nullopt;
      // The macro's own name is used as literal text, not as a language key.
      return AssignmentLabel{{}, macroNames[a.param1]};
    case keytype::kGun:
      if (a.param1 >= kGunCount) return std::nullopt;
      return Key(GunNames()[a.param1]);
    case keytype::kSpecial:
    case keytype::kMKey: {
      // Tries the mouse special table by type and param1 first, then an exact keyboard row match.
      if (auto special =
              RowName(MouseSpecialRows(), FindRowByParam1(MouseSpecialRows(), a.type, a.param1))) {
        return special;
      }
      for (const KeyboardKeyRow& row : KeyboardKeyRows()) {
        if (row.assignment == a) return Key(row.nameKey);
      }
      return std::nullopt;
    }
    case 0x15:
    case 0x21:
    case 0x50:
    case 0x60:
    case keytype::kShortcutPage:
    case 0xC0:
      return std::nullopt;
    default:
      return AssignmentLabel{{}, std::string(kUnknownFunctionText)};
  }
}

std::string AssignmentLabel::Compose(
    const std::function<std::string(std::string_view)>& translate) const {
  // Literal text is used only when there are no language keys; otherwise each key is translated
  // and the results are joined with '+', so translations A and B give "A+B".
  if (languageKeys.empty()) return text;
  std::string out;
  for (std::size_t i = 0; i < languageKeys.size(); ++i) {
    if (i > 0) out += '+';
    out += translate(languageKeys[i]);
  }
  return out;
}

// Skips spaces and tabs, reads an optional sign, then digits up to the first non-digit; no digits
// gives 0. Accumulation stops once past INT_MAX, so long input cannot overflow long long, and the
// result is clamped: "-2147483648" gives INT_MIN and "99999999999" gives INT_MAX.
int ReadFieldNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace skarvel

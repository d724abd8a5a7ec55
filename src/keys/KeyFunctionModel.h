// The rules between a key's assignment and the key setting panel: which page shows an assignment
// and with which field values (DecodeForPage), which assignment the page's values stand for
// (EncodeFromPage), key capture by scan code (CaptureKey), and the name a device page's key list
// shows for an assignment (AssignmentName).
//
// The panel owns a KeyPageState that mirrors its controls. Decoding updates that state the way the
// panel updates its controls: fields that a decode does not set keep what they showed before, so
// the panel passes in what it shows now.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/KeyAssignment.h"
#include "keys/KeyTables.h"

namespace skarvel {

// The modifier option chosen on the keyboard page ("key_ComBox_check_" + value).
enum ModifierChoice : int {
  kModifierUnset = -1,  // no option selected
  kModifierNone = 0,
  kModifierCtrl = 1,
  kModifierShift = 2,
  kModifierAlt = 3,
  kModifierWin = 4,
};

// The play-mode list of the macro page: items 0-3 are the device's play modes, item 4 repeats
// the macro a number of times (type 0x71).
inline constexpr int kMacroPlayModeRepeat = 4;

// What the panel's controls show. -1 in a row or index field means "nothing selected".
struct KeyPageState {
  int page = kPageNone;

  int mouseButtonRow = -1;  // page 1, into MouseButtonRows()

  int swingDirection = 0;  // page 2: 0 left, 1 right
  int swingDelay = 0;
  int swingSpeed = 0;
  int swingCount = 0;

  int wheelDirection = 0;  // page 3: 0 up, 1 down
  int wheelDelay = 0;
  int wheelSpeed = 0;
  int wheelCount = 0;

  int sensitivityRow = -1;  // page 4

  int fireInterval = 0;  // page 5
  int fireCount = 0;

  int keyRow = -1;  // page 6: the keyboard row whose name the key field shows; -1 empty field
  int modifierChoice = kModifierUnset;

  int mediaRow = -1;   // page 7
  int systemRow = -1;  // page 8

  int macroIndex = -1;  // page 9
  int playMode = -1;
  int repeatCount = 0;
  bool repeatCountShown = false;

  int gunNumber = -1;    // page 10
  int shortcutRow = -1;  // page 11

  friend bool operator==(const KeyPageState&, const KeyPageState&) = default;
};

struct DecodedPage {
  KeyPageState state;
  // The assignment the panel holds as current afterwards. Decoding changes it in one case: a
  // keyboard key whose usage no row knows becomes (0x20, 0, 0).
  KeyAssignment current;
};

// Shows `current` on the page its type belongs to. `shown` is what the controls showed before;
// `macroCount` is the number of macros in the device's macro list.
DecodedPage DecodeForPage(const KeyAssignment& current, const KeyAssignment& defaultAssignment,
                          int macroCount, const KeyPageState& shown = {});

// The assignment the page's values stand for. A page whose list has nothing selected (or a gun
// number outside 0-3, or no play mode) keeps `current`.
KeyAssignment EncodeFromPage(int page, const KeyPageState& state, const KeyAssignment& current,
                             const KeyAssignment& defaultAssignment, int macroCount);

// Key capture on the keyboard page: looks the key up by scan code and updates the modifier option
// and the key field. Returns the new assignment to apply, or nothing when the key is unknown or
// not a keyboard key (type 0x20).
std::optional<KeyAssignment> CaptureKey(uint8_t scanCode, bool extended, KeyPageState& state);

// Which device page's key list a name is for: a keyboard list names right-Ctrl shortcuts by their
// shortcut name and leaves the right-Ctrl row out of composed names.
enum class KeyListKind { kMouse, kKeyboard };

// The label of a key in a device page's key list.
struct AssignmentLabel {
  // Language keys whose texts are joined with "+" (one key for most functions).
  std::vector<std::string> languageKeys;
  // A text shown as it is (a macro name, or "关闭"); used when languageKeys is empty.
  std::string text;

  // The label as shown, with `translate` giving a language key's text.
  std::string Compose(const std::function<std::string(std::string_view)>& translate) const;

  friend bool operator==(const AssignmentLabel&, const AssignmentLabel&) = default;
};

// The label for `a`; nothing when the key's label should keep its previous text.
std::optional<AssignmentLabel> AssignmentName(const KeyAssignment& a,
                                              const std::vector<std::string>& macroNames,
                                              KeyListKind list = KeyListKind::kMouse);

// A number typed into an edit: the leading decimal integer of the text (after leading blanks,
// with an optional sign), saturated to the int range; text without a leading number reads as 0.
int ReadFieldNumber(std::string_view text);

}  // namespace skarvel

/*
 * Tests the key-assignment model that turns a three-byte assignment (type, param1, param2) into
 * the fields of a settings page and back. DecodeForPage picks the page and fills a KeyPageState,
 * and it returns the assignment to keep as current. EncodeFromPage rebuilds the three bytes from a
 * page number, that state and the current assignment. CaptureKey fills the keyboard page from a
 * pressed key, and AssignmentName turns an assignment into name keys or literal text. Most cases
 * chain decode into encode and expect the starting bytes back, with the same default assignment
 * and macro count handed to both.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "keys/KeyFunctionModel.h"

namespace skarvel {
namespace {

// Builds an assignment in byte order type, param1, param2, so that each case below reads like the
// three stored bytes.
constexpr KeyAssignment A(uint8_t t, uint8_t p1, uint8_t p2) {
  return {t, p1, p2};
}

// A default no decoded assignment below equals.
constexpr KeyAssignment kDefault = A(0x10, 0x01, 0);
// Macro count for decode and encode: indices 0 to 2 name a macro, and index 3 (equal to this
// count) already counts as past the list.
constexpr int kMacros = 3;

// One round-trip case. expect sets only the fields the page should show on a default-built
// KeyPageState, so a field that decode wrongly touches also makes the comparison fail.
struct RoundTrip {
  const char* name;
  KeyAssignment assignment;
  std::function<void(KeyPageState&)> expect;  // the fields the page shows
};

// Every family: the page and fields an assignment opens with, and that saving the page untouched
// gives the same three bytes back.
TEST(DecodeForPage, EachFamilyShowsItsFieldsAndEncodesBack) {
  // Key rows are indices into KeyboardKeyRows, where letters start at row 8: usage 0x04 gives row
  // 8, usage 0x06 (C) gives row 10 and usage 0x3A (F1) gives row 61.
  const RoundTrip cases[] = {
      {"mouse button", A(0x10, 0x04, 0), [](KeyPageState& s) { s.page = 1, s.mouseButtonRow = 1; }},
      {"swing right", A(0x11, 0x35, 0x85),
       [](KeyPageState& s) {
         // param1 0x35 splits into delay 3 (high nibble) and speed 5 (low nibble), and param2 0x85
         // splits into direction 1 (bit 7) and count 5 (low seven bits).
         s.page = 2, s.swingDelay = 3, s.swingSpeed = 5, s.swingDirection = 1, s.swingCount = 5;
       }},
      {"swing left", A(0x11, 0xF0, 0x7F),
       [](KeyPageState& s) { s.page = 2, s.swingDelay = 15, s.swingCount = 127; }},
      {"wheel down", A(0x12, 0x21, 0xFB),
       [](KeyPageState& s) {
         // param2 is read as a signed byte: 0xFB is -5, so down by 5, 0x05 is up by 5, and 0x80 is
         // -128, so down by 128.
         s.page = 3, s.wheelDelay = 2, s.wheelSpeed = 1, s.wheelDirection = 1, s.wheelCount = 5;
       }},
      {"wheel up", A(0x12, 0x21, 0x05),
       [](KeyPageState& s) { s.page = 3, s.wheelDelay = 2, s.wheelSpeed = 1, s.wheelCount = 5; }},
      {"wheel down by 128", A(0x12, 0x00, 0x80),
       [](KeyPageState& s) { s.page = 3, s.wheelDirection = 1, s.wheelCount = 128; }},
      {"sensitivity cycle", A(0x13, 3, 0),
       [](KeyPageState& s) { s.page = 4, s.sensitivityRow = 2; }},
      {"fire", A(0x14, 0x78, 0x02),
       [](KeyPageState& s) { s.page = 5, s.fireInterval = 120, s.fireCount = 2; }},
      {"plain key", A(0x20, 0, 0x04),
       [](KeyPageState& s) { s.page = 6, s.keyRow = 8, s.modifierChoice = kModifierNone; }},
      {"left Ctrl + C", A(0x20, 0x01, 0x06),
       [](KeyPageState& s) { s.page = 6, s.keyRow = 10, s.modifierChoice = kModifierCtrl; }},
      {"left Win + F1", A(0x20, 0x08, 0x3A),
       [](KeyPageState& s) { s.page = 6, s.keyRow = 61, s.modifierChoice = kModifierWin; }},
      {"shortcut", A(0x20, 0x10, 0x06), [](KeyPageState& s) { s.page = 11, s.shortcutRow = 4; }},
      {"media", A(0x30, 0xE9, 0x00), [](KeyPageState& s) { s.page = 7, s.mediaRow = 6; }},
      {"system", A(0x40, 0x02, 0), [](KeyPageState& s) { s.page = 8, s.systemRow = 1; }},
      {"macro played in mode 2", A(0x70, 1, 2),
       [](KeyPageState& s) { s.page = 9, s.macroIndex = 1, s.playMode = 2; }},
      {"macro repeated", A(0x71, 2, 9),
       [](KeyPageState& s) {
         // Type 0x71 always shows play mode 4 and takes the repeat count from param2, while type
         // 0x70 takes the play mode itself from param2.
         s.page = 9, s.macroIndex = 2, s.playMode = 4, s.repeatCount = 9, s.repeatCountShown = true;
       }},
      {"gun", A(0x72, 3, 0), [](KeyPageState& s) { s.page = 10, s.gunNumber = 3; }},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    KeyPageState expected;
    c.expect(expected);
    // No shown state is passed, so every field the page does not set keeps its KeyPageState
    // default.
    const DecodedPage decoded = DecodeForPage(c.assignment, kDefault, kMacros);
    EXPECT_EQ(decoded.state, expected);
    // None of these assignments is rewritten while decoding, so current is the input unchanged.
    EXPECT_EQ(decoded.current, c.assignment);
    // Saving the page as decoded, with nothing edited, must give back exactly the starting bytes.
    EXPECT_EQ(EncodeFromPage(decoded.state.page, decoded.state, decoded.current, kDefault, kMacros),
              c.assignment);
  }
}

TEST(DecodeForPage, AnAssignmentEqualToTheDefaultOpensTheDefaultPage) {
  const KeyAssignment swing = A(0x11, 0x35, 0x85);
  KeyPageState shown;
  shown.swingCount = 77;
  // The fourth argument seeds the state: decode overwrites only what the chosen page sets, so the
  // swing count 77 survives.
  const DecodedPage decoded = DecodeForPage(swing, swing, kMacros, shown);
  EXPECT_EQ(decoded.state.page, kPageDefault);
  EXPECT_EQ(decoded.state.swingCount, 77) << "nothing else is set";
  // On the default page, encoding returns the default argument whatever the fields hold.
  EXPECT_EQ(EncodeFromPage(kPageDefault, decoded.state, swing, swing, kMacros), swing);
}

TEST(DecodeForPage, KeyboardKeysWithModifiers) {
  // Right Shift + A shows as Shift + A and is saved with the left Shift bit.
  DecodedPage d = DecodeForPage(A(0x20, 0x20, 0x04), kDefault, kMacros);
  EXPECT_EQ(d.state.page, kPageKeyboard);
  EXPECT_EQ(d.state.modifierChoice, kModifierShift);
  EXPECT_EQ(d.state.keyRow, 8);
  EXPECT_EQ(EncodeFromPage(d.state.page, d.state, d.current, kDefault, kMacros),
            A(0x20, 0x02, 0x04));

  // Two modifiers have no option: saved untouched they are dropped.
  d = DecodeForPage(A(0x20, 0x03, 0x04), kDefault, kMacros);
  // param1 0x03 is 0x01 | 0x02, both Ctrl and Shift, which matches no single option.
  EXPECT_EQ(d.state.modifierChoice, kModifierNone);
  EXPECT_EQ(EncodeFromPage(d.state.page, d.state, d.current, kDefault, kMacros),
            A(0x20, 0x00, 0x04));

  // A usage no row knows: with a modifier the key field keeps what it showed; without one the
  // field empties and the current assignment becomes a bare keyboard function.
  KeyPageState shown;
  shown.keyRow = 20;
  // Usage 0xEE is not in the key table, so no key row matches it.
  d = DecodeForPage(A(0x20, 0x01, 0xEE), kDefault, kMacros, shown);
  EXPECT_EQ(d.state.keyRow, 20);
  EXPECT_EQ(d.state.modifierChoice, kModifierCtrl);
  // With a modifier bit present, current keeps the unknown usage rather than being cleared.
  EXPECT_EQ(d.current, A(0x20, 0x01, 0xEE));

  d = DecodeForPage(A(0x20, 0x00, 0xEE), kDefault, kMacros, shown);
  EXPECT_EQ(d.state.page, kPageKeyboard);
  EXPECT_EQ(d.state.keyRow, -1);
  EXPECT_EQ(d.state.modifierChoice, kModifierUnset);
  // Type 0x20 with both parameters zero is the bare keyboard function that AssignmentName also
  // names as close_text.
  EXPECT_EQ(d.current, A(0x20, 0, 0));

  // param1 above every modifier bit: page 6 with nothing set.
  shown.modifierChoice = kModifierAlt;
  // The decoder sets only the page here, so key row 20 and the Alt choice from the shown state
  // stay as they were.
  d = DecodeForPage(A(0x20, 0x81, 0x04), kDefault, kMacros, shown);
  EXPECT_EQ(d.state.page, kPageKeyboard);
  EXPECT_EQ(d.state.keyRow, 20);
  EXPECT_EQ(d.state.modifierChoice, kModifierAlt);
}

// Each case gives the page the assignment opens and a check that the fields name nothing. Index
// and row fields use -1 for no selection.
TEST(DecodeForPage, SelectionsThatNameNothing) {
  const struct {
    const char* name;
    KeyAssignment assignment;
    int page;
    std::function<bool(const KeyPageState&)> check;
  } cases[] = {
      {"unknown mouse button", A(0x10, 0x03, 0), 1,
       [](const KeyPageState& s) { return s.mouseButtonRow == -1; }},
      {"macro past the list", A(0x70, 7, 2), 9,
       [](const KeyPageState& s) { return s.macroIndex == -1 && s.playMode == -1; }},
      {"macro just past the list", A(0x70, kMacros, 2), 9,
       [](const KeyPageState& s) { return s.macroIndex == -1 && s.playMode == -1; }},
      {"repeated macro past the list", A(0x71, 5, 3), 9,
       [](const KeyPageState& s) {
         // A repeated macro outside the list also hides its repeat count.
         return s.macroIndex == -1 && s.playMode == -1 && !s.repeatCountShown;
       }},
      {"play mode with no item", A(0x70, 0, 9), 9,
       [](const KeyPageState& s) { return s.macroIndex == 0 && s.playMode == -1; }},
      {"gun past the four", A(0x72, 4, 0), 10,
       [](const KeyPageState& s) { return s.gunNumber == -1; }},
      {"shortcut page", A(0xB0, 1, 2), 11,
       [](const KeyPageState& s) { return s.shortcutRow == -1; }},
      {"right Ctrl with a key that is no shortcut", A(0x20, 0x10, 0x3A), 11,
       [](const KeyPageState& s) { return s.shortcutRow == -1; }},
      {"none", A(0x00, 0, 0), 0, [](const KeyPageState&) { return true; }},
      {"special function", A(0xA0, 0x01, 0), kPageNone, [](const KeyPageState&) { return true; }},
      {"M key", A(0xD0, 0xA2, 1), kPageNone, [](const KeyPageState&) { return true; }},
      {"sensitivity shift", A(0x16, 0x90, 1), kPageNone, [](const KeyPageState&) { return true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Type 0x00 opens page 0, while the types 0xA0, 0xD0 and 0x16 have no page at all (kPageNone).
    const DecodedPage d = DecodeForPage(c.assignment, kDefault, kMacros);
    EXPECT_EQ(d.state.page, c.page);
    EXPECT_TRUE(c.check(d.state));
  }
}

// The current assignment is a fire function that no case below encodes to, so a result equal to it
// can only mean the page kept the current assignment.
TEST(EncodeFromPage, FieldsAreTruncatedAndUnselectedListsKeepTheCurrentAssignment) {
  const KeyAssignment current = A(0x14, 9, 9);
  // Builds a state from defaults and applies one setter, so the state can be written inside the
  // brace-initialised case table.
  auto with = [](std::function<void(KeyPageState&)> set) {
    KeyPageState s;
    set(s);
    return s;
  };
  // Truncations traced: swing delay 0x1F and speed 0x12 keep their low nibbles F and 2 (0xF2),
  // swing count 0x85 keeps its low seven bits (5), fire interval 300 becomes 300 - 256 = 44, fire
  // count 256 becomes 0, and repeat count 260 becomes 4.
  const struct {
    const char* name;
    int page;
    KeyPageState state;
    KeyAssignment expected;
  } cases[] = {
      {"wheel up", 3, with([](KeyPageState& s) { s.wheelCount = 5; }), A(0x12, 0, 0x05)},
      {"wheel down", 3, with([](KeyPageState& s) { s.wheelDirection = 1, s.wheelCount = 5; }),
       A(0x12, 0, 0xFB)},
      {"swing nibbles", 2, with([](KeyPageState& s) { s.swingDelay = 0x1F, s.swingSpeed = 0x12; }),
       A(0x11, 0xF2, 0)},
      {"swing count past 7 bits", 2, with([](KeyPageState& s) { s.swingCount = 0x85; }),
       A(0x11, 0, 0x05)},
      {"fire bytes", 5, with([](KeyPageState& s) { s.fireInterval = 300, s.fireCount = 256; }),
       A(0x14, 44, 0)},
      {"no modifier, empty key field", 6, with([](KeyPageState& s) { s.modifierChoice = 0; }),
       A(0x20, 0, 0)},
      {"Alt, key field shown", 6, with([](KeyPageState& s) { s.modifierChoice = 3, s.keyRow = 8; }),
       A(0x20, 0x04, 9)},
      {"macro mode 2", 9, with([](KeyPageState& s) { s.macroIndex = 2, s.playMode = 2; }),
       A(0x70, 2, 2)},
      {"macro repeated", 9,
       with([](KeyPageState& s) { s.macroIndex = 1, s.playMode = 4, s.repeatCount = 260; }),
       A(0x71, 1, 4)},
      {"gun 0", 10, with([](KeyPageState& s) { s.gunNumber = 0; }), A(0x72, 0, 0)},
      {"page 0", 0, KeyPageState{}, kDefault},
      {"no page", kPageNone, KeyPageState{}, kDefault},
      // Pages with nothing to save from keep what the key had.
      {"mouse button unselected", 1, KeyPageState{}, current},
      {"media unselected", 7, KeyPageState{}, current},
      {"shortcut unselected", 11, KeyPageState{}, current},
      {"macro unselected", 9, with([](KeyPageState& s) { s.playMode = 1; }), current},
      {"macro without play mode", 9, with([](KeyPageState& s) { s.macroIndex = 1; }), current},
      {"macro past the list", 9, with([](KeyPageState& s) { s.macroIndex = 3, s.playMode = 0; }),
       current},
      {"gun 4", 10, with([](KeyPageState& s) { s.gunNumber = 4; }), current},
  };
  // Pages 0 and kPageNone encode to the default, and a page with an unselected list, a missing
  // play mode, macro index 3 or gun 4 returns current untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeFromPage(c.page, c.state, current, kDefault, kMacros), c.expected);
  }
  KeyPageState macro = with([](KeyPageState& s) { s.macroIndex = 0, s.playMode = 0; });
  // With a macro count of zero even index 0 is past the list, so nothing is encoded.
  EXPECT_EQ(EncodeFromPage(9, macro, current, kDefault, 0), current) << "no macros at all";
}

// CaptureKey takes a scan code and an extended flag, updates the page state and returns the new
// assignment, or nullopt when FindKeyByScan finds no row.
TEST(CaptureKey, ModifierKeysChooseTheOptionAndOtherKeysFillTheKeyField) {
  KeyPageState s;
  s.page = kPageKeyboard;
  // C with nothing chosen: modifier none.
  EXPECT_EQ(CaptureKey(0x2E, false, s), A(0x20, 0, 0x06));
  EXPECT_EQ(s.keyRow, 10);
  EXPECT_EQ(s.modifierChoice, kModifierNone);
  // Right Shift: the Shift option, the key field cleared.
  EXPECT_EQ(CaptureKey(0x36, true, s), A(0x20, 0x02, 0));
  EXPECT_EQ(s.keyRow, -1);
  EXPECT_EQ(s.modifierChoice, kModifierShift);
  // A key after a modifier keeps the modifier.
  EXPECT_EQ(CaptureKey(0x1C, true, s), A(0x20, 0x02, 0x58));
  EXPECT_EQ(s.keyRow, 91);
  // Keys the table does not know change nothing.
  const KeyPageState before = s;
  // Extended 0x1E matches no row because A has no extended form, so the state must stay as it was.
  EXPECT_EQ(CaptureKey(0x1E, true, s), std::nullopt);
  EXPECT_EQ(s, before);
}

TEST(CaptureKey, TheCapturedKeySurvivesDecodeAndEncode) {
  KeyPageState s;
  s.modifierChoice = kModifierCtrl;
  // The capture keeps the chosen Ctrl and sets key row 10, so encoding the page gives Ctrl+C.
  const auto captured = CaptureKey(0x2E, false, s);
  ASSERT_TRUE(captured.has_value());
  EXPECT_EQ(EncodeFromPage(kPageKeyboard, s, *captured, kDefault, kMacros), A(0x20, 0x01, 0x06));
}

using Keys = std::vector<std::string>;

// A label holds a list of name keys to translate and a literal text, used for macro names and for
// the text of an unknown type. nullopt means the assignment names nothing.
TEST(AssignmentName, NamesEveryFamily) {
  const std::vector<std::string> macros{"Reload", "Burst"};
  const struct {
    const char* name;
    KeyAssignment assignment;
    // Keyboard labels list the modifier names in bit order (0x01 LCtrl before 0x02 LShift) and
    // then the key. Macro labels take the name at param1 from the list passed in, so index 2 is
    // past the two names here.
    std::optional<AssignmentLabel> expected;
  } cases[] = {
      {"left Ctrl + C", A(0x20, 0x01, 0x06),
       AssignmentLabel{{"keyboard_key_LCtrl", "keyboard_key_C"}, {}}},
      {"plain key", A(0x20, 0, 0x04), AssignmentLabel{{"keyboard_key_A"}, {}}},
      {"bare modifier", A(0x20, 0x02, 0), AssignmentLabel{{"keyboard_key_LShift"}, {}}},
      {"two modifiers + key", A(0x20, 0x03, 0x04),
       AssignmentLabel{{"keyboard_key_LCtrl", "keyboard_key_LShift", "keyboard_key_A"}, {}}},
      {"two modifiers", A(0x20, 0x03, 0),
       AssignmentLabel{{"keyboard_key_LCtrl", "keyboard_key_LShift"}, {}}},
      {"unknown usage", A(0x20, 0, 0xEE), AssignmentLabel{{"close_text"}, {}}},
      {"none", A(0, 0, 0), AssignmentLabel{{"close_text"}, {}}},
      {"bare keyboard function", A(0x20, 0, 0), AssignmentLabel{{"close_text"}, {}}},
      {"mouse back", A(0x10, 0x08, 0), AssignmentLabel{{"mouse_key_back"}, {}}},
      {"unknown mouse button", A(0x10, 0x03, 0), std::nullopt},
      {"swing right", A(0x11, 0x35, 0x85), AssignmentLabel{{"mouse_key_right_Swing"}, {}}},
      {"swing left", A(0x11, 0x35, 0x05), AssignmentLabel{{"mouse_key_left_Swing"}, {}}},
      {"wheel down", A(0x12, 0x21, 0xFB), AssignmentLabel{{"mouse_key_down_Swing"}, {}}},
      {"wheel up", A(0x12, 0x21, 0x05), AssignmentLabel{{"mouse_key_up_Swing"}, {}}},
      {"stage down", A(0x13, 2, 0), AssignmentLabel{{"mouse_key_DPI_sub"}, {}}},
      {"fire", A(0x14, 0x78, 2), AssignmentLabel{{"mouse_key_fire_key"}, {}}},
      {"sensitivity shift", A(0x16, 0x90, 1), AssignmentLabel{{"mouse_key_DPI_shift"}, {}}},
      {"shortcut 4 by index", A(0x22, 0, 4), AssignmentLabel{{"custem_copy"}, {}}},
      {"shortcut 9 by index", A(0x22, 0, 9), std::nullopt},
      {"show window", A(0x23, 0, 0), AssignmentLabel{{"show_window"}, {}}},
      {"volume up", A(0x30, 0xE9, 0), AssignmentLabel{{"media_vol_add"}, {}}},
      {"unknown consumer usage", A(0x30, 0x99, 0x09), std::nullopt},
      {"sleep", A(0x40, 0x02, 0), AssignmentLabel{{"system_sleep"}, {}}},
      {"macro 1", A(0x70, 1, 0), AssignmentLabel{{}, "Burst"}},
      {"repeated macro 0", A(0x71, 0, 5), AssignmentLabel{{}, "Reload"}},
      {"macro past the list", A(0x71, 2, 5), std::nullopt},
      {"gun 4", A(0x72, 3, 0), AssignmentLabel{{"gun_4_txt"}, {}}},
      {"gun past the four", A(0x72, 4, 0), std::nullopt},
      {"smart key", A(0xA0, 0x02, 0), AssignmentLabel{{"mouse_key_smart_key"}, {}}},
      {"special off", A(0xA0, 0x00, 0), AssignmentLabel{{"close_text"}, {}}},
      {"FN", A(0xA0, 0x01, 0), AssignmentLabel{{"keyboard_key_FN"}, {}}},
      {"GM", A(0xA0, 0x1B, 0), AssignmentLabel{{"keyboard_key_GM"}, {}}},
      {"M3", A(0xD0, 0xA2, 3), AssignmentLabel{{"keyboard_key_M3"}, {}}},
      {"M9", A(0xD0, 0xA2, 9), std::nullopt},
      {"kept label 0x15", A(0x15, 0, 0), std::nullopt},
      {"kept label 0xB0", A(0xB0, 0, 0), std::nullopt},
      {"kept label 0xC0", A(0xC0, 1, 1), std::nullopt},
      {"unknown type", A(0x99, 0, 0), AssignmentLabel{{}, "关闭"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssignmentName(c.assignment, macros), c.expected);
  }
}

// With kKeyboard, right Ctrl (0x10) alone with a shortcut row's key names the shortcut. Any other
// modifier bit (0x11), the mouse list kind or an empty key gives the plain key names.
TEST(AssignmentName, KeyboardListsNameRightCtrlShortcuts) {
  const std::vector<std::string> none;
  EXPECT_EQ(AssignmentName(A(0x20, 0x10, 0x06), none, KeyListKind::kKeyboard),
            (AssignmentLabel{{"custem_copy"}, {}}));
  EXPECT_EQ(AssignmentName(A(0x20, 0x10, 0x06), none, KeyListKind::kMouse),
            (AssignmentLabel{{"keyboard_key_RCtrl", "keyboard_key_C"}, {}}));
  EXPECT_EQ(AssignmentName(A(0x20, 0x11, 0x3A), none, KeyListKind::kKeyboard),
            (AssignmentLabel{{"keyboard_key_LCtrl", "keyboard_key_F1"}, {}}));
  EXPECT_EQ(AssignmentName(A(0x20, 0x10, 0), none, KeyListKind::kKeyboard),
            (AssignmentLabel{{"keyboard_key_RCtrl"}, {}}));
}

TEST(AssignmentName, ComposesTranslatedTextsWithPlus) {
  // Stands in for the translation table: it maps two keys and returns any other key as it is.
  const auto translate = [](std::string_view key) {
    if (key == "keyboard_key_LCtrl") return std::string("Ctrl");
    if (key == "keyboard_key_C") return std::string("C");
    return std::string(key);
  };
  const auto label = AssignmentName(A(0x20, 0x01, 0x06), {});
  ASSERT_TRUE(label.has_value());
  // Each translated name is joined with '+': LCtrl and C become "Ctrl+C". A macro label is used as
  // its literal text.
  EXPECT_EQ(label->Compose(translate), "Ctrl+C");
  EXPECT_EQ(AssignmentName(A(0x70, 0, 0), {"My macro"})->Compose(translate), "My macro");
}

// Skips leading spaces, takes an optional sign and decimal digits up to the first other character,
// and gives 0 when no digit follows. Overflow saturates to INT_MAX or INT_MIN, and "0x10" stops at
// the x, giving 0.
TEST(ReadFieldNumber, TakesTheLeadingDecimalInteger) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"12", 12},
      {"  12abc", 12},
      {"-5", -5},
      {"+7", 7},
      {"1 2", 1},
      {"0x10", 0},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFieldNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace skarvel

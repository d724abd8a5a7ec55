/*
 * Checks how recorded input becomes macro events and how events are labelled. EventFromKeyInput
 * turns a scan code and its extended flag into a key event carrying a usage code, or a modifier
 * event carrying one bit. EventFromMouseInput turns button messages into button events.
 * DescribeEvent gives a name key, whether the event is a keyboard one, and whether a distance is
 * shown. The last tests tie recording and naming to the key and mouse code tables, so a table edit
 * that breaks either one fails here.
 */
#include "macros/MacroCodes.h"

#include <gtest/gtest.h>

#include <string>

#include "MacroTestUtil.h"
#include "keys/KeyTables.h"

namespace skarvel {
namespace {

using test::Event;

constexpr MacroAction kDown = MacroAction::kDown;
constexpr MacroAction kUp = MacroAction::kUp;

// The extended flag separates keys that share a scan code: 0x1C gives 0x28 plain and 0x58
// extended. Left and right Ctrl share 0x1D but give bits 0x01 and 0x10.
TEST(MacroKeyInput, KeysBecomeUsageEventsAndModifiersBitEvents) {
  struct Case {
    uint32_t scan;
    bool extended;
    bool pressed;
    MacroEvent event;
  };
  const Case cases[] = {
      {0x1E, false, true, Event(kDown, 0x04, kMacroKey)},          // A
      {0x1E, false, false, Event(kUp, 0x04, kMacroKey)},           // A released
      {0x1C, false, true, Event(kDown, 0x28, kMacroKey)},          // Enter
      {0x1C, true, true, Event(kDown, 0x58, kMacroKey)},           // Num Enter: same scan, extended
      {0x37, true, true, Event(kDown, 0x46, kMacroKey)},           // Print Scr
      {0x1D, false, true, Event(kDown, 0x01, kMacroModifierKey)},  // left Ctrl
      {0x1D, true, false, Event(kUp, 0x10, kMacroModifierKey)},    // right Ctrl
      {0x2A, false, true, Event(kDown, 0x02, kMacroModifierKey)},  // left Shift
      {0x5C, true, true, Event(kDown, 0x80, kMacroModifierKey)},   // right Windows
      {0x72, false, true, Event(kDown, 0x90, kMacroKey)},          // K151, the last scanned row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "scan " << c.scan << " ext " << c.extended);
    // The pressed flag only chooses kDown or kUp; the code stays the same.
    const auto event = EventFromKeyInput(c.scan, c.extended, c.pressed);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(*event, c.event);
  }
}

// A known scan code with the wrong extended flag gives no event. A value above one byte is not cut
// to its low byte, so 0x11E does not become 0x1E.
TEST(MacroKeyInput, UnknownKeysProduceNoEvent) {
  const std::pair<uint32_t, bool> unknown[] = {
      {0x00, false},       {0x1E, true},                  // A has no extended twin
      {0x7F, false},       {0xFF, true}, {0x11E, false},  // a scan code beyond one byte is not A
      {0xFFFFFFFF, false},
  };
  for (const auto& [scan, extended] : unknown) {
    EXPECT_FALSE(EventFromKeyInput(scan, extended, true).has_value()) << std::hex << scan;
  }
}

TEST(MacroKeyInput, EveryScannedKeyRecordsToANamedKeyboardEvent) {
  const auto rows = KeyboardKeyRows();
  for (int i = 0; i < kKeyboardScanRowCount; ++i) {
    const KeyboardKeyRow& row = rows[static_cast<std::size_t>(i)];
    if (!row.hasScan) continue;
    SCOPED_TRACE(std::string(row.nameKey));
    // Rows sharing a scan code resolve to the earlier row, yet each must still give a keyboard
    // event that DescribeEvent can name.
    const auto event = EventFromKeyInput(row.scanCode, row.extended, true);
    // A key found earlier under the same scan code wins; every key must still give an event.
    ASSERT_TRUE(event.has_value());
    const MacroEventLabel label = DescribeEvent(*event);
    EXPECT_TRUE(label.keyboard);
    EXPECT_FALSE(label.nameKey.empty());
  }
}

// Down and up messages for buttons 1, 2 and 4 map directly. For the last pair, extra number 2
// gives button 16 and 1 gives button 8.
TEST(MacroMouseInput, ButtonMessagesAndExtraButtons) {
  struct Case {
    uint32_t message;
    int extra;
    MacroEvent event;
  };
  const Case cases[] = {
      {0x201, 0, Event(kDown, 1, kMacroMouseButton)},
      {0x202, 0, Event(kUp, 1, kMacroMouseButton)},
      {0x204, 0, Event(kDown, 2, kMacroMouseButton)},
      {0x205, 0, Event(kUp, 2, kMacroMouseButton)},
      {0x207, 0, Event(kDown, 4, kMacroMouseButton)},
      {0x208, 0, Event(kUp, 4, kMacroMouseButton)},
      {0x20B, 2, Event(kDown, 16, kMacroMouseButton)},
      {0x20C, 2, Event(kUp, 16, kMacroMouseButton)},
      {0x20B, 1, Event(kDown, 8, kMacroMouseButton)},
      {0x20C, 1, Event(kUp, 8, kMacroMouseButton)},
      {0x201, 2, Event(kDown, 1, kMacroMouseButton)},  // the extra number matters only for 0x20B/C
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.message << " extra " << c.extra);
    const auto event = EventFromMouseInput(c.message, c.extra);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(*event, c.event);
  }
}

TEST(MacroMouseInput, OtherMessagesProduceNoEvent) {
  // Move and wheel messages, the last pair with an extra number other than 1 or 2, small values
  // and messages with bits above the low part give nothing.
  const std::pair<uint32_t, int> none[] = {
      {0x200, 0},  // move
      {0x20A, 0},  // wheel
      {0x20E, 0},  // horizontal wheel
      {0x20B, 0},   {0x20C, 3}, {0x20B, -1},
      {4, 0},       {5, 0},  // move kinds of the table are not messages
      {0x10201, 0},
  };
  for (const auto& [message, extra] : none) {
    EXPECT_FALSE(EventFromMouseInput(message, extra).has_value()) << std::hex << message;
  }
}

// A modifier is named only when exactly one bit is set, so 0x03 gets no name. Move events show a
// distance, and their action picks the direction: down means left or up, up means right or down.
// Unknown types are unnamed and non-keyboard.
TEST(MacroEventLabels, NamesStylesAndDistances) {
  struct Case {
    MacroEvent event;
    std::string_view nameKey;
    bool keyboard;
    bool distance;
  };
  const Case cases[] = {
      {Event(kDown, 0x04, kMacroKey), "keyboard_key_A", true, false},
      {Event(kUp, 0x58, kMacroKey), "keyboard_key_Num Enter", true, false},
      {Event(kDown, 0x32, kMacroKey), "keyboard_key_K42", true, false},  // a row without scan code
      {Event(kDown, 0xE0, kMacroKey), "", true, false},  // left Ctrl's usage is not an ordinary key
      {Event(kDown, 0x00, kMacroKey), "", true, false},
      {Event(kDown, 0x01, kMacroModifierKey), "keyboard_key_LCtrl", true, false},
      {Event(kUp, 0x10, kMacroModifierKey), "keyboard_key_RCtrl", true, false},
      {Event(kDown, 0x80, kMacroModifierKey), "keyboard_key_RWin", true, false},
      {Event(kDown, 0x03, kMacroModifierKey), "", true, false},  // two bits: no single modifier
      {Event(kDown, 0x04, kMacroModifierKey), "keyboard_key_LAlt", true, false},
      {Event(kDown, 1, kMacroMouseButton), "mouse_key_left", false, false},
      {Event(kUp, 2, kMacroMouseButton), "mouse_key_right", false, false},
      {Event(kDown, 4, kMacroMouseButton), "mouse_key_middle", false, false},
      {Event(kDown, 16, kMacroMouseButton), "mouse_key_forward", false, false},
      {Event(kUp, 8, kMacroMouseButton), "mouse_key_back", false, false},
      {Event(kDown, 3, kMacroMouseButton), "", false, false},
      {Event(kDown, 20, kMacroMoveHorizontal), "mouse_move_to_left_text", false, true},
      {Event(kUp, 20, kMacroMoveHorizontal), "mouse_move_to_right_text", false, true},
      {Event(kDown, 0, kMacroMoveVertical), "mouse_move_to_up_text", false, true},
      {Event(kUp, 255, kMacroMoveVertical), "mouse_move_to_down_text", false, true},
      {Event(kDown, 1, 2), "", false, false},
      {Event(kUp, 1, 3), "", false, false},
      {Event(kDown, 1, 0), "", false, false},
      {Event(kDown, 4, 127), "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "type " << int(c.event.type) << " button " << int(c.event.button));
    const MacroEventLabel label = DescribeEvent(c.event);
    EXPECT_EQ(label.nameKey, c.nameKey);
    EXPECT_EQ(label.keyboard, c.keyboard);
    EXPECT_EQ(label.showsDistance, c.distance);
  }
}

TEST(MacroEventLabels, EveryRecordedMouseButtonIsNamedAfterItsTableRow) {
  const auto table = MouseCodeTable();
  ASSERT_EQ(table.size(), 15u);
  for (std::size_t i = 0; i < 10; ++i) {
    // Rows 6 and 7 need extra number 2 and rows 8 and 9 need 1, matching the button cases above;
    // only the first ten rows are fed in as messages.
    const int extra = (i == 6 || i == 7) ? 2 : (i == 8 || i == 9) ? 1 : 0;
    const auto event = EventFromMouseInput(table[i].message, extra);
    ASSERT_TRUE(event.has_value()) << i;
    // Recording and the table must agree on the code byte, press bit included.
    EXPECT_EQ(EventCode(*event), table[i].eventCode) << i;
    EXPECT_EQ(DescribeEvent(*event).nameKey, table[i].nameKey) << i;
  }
}

}  // namespace
}  // namespace skarvel

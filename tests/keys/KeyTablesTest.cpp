/*
 * Checks the fixed key tables. The keyboard table has 142 rows, each with a name key, a virtual
 * key, the assignment it stands for and, on rows 0 to 112, a scan code with an extended flag.
 * FindKeyByScan looks rows up by scan code and flag, and the smaller vocabulary lists feed the
 * settings pages. Spot checks of telling rows come first, then rules checked on every row, then
 * lookups. The last test checks list sizes, order and codes of the page lists.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "keys/KeyTables.h"

namespace skarvel {
namespace {

constexpr KeyAssignment A(uint8_t t, uint8_t p1, uint8_t p2) {
  return {t, p1, p2};
}

// Expected contents of one keyboard row. When scan is -1 only hasScan is checked, since scanCode
// and extended mean nothing then.
struct TellingRow {
  int row;
  std::string_view nameKey;
  uint16_t virtualKey;
  KeyAssignment assignment;
  int scan;  // -1: the row carries no scan code
  bool extended;
};

// The rows the key table is most easily got wrong on: odd virtual keys, keypad Enter, the
// international keys and the first row of every family after the plain keys.
TEST(KeyboardKeyTable, TellingRowsCarryTheirCodes) {
  // Rows 0 to 7 are the eight modifiers with one param1 bit each, and rows 114 and up leave the
  // keyboard type: consumer 0x30, system 0x40, M keys 0xD0 and special 0xA0.
  const TellingRow cases[] = {
      {0, "keyboard_key_LCtrl", 0xA2, A(0x20, 0x01, 0), 0x1D, false},
      {4, "keyboard_key_RCtrl", 0xA3, A(0x20, 0x10, 0), 0x1D, true},
      {7, "keyboard_key_RWin", 0x5C, A(0x20, 0x80, 0), 0x5C, true},
      {8, "keyboard_key_A", 0x41, A(0x20, 0, 0x04), 0x1E, false},
      {33, "keyboard_key_Z", 0x5A, A(0x20, 0, 0x1D), 0x2C, false},
      {34, "keyboard_key_1", 0x31, A(0x20, 0, 0x1E), 0x02, false},
      {43, "keyboard_key_0", 0x30, A(0x20, 0, 0x27), 0x0B, false},
      {44, "keyboard_key_Enter", 0x0D, A(0x20, 0, 0x28), 0x1C, false},
      {53, "keyboard_key_xiegang", 0xDC, A(0x20, 0, 0x31), 0x2B, false},
      {57, "keyboard_key_<", 0xBC, A(0x20, 0, 0x36), 0x33, false},
      {72, "keyboard_key_F12", 0x7B, A(0x20, 0, 0x45), 0x58, false},
      {73, "keyboard_key_Print Scr", 0x2C, A(0x20, 0, 0x46), 0x37, true},
      {86, "keyboard_key_Num Lock", 0x90, A(0x20, 0, 0x53), 0x45, true},
      {91, "keyboard_key_Num Enter", 0x101, A(0x20, 0, 0x58), 0x1C, true},
      {103, "keyboard_key_App", 0x5D, A(0x20, 0, 0x65), 0x5D, true},
      {104, "keyboard_key_K45", 0xE2, A(0x20, 0, 0x64), 0x56, false},
      {105, "keyboard_key_K56", 0xC1, A(0x20, 0, 0x87), 0x73, false},
      {106, "keyboard_key_K14", 0xFF, A(0x20, 0, 0x89), 0x7D, false},
      {107, "keyboard_key_K107", 0xC2, A(0x20, 0, 0x85), 0x7E, false},
      {108, "keyboard_key_K131", 0xEB, A(0x20, 0, 0x8B), 0x7B, false},
      {109, "keyboard_key_K132", 0xFF, A(0x20, 0, 0x8A), 0x79, false},
      {110, "keyboard_key_K133", 0xFF, A(0x20, 0, 0x88), 0x70, false},
      {111, "keyboard_key_K150", 0xE9, A(0x20, 0, 0x91), 0x71, false},
      {112, "keyboard_key_K151", 0xFF, A(0x20, 0, 0x90), 0x72, false},
      {113, "keyboard_key_K42", 0xBF, A(0x20, 0, 0x32), -1, false},
      {114, "keyboard_key_Launch App2", 0xB7, A(0x30, 0x92, 0x01), -1, false},
      {130, "wed_stop", 0xA9, A(0x30, 0x26, 0x02), -1, false},
      {131, "keyboard_key_Launch Media Select", 0xB5, A(0x30, 0x83, 0x01), -1, false},
      {132, "keyboard_key_Power", 0x103, A(0x40, 0x01, 0), -1, false},
      {134, "keyboard_key_Wakeup", 0x105, A(0x40, 0x04, 0), -1, false},
      {135, "keyboard_key_M1", 0, A(0xD0, 0xA2, 1), -1, false},
      {139, "keyboard_key_M5", 0, A(0xD0, 0xA2, 5), -1, false},
      {140, "keyboard_key_FN", 0, A(0xA0, 0x01, 0), -1, false},
      {141, "keyboard_key_GM", 0, A(0xA0, 0x1B, 0), -1, false},
  };
  const auto rows = KeyboardKeyRows();
  // Stops the test when the size differs, so that no row index below reads past the table.
  ASSERT_EQ(rows.size(), 142u);
  for (const TellingRow& c : cases) {
    SCOPED_TRACE(c.row);
    const KeyboardKeyRow& row = rows[static_cast<std::size_t>(c.row)];
    EXPECT_EQ(row.nameKey, c.nameKey);
    EXPECT_EQ(row.virtualKey, c.virtualKey);
    EXPECT_EQ(row.assignment, c.assignment);
    EXPECT_EQ(row.hasScan, c.scan >= 0);
    if (c.scan >= 0) {
      EXPECT_EQ(row.scanCode, c.scan);
      EXPECT_EQ(row.extended, c.extended);
    }
  }
}

TEST(KeyboardKeyTable, FamiliesFollowTheirRules) {
  const auto rows = KeyboardKeyRows();
  // The rows whose scan code needs the extended flag: right-hand modifiers, Print Scr, the
  // navigation block, Num Lock, Num /, Num Enter and App.
  const std::set<int> extendedRows{3,  4,  5,  6,  7,  73, 76, 77, 78, 79,
                                   80, 81, 82, 83, 84, 85, 86, 87, 91, 103};
  std::set<int> usages;
  std::set<std::pair<int, bool>> scans;
  for (int i = 0; i < 142; ++i) {
    SCOPED_TRACE(i);
    const KeyboardKeyRow& row = rows[static_cast<std::size_t>(i)];
    const KeyAssignment& a = row.assignment;
    // Exactly rows 0 to 112 carry a scan code, and each (scan code, extended) pair appears once,
    // so a scan lookup can return only one row.
    EXPECT_EQ(row.hasScan, i <= 112);
    if (row.hasScan) {
      EXPECT_EQ(row.extended, extendedRows.count(i) == 1);
      EXPECT_TRUE(scans.insert({row.scanCode, row.extended}).second) << "scan code used twice";
    }
    if (i != 130) {
      // 13 is the length of "keyboard_key_". Row 130 is the one row whose name key lacks it.
      EXPECT_EQ(row.nameKey.substr(0, 13), "keyboard_key_");
    }
    if (i < 8) {
      // Row i is the modifier with bit 1 << i: row 0 is 0x01 (LCtrl), row 4 is 0x10 (RCtrl) and
      // row 7 is 0x80 (RWin).
      EXPECT_EQ(a, A(0x20, static_cast<uint8_t>(1 << i), 0));
    } else if (i <= 113) {
      EXPECT_EQ(a.type, 0x20);
      EXPECT_EQ(a.param1, 0);
      EXPECT_NE(a.param2, 0);
      EXPECT_TRUE(usages.insert(a.param2).second) << "usage used twice";
    } else if (i <= 131) {
      EXPECT_EQ(a.type, 0x30);
      // Every consumer key is also on the media page.
      EXPECT_GE(FindRow(MediaRows(), a), 0);
    } else if (i <= 134) {
      EXPECT_EQ(a.type, 0x40);
      EXPECT_GE(FindRow(SystemRows(), a), 0);
    } else if (i <= 139) {
      // Rows 135 to 139 are M1 to M5: row 139 gives param2 139 - 134 = 5.
      EXPECT_EQ(a, A(0xD0, 0xA2, static_cast<uint8_t>(i - 134)));
    } else {
      EXPECT_EQ(a.type, 0xA0);
    }
  }
  // Letters and digits run in usage order.
  for (int i = 0; i < 26; ++i) {
    // Letter rows run in usage order: row 8 is usage 0x04 with virtual key 'A', and row 33 is 0x1D
    // with 'Z'.
    EXPECT_EQ(rows[static_cast<std::size_t>(8 + i)].assignment.param2, 0x04 + i);
    EXPECT_EQ(rows[static_cast<std::size_t>(8 + i)].virtualKey, 'A' + i);
  }
  for (int i = 0; i < 10; ++i) {
    // Digit rows start at usage 0x1E, so row 43 ('0') holds 0x1E + 9 = 0x27.
    EXPECT_EQ(rows[static_cast<std::size_t>(34 + i)].assignment.param2, 0x1E + i);
  }
}

// The same scan code names different keys by its extended flag, such as 0x1C for Enter and keypad
// Enter. A pair no row carries gives -1.
TEST(KeyboardKeyTable, FindKeyByScanTellsExtendedKeysApart) {
  const struct {
    int scan;
    bool extended;
    int row;
  } cases[] = {
      {0x1C, false, 44},   // Enter
      {0x1C, true, 91},    // Num Enter
      {0x45, false, 75},   // Pause
      {0x45, true, 86},    // Num Lock
      {0x1D, false, 0},    // left Ctrl
      {0x1D, true, 4},     // right Ctrl
      {0x37, true, 73},    // Print Scr
      {0x37, false, 88},   // Num *
      {0x35, false, 59},   // /
      {0x35, true, 87},    // Num /
      {0x52, true, 76},    // Insert
      {0x52, false, 101},  // Num 0
      {0x72, false, 112},  // K151, the last row with a scan code
      {0x1E, true, -1},    // A has no extended form
      {0x00, false, -1},  {0xFF, true, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindKeyByScan(static_cast<uint8_t>(c.scan), c.extended), c.row)
        << std::hex << c.scan << " ext " << c.extended;
  }
  const auto rows = KeyboardKeyRows();
  // Every row with a scan code must be found back at its own index by its own pair.
  for (int i = 0; i <= 112; ++i) {
    const KeyboardKeyRow& row = rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(FindKeyByScan(row.scanCode, row.extended), i);
  }
}

TEST(VocabularyTables, RowsHaveTheirListOrderAndCodes) {
  EXPECT_EQ(MouseButtonRows().size(), 5u);
  EXPECT_EQ(MouseButtonRows()[1].nameKey, "mouse_key_middle");
  EXPECT_EQ(MouseButtonRows()[1].assignment, A(0x10, 0x04, 0));
  EXPECT_EQ(MouseButtonRows()[4].assignment, A(0x10, 0x08, 0));
  EXPECT_EQ(SensitivityRows()[2].nameKey, "mouse_key_DPI_loop");
  ASSERT_EQ(MediaRows().size(), 18u);
  // Consumer usages are stored low byte first.
  EXPECT_EQ(MediaRows()[0].assignment, A(0x30, 0x83, 0x01));
  EXPECT_EQ(MediaRows()[17].nameKey, "media_mail");
  EXPECT_EQ(MediaRows()[17].assignment, A(0x30, 0x8A, 0x01));
  EXPECT_EQ(SystemRows()[2].assignment, A(0x40, 0x04, 0));
  ASSERT_EQ(ShortcutRows().size(), 11u);
  EXPECT_EQ(ShortcutRows()[4].nameKey, "custem_copy");
  EXPECT_EQ(ShortcutRows()[4].assignment, A(0x20, 0x10, 0x06));
  EXPECT_EQ(ShortcutRows()[10].assignment, A(0x20, 0x10, 0x2E));
  ASSERT_EQ(MouseKeyNames().size(), 15u);
  EXPECT_EQ(MouseKeyNames()[8], "mouse_key_smart_key");
  EXPECT_EQ(MouseKeyNames()[10], "mouse_key_DPI_loop");
  EXPECT_EQ(MouseKeyNames()[14], "show_window");
  EXPECT_EQ(GunNames()[3], "gun_4_txt");
}

}  // namespace
}  // namespace skarvel

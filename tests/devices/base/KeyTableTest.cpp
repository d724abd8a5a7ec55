// Key-slot discovery, the macros the keys play, and the key table image written back.
#include <gtest/gtest.h>

#include "devices/KeyTableImage.h"

namespace skarvel {
namespace {

// Each assignment is three bytes, type, param1, param2, the order in which Table packs them.
constexpr KeyAssignment kLeft{0x10, 0x01, 0};
constexpr KeyAssignment kRight{0x10, 0x02, 0};
constexpr KeyAssignment kMiddle{0x10, 0x04, 0};
constexpr KeyAssignment kBlank{0x20, 0, 0};

// Slots are packed from slot 0 and the rest of the image is zero-padded, so unlisted slots read as
// all zero.
std::vector<uint8_t> Table(std::initializer_list<KeyAssignment> slots) {
  std::vector<uint8_t> table;
  for (const KeyAssignment& a : slots) table.insert(table.end(), {a.type, a.param1, a.param2});
  table.resize(kKeyTableImageSize, 0);
  return table;
}

KeyAssignmentEntry Entry(uint16_t index, KeyAssignment current, KeyAssignment defaults) {
  return KeyAssignmentEntry{index, current, defaults};
}

// Macro keys carry the macro index in param1 and 1 in param2; these tests treat 0x70 and 0x71 as
// macro types and 0x72 as none.
KeyAssignment Macro(uint8_t index, uint8_t type = 0x70) {
  return KeyAssignment{type, index, 1};
}

TEST(KeySlotDiscovery, TheFirstSlotHoldingTheFactoryAssignmentWins) {
  // Left stands in slots 2 and 5 and takes 2, right takes 0, middle 3; {0x13, 1, 0} is in no slot
  // and gets the marker passed in; both blank defaults find slot 1.
  const auto table = Table({kRight, kBlank, kLeft, kMiddle, kBlank, kLeft});
  const KeyAssignment defaults[] = {kLeft, kRight, kMiddle, {0x13, 1, 0}, kBlank, kBlank};
  const auto slots = DiscoverKeySlots(table, 6, defaults, kNoSlotMouse);
  const std::vector<uint8_t> expected = {2, 0, 3, kNoSlotMouse, 1, 1};
  EXPECT_EQ(slots, expected) << "left in slots 2 and 5 maps to 2; equal defaults share a slot";
}

TEST(KeySlotDiscovery, OnlyTheDeclaredSlotsOfTheTableAreSearched) {
  const auto table = Table({kRight, kBlank, kLeft});
  const KeyAssignment defaults[] = {kLeft, kRight};
  // With 2 declared slots only slots 0 and 1 are searched, so left, in slot 2, gets the marker.
  EXPECT_EQ(DiscoverKeySlots(table, 2, defaults, kNoSlotKeyboard),
            (std::vector<uint8_t>{kNoSlotKeyboard, 0}));
  // A slot count beyond one page (device information byte 5 up to 255) stops at slot 169.
  auto page = Table({});
  // Slot 169 starts at byte 169 x 3 = 507.
  page[169 * 3] = 0x10;
  page[169 * 3 + 1] = 0x01;
  EXPECT_EQ(DiscoverKeySlots(page, 255, defaults, kNoSlotMouse)[0], 169);
  const std::vector<uint8_t> shortTable(10, 0x10);
  // Ten bytes hold three whole 3-byte slots, so a declared 255 is cut to 3.
  EXPECT_EQ(UsableSlotCount(255, shortTable.size()), 3u);
}

TEST(KeySlotDiscovery, ARememberedSlotIsKeptWhileItHoldsTheFactoryOrTheWrittenBytes) {
  const KeyAssignment kPlayed = {0x20, 0, 0x04};
  const KeyAssignment defaults[] = {kLeft, kRight, kMiddle};
  // Left was remapped in slot 2 (it holds what was written); right still holds its factory bytes
  // in slot 0, and also stands in slot 1; middle's slot 3 was changed by someone else.
  const auto table = Table({kRight, kRight, kPlayed, {0x13, 1, 0}, kMiddle});
  const auto written = Table({kRight, kRight, kPlayed, kMiddle, kMiddle});
  const std::vector<uint8_t> remembered = {2, 0, 3};
  // Left's slot 2 holds kPlayed, matching the written image there, so it stays; right's slot 0
  // still holds kRight; middle's slot 3 holds neither its factory nor its written bytes, so
  // kMiddle is found again in slot 4.
  EXPECT_EQ(ReconcileKeySlots(table, 5, defaults, kNoSlotMouse, remembered, written),
            (std::vector<uint8_t>{2, 0, 4}))
      << "middle is found again by its factory bytes, away from the slot it lost";
  // Without a remembered map it is discovery as before: the remapped key has no slot.
  EXPECT_EQ(ReconcileKeySlots(table, 5, defaults, kNoSlotMouse, {}, {}),
            DiscoverKeySlots(table, 5, defaults, kNoSlotMouse));
  // A remembered slot beyond the table is not trusted.
  const std::vector<uint8_t> outside = {9, 0, 4};
  // Slot 9 is past the 5 declared slots and left's factory bytes are in no slot, so left gets the
  // marker.
  EXPECT_EQ(ReconcileKeySlots(table, 5, defaults, kNoSlotMouse, outside, written)[0], kNoSlotMouse);
}

TEST(UsedMacros, OrderOfFirstUseAmongSlottedKeysWithKnownMacros) {
  const std::vector<KeyAssignmentEntry> keys = {
      Entry(0, Macro(5), kLeft),         Entry(1, Macro(2, 0x71), kRight),
      Entry(2, Macro(5, 0x71), kMiddle), Entry(3, Macro(1), kBlank),
      Entry(4, Macro(7), kBlank),        Entry(5, {0x72, 3, 0}, kBlank),
  };
  const std::vector<uint8_t> slots = {0, 1, 2, kNoSlotMouse, 4, 5};
  // Macro 5 is used by keys 0 and 2 but listed once, at its first use; macro 2 from key 1 follows.
  EXPECT_EQ(CollectUsedMacros(keys, slots, kNoSlotMouse, 7), (std::vector<int>{5, 2}))
      << "key 3 has no slot, macro 7 is not in a list of 7, type 0x72 is no macro";
}

TEST(KeyTableBuild, MacrosAreRenumberedByPositionAndMissingOnesRestored) {
  const auto image = Table({kLeft, kRight, kMiddle, kBlank, {0x13, 1, 0}});
  const std::vector<uint8_t> slots = {2, 0, 1, 4, kNoSlotMouse};
  const std::vector<KeyAssignmentEntry> keys = {
      Entry(0, Macro(5), kLeft),               // slot 2: first macro, written as 0
      Entry(1, Macro(2, 0x71), kRight),        // slot 0: second macro, written as 1
      Entry(2, Macro(7), kMiddle),             // slot 1: macro 7 of 7 is missing: default back
      Entry(3, Macro(5, 0x71), {0x13, 1, 0}),  // slot 4: macro 5 again: position 0
      Entry(4, Macro(0), kBlank),              // no slot: not written, not counted
  };
  // Each slotted key is written into its slot with its macro index replaced by that macro's
  // position in the used list.
  const KeyTableBuild build = BuildKeyTable(image, 5, slots, kNoSlotMouse, keys, 7);

  // Five declared slots give 15 bytes; the image's zero padding is not returned.
  ASSERT_EQ(build.table.size(), 15u);
  // Slot 3 belongs to no key and keeps the image's kBlank.
  const std::vector<uint8_t> expected = {0x71, 1, 1, kMiddle.type, kMiddle.param1, kMiddle.param2,
                                         0x70, 0, 1, kBlank.type,  kBlank.param1,  kBlank.param2,
                                         0x71, 0, 1};
  EXPECT_EQ(build.table, expected);
  EXPECT_EQ(build.usedMacros, (std::vector<int>{5, 2}));
  // Key indices, not slots: key 2 plays macro 7, outside a list of 7.
  EXPECT_EQ(build.restoredKeys, (std::vector<int>{2}));
  // The restored default reaches the returned key list too, not only the table.
  EXPECT_EQ(build.keys[2].current, kMiddle);
  EXPECT_EQ(build.keys[0].current, Macro(5)) << "the key list keeps macro indices";
  EXPECT_EQ(build.usedMacros, CollectUsedMacros(keys, slots, kNoSlotMouse, 7))
      << "the macro area is written in the order the table numbers the macros";
}

TEST(KeyTableBuild, WithoutAMacroListEveryMacroKeyGetsItsDefault) {
  const auto image = Table({kBlank, kBlank});
  const std::vector<uint8_t> slots = {1, 0};
  const std::vector<KeyAssignmentEntry> keys = {Entry(0, Macro(0), kLeft),
                                                Entry(1, {0x20, 0, 0x04}, kRight)};
  const KeyTableBuild build = BuildKeyTable(image, 2, slots, kNoSlotKeyboard, keys, 0);
  // Key 1 is written unchanged into slot 0; key 0 plays macro 0, which a list of 0 lacks, so slot
  // 1 gets kLeft's bytes.
  EXPECT_EQ(build.table, (std::vector<uint8_t>{0x20, 0, 0x04, 0x10, 0x01, 0}));
  EXPECT_TRUE(build.usedMacros.empty());
  EXPECT_EQ(build.restoredKeys, (std::vector<int>{0}));
}

TEST(MissingMacroKeys, OnlyKeysPlayingAMacroBeyondTheListGetTheirDefaultBack) {
  std::vector<KeyAssignmentEntry> keys = {
      Entry(0, Macro(1), kLeft),      Entry(1, Macro(2, 0x71), kRight), Entry(2, Macro(5), kMiddle),
      Entry(3, {0x10, 9, 0}, kBlank), Entry(4, Macro(0, 0x71), kBlank),
  };
  // With 6 macros, indices 1, 2, 5 and 0 all lie in range, so nothing changes and false comes
  // back.
  EXPECT_FALSE(RestoreMissingMacroKeys(keys, 6)) << "every macro is there";
  // With 2 macros, key 1 (macro 2) and key 2 (macro 5) fall outside and take their defaults; no
  // slot map is consulted.
  EXPECT_TRUE(RestoreMissingMacroKeys(keys, 2));
  EXPECT_EQ(keys[0].current, Macro(1));
  EXPECT_EQ(keys[1].current, kRight);
  EXPECT_EQ(keys[2].current, kMiddle);
  EXPECT_EQ(keys[3].current, (KeyAssignment{0x10, 9, 0})) << "param1 9 is no macro here";
  EXPECT_EQ(keys[4].current, Macro(0, 0x71));
  // Restored keys play no macro any more, so a second pass finds nothing.
  EXPECT_FALSE(RestoreMissingMacroKeys(keys, 2)) << "nothing left to restore";
}

TEST(KeyTableBuild, SlotsBeyondTheTableAreSkipped) {
  const auto image = Table({kBlank, kBlank});
  const std::vector<uint8_t> slots = {1, 9};  // slot 9 does not exist with 2 slots
  const std::vector<KeyAssignmentEntry> keys = {Entry(0, kLeft, kLeft), Entry(1, kRight, kRight)};
  const KeyTableBuild build = BuildKeyTable(image, 2, slots, kNoSlotMouse, keys, 0);
  // Key 0 writes kLeft into slot 1; key 1's slot 9 is skipped and slot 0 keeps the image's kBlank.
  EXPECT_EQ(build.table, (std::vector<uint8_t>{0x20, 0, 0, 0x10, 0x01, 0}));
}

}  // namespace
}  // namespace skarvel

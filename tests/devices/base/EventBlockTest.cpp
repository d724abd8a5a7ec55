// The macro and recoil area layout and the macro-capacity rule.
#include <gtest/gtest.h>

#include "devices/EventBlock.h"

namespace skarvel {
namespace {

MacroEvent Event(MacroAction action, uint8_t type, uint8_t button, uint16_t delay) {
  MacroEvent e;
  e.action = action;
  e.type = type;
  e.button = button;
  e.delay = delay;
  return e;
}

TEST(EventBlock, HeaderOffsetsAndEventsAreLaidOutInListOrder) {
  const std::vector<std::vector<MacroEvent>> entries = {
      {Event(MacroAction::kDown, kMacroKey, 0x04, 0x0123),
       Event(MacroAction::kUp, kMacroKey, 0x04, 10)},
      {},
      {Event(MacroAction::kDown, kMacroMouseButton, 0x01, 300)},
  };
  const std::vector<uint8_t> block = BuildEventBlock(entries);
  // A 16-byte header, then per entry a 2-byte offset and a 4-byte count word (6 x 3), then 4 bytes
  // for each of the three events: 46.
  const std::size_t total = 16 + 6 * 3 + 4 * 3;
  ASSERT_EQ(block.size(), total);
  EXPECT_EQ(EventBlockLength(entries), total);

  // Byte 2 holds the length and byte 4 the entry count. Each event is its delay little-endian
  // (0x0123 as 0x23, 0x01; 300 as 0x2C, 0x01), then a code byte that differs by 0x80 between press
  // and release of the same key, then the button.
  const std::vector<uint8_t> expected = {0xAA, 0x55, static_cast<uint8_t>(total), 0x00, 0x03, 0x00,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         // offsets of the three entries: 22, 34, 38
                                         22, 0, 34, 0, 38, 0,
                                         // entry 0: two events
                                         2, 0, 0, 0, 0x23, 0x01, 0x8A, 0x04, 10, 0, 0x0A, 0x04,
                                         // entry 1: none
                                         0, 0, 0, 0,
                                         // entry 2: one event
                                         1, 0, 0, 0, 0x2C, 0x01, 0x81, 0x01};
  EXPECT_EQ(block, expected);
}

TEST(EventBlock, AnEmptyListIsJustTheHeader) {
  const std::vector<std::vector<MacroEvent>> none;
  const std::vector<uint8_t> block = BuildEventBlock(none);
  // No entries means no offsets or count words, so size and length byte are both the header's 16.
  ASSERT_EQ(block.size(), 16u);
  EXPECT_EQ(block[0], 0xAA);
  EXPECT_EQ(block[1], 0x55);
  EXPECT_EQ(block[2], 16);
  EXPECT_EQ(block[4], 0);
}

TEST(EventBlock, ABlockBeyondItsSixteenBitLengthIsNotBuilt) {
  // 16 + 6 + 4 x 16378 = 65534 fits; one event more does not.
  std::vector<std::vector<MacroEvent>> entries(1, std::vector<MacroEvent>(16378));
  EXPECT_EQ(BuildEventBlock(entries).size(), 65534u);
  // 16379 events make 65538 bytes, past a 16-bit length, so an empty vector comes back.
  entries[0].resize(16379);
  EXPECT_TRUE(BuildEventBlock(entries).empty());
}

TEST(MacroCapacity, TheOverflowCountsMissingEvents) {
  // Two macros of 60 events: 16 + 12 + 480 = 508 fits a 512-byte area; of 61 events: 516.
  EXPECT_EQ(EventBlockLength(2, 120), 508u);
  EXPECT_EQ(MacroOverflow(508, 512), 0);
  EXPECT_EQ(EventBlockLength(2, 122), 516u);
  // At or under the capacity the overflow is 0; past it, 1 byte over gives 1, 4 bytes give 2, and
  // 16 over an empty area give 5.
  EXPECT_EQ(MacroOverflow(516, 512), 2);
  EXPECT_EQ(MacroOverflow(512, 512), 0);
  EXPECT_EQ(MacroOverflow(513, 512), 1);
  EXPECT_EQ(MacroOverflow(16, 0), 5);
}

}  // namespace
}  // namespace skarvel

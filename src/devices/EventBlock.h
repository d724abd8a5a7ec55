// EventBlock: the device memory layout of a mouse's or keyboard's macro area and of a mouse's
// recoil area. Entries (macros or recoil patterns) follow a 16-byte header and a table of their
// offsets, each entry directly after the one before:
//
//   offset 0    16 bits  magic 0x55AA (bytes 0xAA, 0x55)
//   offset 2    16 bits  total length of the block in bytes
//   offset 4    16 bits  number of entries n
//   offset 6    10 bytes reserved, 0
//   offset 16   n x 16 bits: offset of each entry from the start of the block
//   per entry   16 bits event count e, 2 reserved bytes (0), then e events of 4 bytes each
//               (EncodeEvent: delay low, delay high, code with 0x80 for a press, button)
//
// All 16-bit fields are little-endian. Total length = 16 + 6n + 4 x (all events).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "macros/MacroEvent.h"

namespace skarvel {

namespace EventBlockLayout {
constexpr std::size_t kMagic = 0;
constexpr std::size_t kTotalLength = 2;
constexpr std::size_t kEntryCount = 4;
constexpr std::size_t kReserved = 6;
constexpr std::size_t kReservedSize = 10;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kOffsetTable = kHeaderSize;
constexpr std::size_t kOffsetSize = 2;
// Within an entry.
constexpr std::size_t kEventCount = 0;
constexpr std::size_t kEntryReserved = 2;
constexpr std::size_t kEntryHeaderSize = 4;
constexpr std::size_t kEventSize = 4;
// What one entry costs besides its events: its offset and its header.
constexpr std::size_t kPerEntryOverhead = kOffsetSize + kEntryHeaderSize;
// Every length and offset must fit its 16-bit field.
constexpr std::size_t kMaxTotalLength = 0xFFFF;

static_assert(kReserved + kReservedSize == kHeaderSize);
static_assert(kEntryReserved + 2 == kEntryHeaderSize);
static_assert(sizeof(MacroEventBytes) == kEventSize);
static_assert(kPerEntryOverhead == 6);
}  // namespace EventBlockLayout

inline constexpr uint16_t kEventBlockMagic = 0x55AA;

// 16 + 6 x entries + 4 x events: the length of a block with these entries.
std::size_t EventBlockLength(std::size_t entryCount, std::size_t totalEvents);
std::size_t EventBlockLength(std::span<const std::vector<MacroEvent>> entries);

// The block for these entries, in order. Empty when the block would not fit its 16-bit length
// field (a caller then writes nothing).
std::vector<uint8_t> BuildEventBlock(std::span<const std::vector<MacroEvent>> entries);

// The macro-capacity rule: 0 when a block of `totalLength` bytes fits `capacity` bytes, else
// (totalLength - capacity) / 4 + 1, the number WriteMacros returns and "message_text_16" shows.
int MacroOverflow(std::size_t totalLength, std::size_t capacity);

}  // namespace skarvel

/*
 * Serialises lists of macro events into the device's event block layout and measures it. The
 * length helpers give 16 + 6 per entry + 4 per event. BuildEventBlock fills the header, the offset
 * table and each entry in one pass over the entries. MacroOverflow turns a length that exceeds the
 * area into the count of events the caller reports.
 */
#include "devices/EventBlock.h"

#include <climits>

namespace skarvel {

namespace {

// Low byte first; bits above 16 are dropped, and BuildEventBlock keeps every value in range by
// refusing totals above 0xFFFF.
void Put16(std::vector<uint8_t>& block, std::size_t offset, std::size_t value) {
  block[offset] = static_cast<uint8_t>(value);
  block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::size_t EventBlockLength(std::size_t entryCount, std::size_t totalEvents) {
  using namespace EventBlockLayout;
  return kHeaderSize + kPerEntryOverhead * entryCount + kEventSize * totalEvents;
}

std::size_t EventBlockLength(std::span<const std::vector<MacroEvent>> entries) {
  std::size_t events = 0;
  for (const auto& entry : entries) events += entry.size();
  return EventBlockLength(entries.size(), events);
}

std::vector<uint8_t> BuildEventBlock(std::span<const std::vector<MacroEvent>> entries) {
  using namespace EventBlockLayout;
  const std::size_t total = EventBlockLength(entries);
  // An empty result tells the caller the block cannot be written at all.
  if (total > kMaxTotalLength) return {};

  std::vector<uint8_t> block(total, 0);
  Put16(block, kMagic, kEventBlockMagic);
  Put16(block, kTotalLength, total);
  Put16(block, kEntryCount, entries.size());

  // Entries start right after the offset table: with 2 entries the first sits at 16 + 2 x 2 = 20.
  std::size_t at = kOffsetTable + kOffsetSize * entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Put16(block, kOffsetTable + kOffsetSize * i, at);
    Put16(block, at + kEventCount, entries[i].size());
    at += kEntryHeaderSize;
    for (const MacroEvent& event : entries[i]) {
      const MacroEventBytes bytes = EncodeEvent(event);
      for (std::size_t b = 0; b < kEventSize; ++b) block[at + b] = bytes[b];
      at += kEventSize;
    }
  }
  return block;
}

int MacroOverflow(std::size_t totalLength, std::size_t capacity) {
  if (totalLength <= capacity) return 0;
  // Counts whole events over, plus one: 10 bytes over gives 10 / 4 + 1 = 3.
  const std::size_t over = (totalLength - capacity) / EventBlockLayout::kEventSize + 1;
  return over > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(over);
}

}  // namespace skarvel

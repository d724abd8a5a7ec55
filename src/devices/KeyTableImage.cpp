/*
 * Maps logical keys to slots of the 3-byte-per-slot key table and builds the image that is written
 * back. ReconcileKeySlots first keeps each remembered slot whose bytes still match the key's
 * factory value or the last write. It then fills the other keys by searching the slots not yet
 * held for their factory bytes; DiscoverKeySlots is that search with nothing remembered.
 * CollectUsedMacros and BuildKeyTable both walk the keys in order and number macros by first use
 * through PositionOf.
 */
#include "devices/KeyTableImage.h"

#include <algorithm>

namespace skarvel {

namespace {

// The slot of logical key `key`, or -1 when it has none that fits the table.
int SlotOf(std::span<const uint8_t> slotOfKey, std::size_t key, uint8_t noSlot,
           std::size_t slotCount) {
  // A slot equal to noSlot, or at or past slotCount, counts as none, so a map made for a larger
  // table never indexes past this one.
  if (key >= slotOfKey.size()) return -1;
  const uint8_t slot = slotOfKey[key];
  if (slot == noSlot || slot >= slotCount) return -1;
  return slot;
}

// Position of `macro` in `used`, appended when new.
int PositionOf(std::vector<int>& used, int macro) {
  // A linear search keeps first-use order: with used = {4, 1}, macro 1 gives 1, and macro 7 is
  // appended and gives 2.
  const auto found = std::find(used.begin(), used.end(), macro);
  if (found != used.end()) return static_cast<int>(found - used.begin());
  used.push_back(macro);
  return static_cast<int>(used.size() - 1);
}

}  // namespace

std::size_t UsableSlotCount(std::size_t declared, std::size_t tableBytes) {
  // 200 declared slots over a 300-byte table give min(200, 170, 100) = 100.
  return std::min({declared, kMaxKeySlots, tableBytes / kKeySlotBytes});
}

std::vector<uint8_t> ReconcileKeySlots(std::span<const uint8_t> table, std::size_t slotCount,
                                       std::span<const KeyAssignment> defaults, uint8_t noSlot,
                                       std::span<const uint8_t> remembered,
                                       std::span<const uint8_t> lastWritten) {
  const std::size_t slots = UsableSlotCount(slotCount, table.size());
  const auto bytesAt = [](std::span<const uint8_t> t, std::size_t slot) {
    return t.subspan(slot * kKeySlotBytes, kKeySlotBytes);
  };
  std::vector<uint8_t> slotOfKey(defaults.size(), noSlot);
  std::vector<bool> held(slots, false);
  // The first pass stops at the shorter of defaults and remembered, so keys beyond a short
  // remembered map are left to the search.
  for (std::size_t j = 0; j < defaults.size() && j < remembered.size(); ++j) {
    const std::size_t slot = remembered[j];
    // Keys with the same factory assignment may share a slot, as discovery maps them.
    if (remembered[j] == noSlot || slot >= slots) continue;
    const auto now = bytesAt(table, slot);
    const bool factory = now[0] == defaults[j].type && now[1] == defaults[j].param1 &&
                         now[2] == defaults[j].param2;
    // A slot counts as ours only when lastWritten reaches that slot and holds the same three bytes
    // there; an empty lastWritten never matches.
    const bool ours = lastWritten.size() >= (slot + 1) * kKeySlotBytes &&
                      std::equal(now.begin(), now.end(), bytesAt(lastWritten, slot).begin());
    if (!factory && !ours) continue;
    slotOfKey[j] = remembered[j];
    // Holding the slot keeps the second pass from giving it to another key with the same factory
    // bytes.
    held[slot] = true;
  }
  // The second pass does not mark the slots it finds as held, so unremembered keys with equal
  // defaults all land on the first matching free slot.
  for (std::size_t j = 0; j < defaults.size(); ++j) {
    if (slotOfKey[j] != noSlot) continue;
    for (std::size_t k = 0; k < slots; ++k) {
      if (held[k]) continue;
      const auto entry = bytesAt(table, k);
      if (entry[0] == defaults[j].type && entry[1] == defaults[j].param1 &&
          entry[2] == defaults[j].param2) {
        slotOfKey[j] = static_cast<uint8_t>(k);
        break;
      }
    }
  }
  return slotOfKey;
}

std::vector<uint8_t> DiscoverKeySlots(std::span<const uint8_t> table, std::size_t slotCount,
                                      std::span<const KeyAssignment> defaults, uint8_t noSlot) {
  // With remembered and lastWritten empty, the first pass keeps nothing.
  return ReconcileKeySlots(table, slotCount, defaults, noSlot, {}, {});
}

std::vector<int> CollectUsedMacros(const std::vector<KeyAssignmentEntry>& keys,
                                   std::span<const uint8_t> slotOfKey, uint8_t noSlot,
                                   std::size_t macroCount) {
  std::vector<int> used;
  const std::size_t count = std::min(keys.size(), slotOfKey.size());
  for (std::size_t b = 0; b < count; ++b) {
    // The slot is checked only against the page limit of 170, not against a table's usable slot
    // count.
    if (SlotOf(slotOfKey, b, noSlot, kMaxKeySlots) < 0) continue;
    const KeyAssignment& a = keys[b].current;
    if (IsMacroAssignment(a) && a.param1 < macroCount) PositionOf(used, a.param1);
  }
  return used;
}

bool RestoreMissingMacroKeys(std::vector<KeyAssignmentEntry>& keys, std::size_t macroCount) {
  bool changed = false;
  for (KeyAssignmentEntry& entry : keys) {
    // Every key is checked, slotted or not, against the same limit BuildKeyTable uses for a
    // missing macro.
    if (IsMacroAssignment(entry.current) && entry.current.param1 >= macroCount) {
      entry.current = entry.defaultAssignment;
      changed = true;
    }
  }
  return changed;
}

KeyTableBuild BuildKeyTable(std::span<const uint8_t> image, std::size_t slotCount,
                            std::span<const uint8_t> slotOfKey, uint8_t noSlot,
                            const std::vector<KeyAssignmentEntry>& keys, std::size_t macroCount) {
  KeyTableBuild build;
  const std::size_t slots = UsableSlotCount(slotCount, image.size());
  // Only the usable slots are copied; UsableSlotCount keeps the end inside image.
  build.table.assign(image.begin(), image.begin() + slots * kKeySlotBytes);
  build.keys = keys;

  const std::size_t count = std::min(build.keys.size(), slotOfKey.size());
  for (std::size_t b = 0; b < count; ++b) {
    const int slot = SlotOf(slotOfKey, b, noSlot, slots);
    if (slot < 0) continue;
    KeyAssignmentEntry& entry = build.keys[b];
    // A copy, so the returned key list keeps the list index while the table gets the position:
    // keys 0 and 1 playing macros 5 and 2 write 0 and 1.
    KeyAssignment written = entry.current;
    if (IsMacroAssignment(written)) {
      if (written.param1 < macroCount) {
        written.param1 = static_cast<uint8_t>(PositionOf(build.usedMacros, written.param1));
      } else {
        // The default goes into both the key list and the table, and the key is reported in
        // restoredKeys.
        entry.current = entry.defaultAssignment;
        written = entry.current;
        build.restoredKeys.push_back(static_cast<int>(b));
      }
    }
    uint8_t* out = build.table.data() + static_cast<std::size_t>(slot) * kKeySlotBytes;
    out[0] = written.type;
    out[1] = written.param1;
    out[2] = written.param2;
  }
  return build;
}

}  // namespace skarvel

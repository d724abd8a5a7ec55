// The key table of a mouse or keyboard as the device stores it, and the rules that tie it to a
// profile's key list: which slot holds which logical key (found by the key's factory assignment),
// which macros the keys play, and the table image written back with the macros renumbered by
// their position in the macro area.
//
// The key table has 3 bytes per slot (type, param1, param2), slot k at bytes 3k to 3k + 2, and
// at most 170 slots (one 512-byte page). Pure functions; the device classes call them through
// CTarvelUSBDevice's helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "keys/KeyAssignment.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

inline constexpr std::size_t kKeyTableImageSize = 512;
inline constexpr std::size_t kKeySlotBytes = 3;
inline constexpr std::size_t kMaxKeySlots = kKeyTableImageSize / kKeySlotBytes;  // 170

// The value of a logical key without a slot: the mouse uses 170, the keyboard 255. Neither can
// be a slot number (slots are 0 to 169).
inline constexpr uint8_t kNoSlotMouse = 0xAA;
inline constexpr uint8_t kNoSlotKeyboard = 0xFF;
static_assert(kMaxKeySlots == 170 && kNoSlotMouse >= kMaxKeySlots);

// True when the assignment plays a macro (types 0x70 and 0x71); param1 is then the macro.
constexpr bool IsMacroAssignment(const KeyAssignment& a) {
  return a.type == 0x70 || a.type == 0x71;
}

// The slot count a table can hold: `declared` (device information byte 5), cut to the page and
// to the bytes of `table`.
std::size_t UsableSlotCount(std::size_t declared, std::size_t tableBytes);

// Key-slot discovery: for each logical key j, the first slot k below `slotCount` whose three
// table bytes equal defaults[j]; `noSlot` where there is none. Several logical keys with the same
// factory assignment all map to the first matching slot.
std::vector<uint8_t> DiscoverKeySlots(std::span<const uint8_t> table, std::size_t slotCount,
                                      std::span<const KeyAssignment> defaults, uint8_t noSlot);

// Key-slot discovery that remembers: once a key is remapped its factory bytes are gone from the
// table (or, on the keyboard, stand in another key's slot). `remembered` is the map of an earlier
// run and `lastWritten` the table this program last wrote (both empty when there are none). A
// remembered slot is kept while its bytes are the key's factory value or what was last written
// there; a slot whose bytes are neither was changed by someone else and is not trusted. The other
// keys are found as DiscoverKeySlots finds them, among the slots no remembered key holds (so a
// remapped key's slot is never taken for another key with the same factory assignment).
std::vector<uint8_t> ReconcileKeySlots(std::span<const uint8_t> table, std::size_t slotCount,
                                       std::span<const KeyAssignment> defaults, uint8_t noSlot,
                                       std::span<const uint8_t> remembered,
                                       std::span<const uint8_t> lastWritten);

// The macros the keys play, in the order of first use: for each logical key in order that has a
// slot and an entry in `keys`, a macro assignment whose param1 is below `macroCount` adds param1
// unless already listed. This is the order the macro area holds them in.
std::vector<int> CollectUsedMacros(const std::vector<KeyAssignmentEntry>& keys,
                                   std::span<const uint8_t> slotOfKey, uint8_t noSlot,
                                   std::size_t macroCount);

// Keys that play a macro whose index is not below `macroCount` (the macro list no longer has it)
// get their default assignment back. True when any did.
bool RestoreMissingMacroKeys(std::vector<KeyAssignmentEntry>& keys, std::size_t macroCount);

struct KeyTableBuild {
  // slotCount x 3 bytes: the image with every slotted key's assignment in place.
  std::vector<uint8_t> table;
  // Macro indices in the order of their position in the macro area (as CollectUsedMacros).
  std::vector<int> usedMacros;
  // `keys` with the keys that played a missing macro set back to their default assignment.
  std::vector<KeyAssignmentEntry> keys;
  // The logical keys that were set back.
  std::vector<int> restoredKeys;
};

// Builds the table image to write from the last read image: for each logical key b with a slot
// s and an entry in `keys`, a macro assignment whose param1 is below `macroCount` is written with
// param1 = the macro's position among the used macros; one whose macro is missing gets its default
// assignment back (in the table and in the returned key list); anything else is written as it is.
// The key list's own macro indices are never renumbered.
KeyTableBuild BuildKeyTable(std::span<const uint8_t> image, std::size_t slotCount,
                            std::span<const uint8_t> slotOfKey, uint8_t noSlot,
                            const std::vector<KeyAssignmentEntry>& keys, std::size_t macroCount);

}  // namespace skarvel

// KeyTableWriter: what a device with programmable keys keeps of its own memory, and the writes
// of that memory. It holds the device-information block and the key table image as last read,
// the map from logical keys to the table's slots (found by key-slot discovery), and builds and
// writes the key table (with its macro renumbering) and the macro area the keys play.
//
// The device it belongs to answers three questions (Device): is the device usable now, read the
// device state (the device information and the key table) when it was never read, and where the
// kind's macro list lives.
//
// Threads: the owner's UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devices/KeyTableImage.h"
#include "macros/MacroEvent.h"
#include "protocol/CommandChannel.h"

namespace skarvel {

// The device-information block (34 bytes, read with ReadDeviceInfo). The firmware owns the bytes
// not named here.
inline constexpr std::size_t kDeviceInfoSize = 34;
static_assert(kDeviceInfoSize == CommandChannel::kDeviceInfoSize);
namespace DeviceInfoByte {
constexpr std::size_t kKeySlots = 5;            // slots in the key table, 3 bytes each
constexpr std::size_t kMacroUnits = 6;          // macro area size in units of 128 bytes
constexpr std::size_t kSensorId = 9;            // mouse, 16 bits
constexpr std::size_t kSensitivityStep = 11;    // mouse: counts per slider step
constexpr std::size_t kSensitivitySteps = 12;   // mouse, 16 bits: slider maximum
constexpr std::size_t kLowestSensitivity = 14;  // mouse, 16 bits
constexpr std::size_t kMacroUnitSize = 128;
static_assert(kLowestSensitivity + 2 <= kDeviceInfoSize);
}  // namespace DeviceInfoByte

// How a command sequence makes sure the device is there: the keyboard only asks whether its
// channel is open; the mouse, whose link through the receiver can drop at any moment, asks the
// receiver (LinkUsable) before each step as well.
enum class LinkCheck { kOpened, kLink };

// The macro area for a list of macros (BuildMacroArea).
struct MacroAreaBuild {
  bool haveMacros = false;      // the macro list could be read and is not empty
  std::size_t totalLength = 0;  // 16 + 6 x macros + 4 x events
  int overflow = 0;             // MacroOverflow against the device's macro area
  std::vector<uint8_t> block;   // what to write; empty when nothing is to be written
};

class KeyTableWriter {
 public:
  class Device {
   public:
    // `opened`, and in wireless mode the receiver's link.
    virtual bool LinkUsable() = 0;
    // The device information and the key table read back (TakeKeyTableImage); 1 when read.
    virtual int ReadDeviceState() = 0;
    // The kind's user data folder, which holds its macro list.
    virtual std::string UserDataFolder() const = 0;

   protected:
    ~Device() = default;
  };

  KeyTableWriter(CommandChannel& channel, Device& device) : channel_(channel), device_(device) {}

  // ---- what was read ----

  const std::array<uint8_t, kDeviceInfoSize>& DeviceInfo() const { return deviceInfo_; }
  std::array<uint8_t, kDeviceInfoSize>& MutableDeviceInfo() { return deviceInfo_; }
  uint16_t DeviceInfo16(std::size_t offset) const;
  // The slot count (cut to what a key table can hold) and the macro area size in bytes.
  std::size_t KeySlotCount() const;
  std::size_t MacroAreaCapacity() const;

  // The key table image as last read (512 bytes). TakeKeyTableImage stores one read from the
  // device and marks it as this device's (Known).
  const std::array<uint8_t, kKeyTableImageSize>& Image() const { return image_; }
  std::array<uint8_t, kKeyTableImageSize>& MutableImage() { return image_; }
  void TakeKeyTableImage(const std::array<uint8_t, kKeyTableImageSize>& table);
  bool Known() const { return known_; }

  // ---- the key-slot map ----

  // Key-slot discovery over the image; replaces the map. The map and the table this program last
  // wrote are remembered in the kind's user data folder (kSlotMapFileName), so that a key remapped
  // in an earlier run keeps its slot (ReconcileKeySlots).
  void DiscoverKeySlots(std::span<const KeyAssignment> defaults, uint8_t noSlot);
  static constexpr const char* kSlotMapFileName = "KeySlotMap.json";
  const std::vector<uint8_t>& SlotMap() const { return slotOfKey_; }
  void SetSlotMap(const std::vector<uint8_t>& map) { slotOfKey_ = map; }

  // ---- macros ----

  // The number of macros in the kind's macro list (0 when it cannot be read).
  std::size_t MacroListCount() const;
  // The macros `keys` play through the slot map, in order of first use.
  std::vector<int> UsedMacrosOf(const std::vector<KeyAssignmentEntry>& keys, uint8_t noSlot) const;
  // The events of the "Events" array of a macro or recoil file, every element counted.
  static std::vector<MacroEvent> ReadEventFile(const std::string& path);
  // The macro area for `macros` (macro list indices) against the device's capacity: the events
  // of each macro's ".mac" file (an index without a readable file gives an entry without
  // events), the total length, the overflow, and the block when it fits.
  MacroAreaBuild BuildMacroArea(const std::vector<int>& macros) const;

  // ---- the writes ----

  // The key table image to write for `keys` (macro renumbering, defaults for missing macros).
  KeyTableBuild BuildKeyTableFor(const std::vector<KeyAssignmentEntry>& keys, uint8_t noSlot) const;
  // Writes the key table for `keys` to `page` over the image read from this device (it is read
  // first, ReadDeviceState, when it never was: a table the device did not give would replace
  // every key it does not know): the device information read again, the image built
  // (BuildKeyTableFor), BeginConfig, the table, EndConfig; the image then holds what was
  // written. With LinkCheck::kLink the link is checked before each step and a device
  // information that does not arrive ends the write (the device is taken as gone); with kOpened
  // the old device information serves. Keys that played a missing macro come back in `restored`
  // (when not null and any did) with their default. 1 written, else 0.
  int WriteKeyTable(int page, const std::vector<KeyAssignmentEntry>& keys, uint8_t noSlot,
                    LinkCheck check, std::vector<KeyAssignmentEntry>* restored);
  // Writes the macro area for `macros` (BuildMacroArea against the device information read
  // again): 0 written, or nothing to write (no usable device, no macro list); positive: the
  // macros do not fit by that many events and nothing was written; -1 the area could not be
  // written.
  int WriteMacroArea(const std::vector<int>& macros, LinkCheck check);

 private:
  bool Usable(LinkCheck check);
  std::string SlotMapPath() const;
  // The remembered map and last written table (empty when there are none).
  void ReadSlotMap(std::vector<uint8_t>& map, std::vector<uint8_t>& written) const;
  void WriteSlotMap() const;

  CommandChannel& channel_;
  Device& device_;
  std::array<uint8_t, kDeviceInfoSize> deviceInfo_{};
  std::array<uint8_t, kKeyTableImageSize> image_{};
  bool known_ = false;
  std::vector<uint8_t> slotOfKey_;
  std::vector<uint8_t> lastWritten_;  // the key table this program last wrote to the device
};

}  // namespace skarvel

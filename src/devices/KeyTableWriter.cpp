/*
 * Keeps the device's last-read information block and key table image together with the key-slot
 * map, and writes the key table and the macro area through the command channel. Discovery
 * reconciles against the map and last-written table stored as JSON in the kind's user data folder.
 * A successful WriteKeyTable updates the image and lastWritten_ and stores them again, so the next
 * discovery recognises remapped keys. Both writes read the device information again first, since
 * slot count and capacity come from it, and they check usability between steps.
 */
#include "devices/KeyTableWriter.h"

#include <algorithm>

#include "devices/EventBlock.h"
#include "macros/MacroLibrary.h"
#include "platform/Hex.h"
#include "profiles/JsonFileStore.h"

namespace skarvel {

uint16_t KeyTableWriter::DeviceInfo16(std::size_t offset) const {
  // Reads a little-endian pair; an offset whose second byte falls outside the block gives 0.
  if (offset + 1 >= deviceInfo_.size()) return 0;
  return static_cast<uint16_t>(deviceInfo_[offset] | (deviceInfo_[offset + 1] << 8));
}

std::size_t KeyTableWriter::KeySlotCount() const {
  // Whatever byte 5 declares, the count is capped at the 170 slots of the 512-byte image.
  return UsableSlotCount(deviceInfo_[DeviceInfoByte::kKeySlots], kKeyTableImageSize);
}

std::size_t KeyTableWriter::MacroAreaCapacity() const {
  // 4 units give 512 bytes; 0 units give no room, and every block, being at least 16 bytes, then
  // overflows.
  return std::size_t{deviceInfo_[DeviceInfoByte::kMacroUnits]} * DeviceInfoByte::kMacroUnitSize;
}

void KeyTableWriter::TakeKeyTableImage(const std::array<uint8_t, kKeyTableImageSize>& table) {
  image_ = table;
  known_ = true;
}

void KeyTableWriter::DiscoverKeySlots(std::span<const KeyAssignment> defaults, uint8_t noSlot) {
  std::vector<uint8_t> remembered;
  // This also loads lastWritten_ from the file, so the reconcile compares the table with what an
  // earlier run wrote.
  ReadSlotMap(remembered, lastWritten_);
  slotOfKey_ = ReconcileKeySlots(image_, KeySlotCount(), defaults, noSlot, remembered,
                                 lastWritten_);
  // The file is rewritten only when the map changed.
  if (slotOfKey_ != remembered) WriteSlotMap();
}

std::string KeyTableWriter::SlotMapPath() const {
  const std::string folder = device_.UserDataFolder();
  // An empty folder gives an empty path, and then ReadSlotMap and WriteSlotMap do nothing.
  return folder.empty() ? std::string() : folder + kSlotMapFileName;
}

void KeyTableWriter::ReadSlotMap(std::vector<uint8_t>& map, std::vector<uint8_t>& written) const {
  map.clear();
  written.clear();
  const std::string path = SlotMapPath();
  if (path.empty()) return;
  const Json::Value doc = JsonFileStore().ReadJson(path);
  const Json::Value& slots = json::Member(doc, "slotOfKey");
  for (Json::ArrayIndex i = 0; i < json::Size(slots); ++i) {
    const Json::Value& slot = slots[i];
    if (!slot.isInt() || slot.asInt() < 0 || slot.asInt() > 255) {
      map.clear();  // a map with holes is no map
      break;
    }
    map.push_back(static_cast<uint8_t>(slot.asInt()));
  }
  const Json::Value& table = json::Member(doc, "lastWritten");
  if (table.isString()) {
    // A string that hex::ParseBytes rejects leaves written empty, so no slot counts as last
    // written.
    if (auto bytes = hex::ParseBytes(table.asString())) written = std::move(*bytes);
  }
}

void KeyTableWriter::WriteSlotMap() const {
  const std::string path = SlotMapPath();
  if (path.empty()) return;
  Json::Value doc(Json::objectValue);
  Json::Value slots(Json::arrayValue);
  for (const uint8_t slot : slotOfKey_) slots.append(slot);
  doc["slotOfKey"] = slots;
  doc["lastWritten"] = hex::FormatBytes(lastWritten_);
  JsonFileStore().WriteJson(path, doc);
}

std::size_t KeyTableWriter::MacroListCount() const {
  MacroLibrary library;
  library.SetFolder(device_.UserDataFolder());
  // The list is loaded on each call; a list that cannot be read counts as 0, and then every macro
  // assignment counts as missing.
  library.LoadList();
  return library.size();
}

std::vector<int> KeyTableWriter::UsedMacrosOf(const std::vector<KeyAssignmentEntry>& keys,
                                              uint8_t noSlot) const {
  return CollectUsedMacros(keys, slotOfKey_, noSlot, MacroListCount());
}

KeyTableBuild KeyTableWriter::BuildKeyTableFor(const std::vector<KeyAssignmentEntry>& keys,
                                               uint8_t noSlot) const {
  return BuildKeyTable(image_, KeySlotCount(), slotOfKey_, noSlot, keys, MacroListCount());
}

std::vector<MacroEvent> KeyTableWriter::ReadEventFile(const std::string& path) {
  std::vector<MacroEvent> events;
  // An empty path gives an entry with no events, which still costs its 2-byte offset and 4-byte
  // header.
  if (path.empty()) return events;
  const Json::Value document = JsonFileStore().ReadJson(path);
  const Json::Value& list = json::Member(document, "Events");
  const Json::ArrayIndex count = json::Size(list);
  events.reserve(count);
  for (Json::ArrayIndex i = 0; i < count; ++i) events.push_back(EventFromJson(list[i]));
  return events;
}

MacroAreaBuild KeyTableWriter::BuildMacroArea(const std::vector<int>& macros) const {
  MacroAreaBuild build;
  MacroLibrary library;
  library.SetFolder(device_.UserDataFolder());
  library.LoadList();
  // haveMacros stays false, which WriteMacroArea reports as 0, nothing to write.
  if (library.size() == 0) return build;
  build.haveMacros = true;

  std::vector<std::vector<MacroEvent>> entries;
  entries.reserve(macros.size());
  for (int index : macros) entries.push_back(ReadEventFile(library.EventFilePath(index)));
  build.totalLength = EventBlockLength(entries);
  build.overflow = MacroOverflow(build.totalLength, MacroAreaCapacity());
  // The block stays empty on overflow, and also when BuildEventBlock refuses a total above 0xFFFF.
  if (build.overflow == 0) build.block = BuildEventBlock(entries);
  return build;
}

bool KeyTableWriter::Usable(LinkCheck check) {
  return check == LinkCheck::kLink ? device_.LinkUsable() : channel_.opened();
}

int KeyTableWriter::WriteKeyTable(int page, const std::vector<KeyAssignmentEntry>& keys,
                                  uint8_t noSlot, LinkCheck check,
                                  std::vector<KeyAssignmentEntry>* restored) {
  if (!Usable(check)) return 0;
  // The table is written over the one last read, slot for slot.
  if (!known_) device_.ReadDeviceState();
  // Still unknown after the read means nothing is written.
  if (!known_) return 0;
  std::array<uint8_t, kDeviceInfoSize> info{};
  if (channel_.ReadDeviceInfo(info.data()) == CommandResult::Success) {
    deviceInfo_ = info;
  } else if (check == LinkCheck::kLink) {
    return 0;
  }

  const KeyTableBuild build = BuildKeyTableFor(keys, noSlot);
  // restored is replaced only when some key was set back; otherwise the caller's list is left
  // untouched.
  if (restored != nullptr && !build.restoredKeys.empty()) *restored = build.keys;
  // The command sends the channel's transfer size from a whole page.
  std::array<uint8_t, kKeyTableImageSize> table{};
  std::copy(build.table.begin(), build.table.end(), table.begin());
  // With 100 slots the transfer size is 300 bytes, taken from the zero-padded 512-byte page.
  if (channel_.SetTransferSize(static_cast<unsigned>(build.table.size())) !=
      CommandResult::Success) {
    return 0;
  }
  if (!Usable(check)) return 0;
  const CommandChannel::Exchange session(channel_);
  channel_.BeginConfig();
  const int written = channel_.WriteKeyTable(table.data(), page);
  if (!Usable(check)) return 0;
  channel_.EndConfig();
  if (written != CommandResult::Success) return 0;
  // Only a successful write updates the image; bytes past the usable slots keep what was read.
  std::copy(build.table.begin(), build.table.end(), image_.begin());
  // A later run finds the keys written here by these bytes.
  lastWritten_ = build.table;
  // Stores the map with the new lastWritten_, so the next run's discovery keeps these slots.
  WriteSlotMap();
  return 1;
}

int KeyTableWriter::WriteMacroArea(const std::vector<int>& macros, LinkCheck check) {
  // Without the device there is nothing to write, and no macro area to measure against.
  if (!Usable(check)) return 0;
  std::array<uint8_t, kDeviceInfoSize> info{};
  // A failed read keeps the old information for either check, and the capacity is measured against
  // it.
  if (channel_.ReadDeviceInfo(info.data()) == CommandResult::Success) deviceInfo_ = info;

  const MacroAreaBuild area = BuildMacroArea(macros);
  if (!area.haveMacros) return 0;
  // Nothing is written on overflow; a block 10 bytes too long returns 3.
  if (area.overflow > 0) return area.overflow;
  // A block that fits the area but not the 16-bit length field comes back empty and counts as a
  // failed write.
  if (area.block.empty()) return -1;

  if (!Usable(check)) return -1;
  const CommandChannel::Exchange session(channel_);
  channel_.BeginConfig();
  const int written =
      channel_.WriteMacroBlock(area.block.data(), static_cast<int>(area.block.size()));
  if (!Usable(check)) return -1;
  channel_.EndConfig();
  // Every failure after the build is -1, apart from 0 for written or nothing to write.
  return written == CommandResult::Success ? 0 : -1;
}

}  // namespace skarvel

/*
 * Runs discovery passes over the live slots. Scan turns each listed HID path into a candidate and
 * filters it cheaply by the numbers its path carries. It then opens the interface briefly to read
 * the device's own vendor, product, usage page and usage, and claims the first matching free slot.
 * CheckPresence reopens each claimed path and frees the slots whose interface no longer opens.
 * Slot changes are written under slotsMutex_, and the callbacks run after the lock is released, so
 * a handler that takes a snapshot does not wait on the scanner.
 */
#include "devices/catalogue/Discovery.h"

#include <algorithm>

#include "platform/Threads.h"

namespace skarvel {
namespace {

// Matches only the numbers a parsed path yields, so it can filter candidates before any open.
bool SameNumbers(const DeviceCatalogEntry& a, const DeviceCatalogEntry& b) {
  return a.vendorId == b.vendorId && a.productId == b.productId &&
         a.collectionNumber == b.collectionNumber && a.interfaceNumber == b.interfaceNumber;
}

bool SameNumbersAndUsage(const DeviceCatalogEntry& a, const DeviceCatalogEntry& b) {
  return SameNumbers(a, b) && a.usagePage == b.usagePage && a.usage == b.usage;
}

}  // namespace

// Every slot starts as a free copy of its table row, and every version starts at 0.
InterfaceScanner::InterfaceScanner(hid::HidBackend& backend)
    : probe_(backend), slots_(SupportedInterfaceTable()) {}

InterfaceSlots InterfaceScanner::SlotsSnapshot() const {
  std::lock_guard<std::mutex> lock(slotsMutex_);
  return slots_;
}

uint16_t InterfaceScanner::versionOf(std::size_t slot) const {
  std::lock_guard<std::mutex> lock(slotsMutex_);
  return slot < versions_.size() ? versions_[slot] : 0;
}

bool InterfaceScanner::AllSlotsTaken() const {
  // Reads slots_ without the lock, since only the scanning thread changes them.
  for (const auto& slot : slots_) {
    if (IsFree(slot)) return false;
  }
  return true;
}

bool InterfaceScanner::Scan(const std::function<void(int slot)>& onArrived, const StopEvent* stop) {
  // Reset on each pass, so the count that the discovery thread's retry back-off reads covers this
  // pass alone.
  unopened_ = 0;
  if (!probe_.EnumerateInterfaces()) return false;
  const InterfaceSlots& table = SupportedInterfaceTable();
  while (const auto path = probe_.NextInterfacePath()) {
    if (stop != nullptr && stop->IsSet()) break;
    const hid::InterfacePath parsed = hid::InterfacePath::Parse(*path);
    DeviceCatalogEntry probe;
    probe.vendorId = parsed.vendorId;
    probe.productId = parsed.productId;
    probe.collectionNumber = parsed.collectionNumber;
    probe.interfaceNumber = parsed.interfaceNumber;
    probe.path = *path;

    // Only interfaces the catalogue names are ever opened, and only while a slot is free.
    bool rowMatches = false;
    bool slotFree = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
      rowMatches = rowMatches || SameNumbers(table[i], probe);
      slotFree = slotFree || (SameNumbers(slots_[i], probe) && IsFree(slots_[i]));
    }
    if (!rowMatches || !slotFree) continue;

    // An open that fails counts toward unopenedCandidates and leaves the slot free for the next
    // pass.
    if (probe_.Open(*path, {.forRead = true}) != 1) {
      ++unopened_;
      continue;
    }
    const hid::HidAttributes attributes = probe_.attributes();
    const HidCaps caps = probe_.caps();
    probe_.Close();
    // The vendor and product the device reports replace the ones parsed from the path, so the
    // claim below goes by what the device says.
    probe.vendorId = attributes.vendorId;
    probe.productId = attributes.productId;
    probe.usagePage = caps.usagePage;
    probe.usage = caps.usage;

    for (std::size_t i = 0; i < table.size(); ++i) {
      if (!SameNumbersAndUsage(table[i], probe)) continue;
      probe.typeCode = table[i].typeCode;
      probe.role = table[i].role;
      break;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      // Claims at most one slot per path: the first free one whose numbers and usage all match.
      if (!SameNumbersAndUsage(slots_[i], probe) || !IsFree(slots_[i])) continue;
      {
        std::lock_guard<std::mutex> lock(slotsMutex_);
        slots_[i].inUse = 1;
        slots_[i].path = probe.path;
        versions_[i] = attributes.versionNumber;
      }
      if (onArrived) onArrived(static_cast<int>(i));
      break;
    }
  }
  probe_.ClearInterfaceList();
  return true;
}

void InterfaceScanner::CheckPresence(const std::function<void(int slot)>& onLost,
                                     const StopEvent* stop, const std::vector<std::string>* gone) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (stop != nullptr && stop->IsSet()) return;
    // When gone is given, a slot whose node is not listed is skipped without an open.
    if (slots_[i].inUse == 0) continue;
    if (gone != nullptr && std::find(gone->begin(), gone->end(),
                                     hid::InterfacePath::Parse(slots_[i].path).node) == gone->end()) {
      continue;
    }
    if (probe_.Open(slots_[i].path, {}) == 1) {
      probe_.Close();
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(slotsMutex_);
      // Both inUse and path are cleared because IsFree needs both, and the version is zeroed so
      // versionOf reports 0.
      slots_[i].inUse = 0;
      slots_[i].path.clear();
      versions_[i] = 0;
    }
    if (onLost) onLost(static_cast<int>(i));
  }
}

}  // namespace skarvel

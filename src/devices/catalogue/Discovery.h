// The scan of discovery: recognising supported interfaces among the paths the HID layer lists,
// claiming their live slots, and noticing when a claimed interface has gone.
//
// The scanner owns the live slots (a copy of the supported-interface table) and one probe
// channel. Scan and CheckPresence are called by one thread at a time: the discovery thread, or a
// command-line verb. It never touches device objects; it reports slot indices through the
// callbacks.
//
// Other threads read the slots through SlotsSnapshot and versionOf, which copy under the lock
// that every change of a slot takes. slots() is the scanning thread's own view, without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <mutex>

#include "devices/catalogue/Catalogue.h"
#include "hid/HidChannel.h"
#include "hid/InterfacePath.h"

namespace skarvel {

class StopEvent;

class InterfaceScanner {
 public:
  explicit InterfaceScanner(hid::HidBackend& backend);

  // Only on the scanning thread, or while no scan can run.
  const InterfaceSlots& Slots() const { return slots_; }
  // A consistent copy of the slots; safe on any thread.
  InterfaceSlots SlotsSnapshot() const;
  // The version number the device reported when its slot was claimed (0 for a free slot or an
  // index out of range); safe on any thread.
  uint16_t versionOf(std::size_t slot) const;
  // How many candidates of the last scan matched a row by path but could not be opened (for
  // example for want of permission).
  int unopenedCandidates() const { return unopened_; }

  // True when every slot is claimed, so that a scan would find nothing new.
  bool AllSlotsTaken() const;

  // One pass over the present interfaces: every candidate whose path names a supported row with a
  // free slot is opened for a moment; a match of vendor, product, interface, collection, usage page
  // and usage claims the first free slot and is reported. False when the enumeration failed.
  // When `stop` is set the pass ends before the next candidate (it still returns true).
  bool Scan(const std::function<void(int slot)>& onArrived, const StopEvent* stop = nullptr);

  // Checks that every claimed slot's interface still exists; a gone one is freed and reported.
  // With `gone` (the nodes a change watch saw go), only the slots on those nodes are checked: the
  // others' interfaces did not change. When `stop` is set the check ends before the next slot.
  void CheckPresence(const std::function<void(int slot)>& onLost, const StopEvent* stop = nullptr,
                     const std::vector<std::string>* gone = nullptr);

 private:
  static bool IsFree(const DeviceCatalogEntry& slot) {
    return slot.inUse == 0 && slot.path.empty();
  }

  HidChannel probe_;
  mutable std::mutex slotsMutex_;  // taken by every change of slots_ and versions_
  InterfaceSlots slots_;
  std::array<uint16_t, kInterfaceCount> versions_{};
  int unopened_ = 0;
};

}  // namespace skarvel

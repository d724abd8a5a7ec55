// The scan of discovery: recognising supported interfaces among the paths the HID layer lists,
// claiming their live slots, and noticing when a claimed interface has gone.
//
// The scanner owns the live slots (a copy of the supported-interface table) and one probe
// channel. It is used by one thread at a time: the discovery thread, or a command-line verb. It
// never touches device objects; it reports slot indices through the callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "devices/catalogue/Catalogue.h"
#include "hid/HidChannel.h"

namespace skarvel {

class InterfaceScanner {
 public:
  explicit InterfaceScanner(hid::HidBackend& backend);

  const InterfaceSlots& slots() const { return slots_; }
  // The version number the device reported when its slot was claimed.
  uint16_t versionOf(std::size_t slot) const { return versions_.at(slot); }
  // How many candidates of the last scan matched a row by path but could not be opened (for
  // example for want of permission).
  int unopenedCandidates() const { return unopened_; }

  // True when every slot is claimed, so that a scan would find nothing new.
  bool AllSlotsTaken() const;

  // One pass over the present interfaces: every candidate whose path names a supported row with a
  // free slot is opened for a moment; a match of vendor, product, interface, collection, usage page
  // and usage claims the first free slot and is reported. False when the enumeration failed.
  bool Scan(const std::function<void(int slot)>& onArrived);

  // Checks that every claimed slot's interface still exists; a gone one is freed and reported.
  void CheckPresence(const std::function<void(int slot)>& onLost);

 private:
  static bool IsFree(const DeviceCatalogEntry& slot) {
    return slot.inUse == 0 && slot.path.empty();
  }

  HidChannel probe_;
  InterfaceSlots slots_;
  std::array<uint16_t, kInterfaceCount> versions_{};
  int unopened_ = 0;
};

}  // namespace skarvel

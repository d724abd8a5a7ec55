// The discovery scan over the virtual devices: recognition by the catalogue, slot claims, losses.
#include "devices/catalogue/Discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/VirtualBus.h"

namespace skarvel {
namespace {

using sim::Attachment;

// Runs one scan, requires it to report success, and returns the slots handed to the callback, in
// the order they arrived.
std::vector<int> ScanOnce(InterfaceScanner& scanner) {
  std::vector<int> arrived;
  EXPECT_TRUE(scanner.Scan([&](int slot) { arrived.push_back(slot); }));
  return arrived;
}

TEST(Discovery, EachAttachmentClaimsItsCatalogueSlots) {
  struct Case {
    Attachment attachment;
    std::vector<int> slots;
  };
  // Each attachment claims consecutive catalogue slots, two per attachment. The headset is the
  // exception and has slot 10 alone.
  const Case cases[] = {
      {Attachment::KeyboardWired, {0, 1}}, {Attachment::KeyboardReceiver, {2, 3}},
      {Attachment::MouseWired, {4, 5}},    {Attachment::MouseReceiver, {6, 7}},
      {Attachment::MousePad, {8, 9}},      {Attachment::Headset, {10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attachment));
    // Each case gets a fresh bus and scanner, so slots claimed in one case cannot carry into the
    // next.
    sim::VirtualBus bus;
    bus.Plug(c.attachment);
    InterfaceScanner scanner(bus);
    auto arrived = ScanOnce(scanner);
    // Sorted, because the order in which a scan reports arrivals is not fixed.
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, c.slots);
    for (int slot : c.slots) {
      const auto& entry = scanner.Slots()[static_cast<std::size_t>(slot)];
      EXPECT_EQ(entry.inUse, 1);
      EXPECT_FALSE(entry.path.empty());
      // The path stored in a claimed slot must parse back to the collection number of that slot's
      // catalogue row.
      EXPECT_EQ(hid::InterfacePath::Parse(entry.path).collectionNumber,
                SupportedInterfaceTable()[slot].collectionNumber);
    }
    // A second scan finds nothing new: the slots are taken.
    EXPECT_TRUE(ScanOnce(scanner).empty());
  }
}

TEST(Discovery, LossFreesTheSlotsAndAReplugClaimsThemAgain) {
  sim::VirtualBus bus;
  bus.PlugAll();
  InterfaceScanner scanner(bus);
  // With every attachment plugged, one scan claims all kInterfaceCount slots.
  EXPECT_EQ(ScanOnce(scanner).size(), kInterfaceCount);
  EXPECT_TRUE(scanner.AllSlotsTaken());

  bus.Unplug(Attachment::MouseWired);
  std::vector<int> lost;
  // CheckPresence reports each lost slot and clears it: slot 4's path becomes empty and its inUse
  // drops to 0.
  scanner.CheckPresence([&](int slot) { lost.push_back(slot); });
  EXPECT_EQ(lost, (std::vector<int>{4, 5}));
  EXPECT_TRUE(scanner.Slots()[4].path.empty());
  EXPECT_EQ(scanner.Slots()[4].inUse, 0);

  bus.Plug(Attachment::MouseWired);
  auto arrived = ScanOnce(scanner);
  std::sort(arrived.begin(), arrived.end());
  // The scan claims only the two freed slots. The other nine are still taken.
  EXPECT_EQ(arrived, (std::vector<int>{4, 5}));
}

}  // namespace
}  // namespace skarvel

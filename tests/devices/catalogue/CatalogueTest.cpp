/*
 * Checks the device catalogue against fixed expectations: row lookups by their four keys, that no
 * two interface rows share an identity, that partner rows point at each other, which fields make
 * up an interface's identity, and that the kind, page and version tables line up. Every
 * expectation names a fixed row index or table value, so reordering or resizing the catalogue
 * tables means updating these numbers too.
 */
#include "devices/catalogue/Catalogue.h"

#include <gtest/gtest.h>

namespace skarvel {
namespace {

TEST(CatalogueLookups, FindRowsByTheirKeyColumns) {
  // The first three keys are the same in both calls, yet 0 finds row 6 and 255 finds row 7, so the
  // last key is part of the match.
  EXPECT_EQ(FindInterfaceRow(0x320F, 0x221D, 6, 0), 6);
  EXPECT_EQ(FindInterfaceRow(0x320F, 0x221D, 6, 255), 7);
  // -1 is the result for keys that match no row.
  EXPECT_EQ(FindInterfaceRow(0x05AC, 0x024F, 6, 0), -1);
  EXPECT_EQ(FindInterfaceRow(0x0C76, 0x1630, 7, 0), 10);
  // The keyboard receiver has no kind row of its own.
  EXPECT_EQ(FindKindRow(0x320F, 0x50A9, 9, 0), -1);
  EXPECT_EQ(FindKindRow(0x05AC, 0x024F, 2, 0), 0);
  EXPECT_EQ(FindKindRow(0x320F, 0x5000, 1, 0), 1);
  // The interface row found at row 10 for these ids with last key 0 has no kind row when the last
  // key is 1.
  EXPECT_EQ(FindKindRow(0x0C76, 0x1630, 7, 1), -1);
}

TEST(CatalogueTables, PartnersPointAtEachOtherWithTheSameRole) {
  const auto& table = SupportedInterfaceTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    // Each unordered pair is compared once, with j starting after i, so any two rows with the same
    // identity fail here.
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      DeviceCatalogEntry a = table[i], b = table[j];
      EXPECT_FALSE(SameInterface(a, b)) << "rows " << i << " and " << j << " collide";
    }
    // partnerIndex is only read for rows whose hasPartner is nonzero.
    if (table[i].hasPartner == 0) continue;
    const auto& partner = table[table[i].partnerIndex];
    // Partnership must be symmetric: the partner's own partnerIndex leads back to row i.
    EXPECT_EQ(partner.partnerIndex, i);
    EXPECT_EQ(partner.role, table[i].role);
    // Exactly one of the two is a receiver type code, so every pair joins a receiver interface
    // with a non-receiver one.
    EXPECT_NE(IsReceiverTypeCode(partner.typeCode), IsReceiverTypeCode(table[i].typeCode));
  }
  // The vendor collection carries commands; the consumer collection notifications.
  for (const auto& row : table) {
    if (row.role == InterfaceRole::Secondary) {
      EXPECT_EQ(row.usagePage, kConsumerUsagePage);
    } else if (row.typeCode != DeviceTypeCode::Headset) {
      EXPECT_EQ(row.usagePage, kVendorUsagePage);
      EXPECT_EQ(row.usage, kVendorUsage);
    }
  }
}

// Row 4 is copied, and then only its live fields are changed: inUse, path, hasPartner and
// partnerIndex. SameInterface must still call the two equal.
TEST(CatalogueIdentity, IgnoresLiveFields) {
  DeviceCatalogEntry a = SupportedInterfaceTable()[4];
  DeviceCatalogEntry b = a;
  b.inUse = 1;
  b.path = "/dev/hidraw7&vid_05ac&pid_024f&mi_01&col04";
  b.hasPartner = 0;
  b.partnerIndex = 9;
  EXPECT_TRUE(SameInterface(a, b));
  // Every identity field counts: the same interface with another of them is another one.
  for (auto field : {&DeviceCatalogEntry::vendorId, &DeviceCatalogEntry::productId,
                     &DeviceCatalogEntry::interfaceNumber, &DeviceCatalogEntry::collectionNumber,
                     &DeviceCatalogEntry::typeCode, &DeviceCatalogEntry::role,
                     &DeviceCatalogEntry::usagePage, &DeviceCatalogEntry::usage}) {
    DeviceCatalogEntry c = b;
    // c starts from b, so it differs from a only in the live fields and this one bumped field. The
    // braced list can only deduce a single member-pointer type, so all eight fields share one
    // type, and the cast result is assigned back into it.
    c.*field = static_cast<uint16_t>(c.*field + 1);
    EXPECT_FALSE(SameInterface(a, c));
  }
}

TEST(CatalogueKinds, PageTableAndKindTableAgree) {
  // ASSERT rather than EXPECT, so a size mismatch ends the test before the indexed reads below.
  ASSERT_EQ(DeviceKindTable().size(), DevicePageTable().size());
  EXPECT_EQ(DeviceKindTable()[0].kindName, "mouse");
  EXPECT_EQ(DeviceKindTable()[3].kindName, "HD");
  EXPECT_EQ(DevicePageTable()[1].ledCount, 126);
  EXPECT_EQ(ProductVersionTable()[3].versionText, "V1.0.0.0");
  DeviceKind kind;
  // KindOfTypeCode says through its return value whether the code is known. 9 maps to Keyboard,
  // and 4 maps to no kind.
  ASSERT_TRUE(KindOfTypeCode(9, kind));
  EXPECT_EQ(kind, DeviceKind::Keyboard);
  EXPECT_FALSE(KindOfTypeCode(4, kind));
}

}  // namespace
}  // namespace skarvel

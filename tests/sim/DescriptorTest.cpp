// The emulated report descriptors, read by the host's own parser: every enumerated collection must
// be the one the device catalogue expects at that path, and the reports must decode.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "devices/catalogue/Catalogue.h"
#include "hid/InterfacePath.h"
#include "hid/ReportDescriptor.h"

namespace skarvel::sim::test {
namespace {

// Report types used as indexes into the per-type arrays of a parsed collection.
constexpr int kIn = static_cast<int>(hid::ReportType::Input);
constexpr int kOut = static_cast<int>(hid::ReportType::Output);

hid::ParsedReportDescriptor Parse(const std::vector<uint8_t>& bytes) {
  return hid::ParseReportDescriptor(bytes.data(), bytes.size());
}

TEST(SimDescriptors, EveryPathIsTheCollectionTheCatalogueExpects) {
  VirtualBus bus;
  bus.PlugAll();
  std::vector<std::string> paths;
  ASSERT_TRUE(bus.Enumerate(paths));
  int supported = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // An open without access is enough to fetch the descriptor.
    auto handle = OpenPath(bus, path, false, false);
    ASSERT_NE(handle, nullptr);
    const hid::ParsedReportDescriptor parsed = Parse(handle->ReportDescriptor());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // "&col" exactly when the interface has more than one collection.
    const hid::InterfacePath parsedPath = hid::InterfacePath::Parse(path);
    const uint16_t collection = parsedPath.collectionNumber;
    EXPECT_EQ(collection != 0, parsed.collections.size() > 1);
    // A path without "&col" maps to the first collection, and "&colN" maps to index N - 1, so
    // "&col03" selects index 2.
    const std::size_t index = collection == 0 ? 0 : collection - 1u;
    ASSERT_LT(index, parsed.collections.size());
    const hid::HidCollection& c = parsed.collections[index];

    const hid::HidAttributes attributes = handle->Attributes();
    // The handle's identity must agree with the vid and pid in its own path.
    EXPECT_EQ(attributes.vendorId, parsedPath.vendorId);
    EXPECT_EQ(attributes.productId, parsedPath.productId);
    // Picks the catalogue row with the same vendor, product, interface and collection as this
    // path.
    for (const DeviceCatalogEntry& row : SupportedInterfaceTable()) {
      if (row.vendorId != attributes.vendorId || row.productId != attributes.productId ||
          row.interfaceNumber != parsedPath.interfaceNumber || row.collectionNumber != collection) {
        continue;
      }
      ++supported;
      EXPECT_EQ(c.usagePage, row.usagePage);
      EXPECT_EQ(c.usage, row.usage);
      if (row.usagePage == kVendorUsagePage || row.typeCode == DeviceTypeCode::Headset) {
        // The command channel: 64-byte reports in both directions.
        EXPECT_EQ(c.reportLength[kIn], 64);
        EXPECT_EQ(c.reportLength[kOut], 64);
      }
    }
  }
  // The count is the number of matches over all enumerated paths, compared with the number of
  // catalogue rows.
  EXPECT_EQ(supported, static_cast<int>(kInterfaceCount));  // every row is served
}

TEST(SimDescriptors, CompositeInterfaceHasFourCollectionsWithTheirReportIds) {
  // Copies the fixed descriptor bytes into a vector for the parser.
  const hid::ParsedReportDescriptor parsed =
      Parse({kCompositeInterface.descriptor.begin(), kCompositeInterface.descriptor.end()});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(parsed.usesReportIds);
  struct Expected {
    uint16_t page, usage;
    uint8_t id;
  };
  const Expected expected[] = {
      {0x01, 0x06, 1}, {0x01, 0x80, 2}, {0x0C, 0x01, 3}, {0xFF1C, 0x92, 4}};
  ASSERT_EQ(parsed.collections.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parsed.collections[i].usagePage, expected[i].page);
    EXPECT_EQ(parsed.collections[i].usage, expected[i].usage);
    EXPECT_EQ(parsed.collections[i].reportIds, std::vector<uint8_t>{expected[i].id});
  }
  // The consumer collection: one 16-bit selector over the whole usage range, so a notification
  // value decodes as the usage that is on.
  const hid::HidCollection& consumer = parsed.collections[2];
  // Three bytes: the report ID plus the 16-bit selector.
  EXPECT_EQ(consumer.reportLength[kIn], 3);
  ASSERT_EQ(consumer.buttonCaps[kIn].size(), 1u);
  const hid::HidButtonCaps& caps = consumer.buttonCaps[kIn][0];
  EXPECT_TRUE(caps.isArray);
  EXPECT_EQ(caps.usageMin, 0);
  EXPECT_EQ(caps.usageMax, 0xFFFF);
  EXPECT_EQ(caps.logicalMin, 0);
  EXPECT_EQ(caps.logicalMax, 0xFFFF);
  EXPECT_EQ(caps.reportSize, 16);

  VirtualBus bus;
  bus.Plug(Attachment::MousePad);
  auto handle = OpenPath(bus, PathWith(bus, Attachment::MousePad, "&col03"), true, false);
  // Each notification value must decode through the consumer caps to exactly that usage, for
  // example 0x11A2.
  for (uint16_t value : {0x0401, 0x1003, 0x11A2}) {
    ASSERT_TRUE(bus.Notify(Attachment::MousePad, value));
    const auto report = ReadReport(*handle, 3, 0);
    ASSERT_TRUE(report);
    std::vector<uint16_t> usages;
    ASSERT_TRUE(hid::ExtractUsages(caps, report->data(), report->size(), usages));
    EXPECT_EQ(usages, std::vector<uint16_t>{value});
  }
}

TEST(SimDescriptors, HeadsetCarriesKeysCommandsAndLedsInOneConsumerCollection) {
  const hid::ParsedReportDescriptor parsed =
      Parse({kHeadsetInterface.descriptor.begin(), kHeadsetInterface.descriptor.end()});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.collections.size(), 1u);
  const hid::HidCollection& c = parsed.collections[0];
  EXPECT_EQ(c.usagePage, 0x0C);
  EXPECT_EQ(c.usage, 0x01);
  // Report 1 carries the consumer keys, while 4 and 0xFF match the command reply and LED report
  // IDs used on the bus.
  EXPECT_EQ(c.reportIds, (std::vector<uint8_t>{1, 4, 0xFF}));
  EXPECT_EQ(c.reportLength[kIn], 64);
  EXPECT_EQ(c.reportLength[kOut], 64);

  // The first input field is the consumer-key selector that carries notifications.
  ASSERT_FALSE(c.buttonCaps[kIn].empty());
  const hid::HidButtonCaps& keys = c.buttonCaps[kIn][0];
  EXPECT_EQ(keys.reportId, 1);
  // The report is ID 1 followed by 0x0401 little-endian.
  const std::vector<uint8_t> report = {1, 0x01, 0x04};
  std::vector<uint16_t> usages;
  ASSERT_TRUE(hid::ExtractUsages(keys, report.data(), report.size(), usages));
  EXPECT_EQ(usages, std::vector<uint16_t>{0x0401});
}

TEST(SimDescriptors, BootInterfacesHaveNoReportIds) {
  for (const UsbInterface* usb : {&kBootMouseInterface, &kBootKeyboardInterface}) {
    const hid::ParsedReportDescriptor parsed =
        Parse({usb->descriptor.begin(), usb->descriptor.end()});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // Without report IDs, a report has no leading ID byte, which is why a single-byte LED write on
    // the boot keyboard is a whole report.
    EXPECT_FALSE(parsed.usesReportIds);
    ASSERT_EQ(parsed.collections.size(), 1u);
    EXPECT_EQ(parsed.collections[0].usagePage, 0x01);
    EXPECT_TRUE(parsed.collections[0].reportIds.empty());
  }
  // Generic desktop usage 0x02 is a mouse and 0x06 is a keyboard.
  EXPECT_EQ(Parse({kBootMouseInterface.descriptor.begin(), kBootMouseInterface.descriptor.end()})
                .collections[0]
                .usage,
            0x02);
  EXPECT_EQ(
      Parse({kBootKeyboardInterface.descriptor.begin(), kBootKeyboardInterface.descriptor.end()})
          .collections[0]
          .usage,
      0x06);
}

}  // namespace
}  // namespace skarvel::sim::test

// HidChannel over a scripted node: opening a collection, filtering reports, time-outs, Close from
// another thread, and decoding input reports into data items.
#include "hid/HidChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "support/FakeHid.h"

namespace skarvel {
namespace {

using test::FakeHidBackend;
using test::Report;

// Two top-level collections: a consumer-control one with report ID 3 (two array fields on the
// same page, usages 1..10 and 20..30, two slots each) and the vendor one with report ID 4.
std::vector<uint8_t> TwoCollections() {
  std::vector<uint8_t> d = {
      0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,  // Usage Page (Consumer), Usage (1), Collection
      0x85, 0x03,                          //   Report ID (3)
      0x15, 0x01, 0x25, 0x0A,              //   Logical 1..10
      0x19, 0x01, 0x29, 0x0A,              //   Usage 1..10
      0x75, 0x08, 0x95, 0x02, 0x81, 0x00,  //   8 bits x 2, Input (Array)
      0x15, 0x14, 0x25, 0x1E,              //   Logical 20..30
      0x19, 0x14, 0x29, 0x1E,              //   Usage 20..30
      0x81, 0x00,                          //   Input (Array)
      0xC0,
  };
  const auto vendor = FakeHidBackend::VendorDescriptor();
  d.insert(d.end(), vendor.begin(), vendor.end());
  return d;
}

class HidChannelTest : public ::testing::Test {
 protected:
  FakeHidBackend device_;
  HidChannel channel_{device_};
};

TEST_F(HidChannelTest, OpenLearnsCapsAndNumbersFromThePath) {
  ASSERT_EQ(channel_.Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
  const HidCaps caps = channel_.caps();
  EXPECT_EQ(caps.usagePage, 0xFF1C);
  EXPECT_EQ(caps.usage, 0x92);
  EXPECT_EQ(caps.inputReportLength, 64);
  EXPECT_EQ(caps.outputReportLength, 64);
  EXPECT_EQ(channel_.attributes().vendorId, 0x05AC);
  EXPECT_EQ(channel_.interfaceNumber(), 1u);
  EXPECT_EQ(channel_.collectionNumber(), 0u);
  EXPECT_EQ(channel_.inputReportBuffer().size(), 64u);
  // A path the backend does not know, or one too long to hold, does not open.
  EXPECT_EQ(channel_.Open("/fake/none", {.forRead = true, .forWrite = true}), 0);
  EXPECT_FALSE(channel_.IsOpen());
}

TEST_F(HidChannelTest, EnumerationHandsOutEachPathOnce) {
  ASSERT_TRUE(channel_.EnumerateInterfaces());
  EXPECT_EQ(channel_.NextInterfacePath(), std::string(FakeHidBackend::kPath));
  EXPECT_EQ(channel_.NextInterfacePath(), std::nullopt);
  EXPECT_EQ(channel_.NextInterfacePath(), std::nullopt);
  ASSERT_TRUE(channel_.EnumerateInterfaces());
  EXPECT_TRUE(channel_.NextInterfacePath().has_value());
}

TEST_F(HidChannelTest, ReadDeliversOnlyReportsOfItsOwnCollection) {
  device_.descriptor = TwoCollections();
  ASSERT_EQ(channel_.Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
  EXPECT_EQ(channel_.caps().usagePage, 0x000C);  // no &col: the first collection

  device_.Push({3, 5, 0, 25, 0});
  device_.Push(test::MakeReply(0x05));
  uint8_t report[64];
  uint32_t n = 0;
  ASSERT_EQ(channel_.Read(report, sizeof report, &n, 100), 1);
  EXPECT_EQ(report[0], 3);
  EXPECT_EQ(n, 5u);
  // The vendor reply is not the consumer collection's: passed over, then the time-out.
  EXPECT_EQ(channel_.Read(report, sizeof report, &n, 20), 0);
  EXPECT_EQ(n, 0u);
}

TEST_F(HidChannelTest, ReadTimesOutAndStaysOpen) {
  ASSERT_EQ(channel_.Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
  uint8_t report[64];
  uint32_t n = 7;
  EXPECT_EQ(channel_.Read(report, sizeof report, &n, 1), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(channel_.IsOpen());
}

TEST_F(HidChannelTest, CloseFromAnotherThreadReleasesAnInfiniteRead) {
  ASSERT_EQ(channel_.Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
  auto reader = std::async(std::launch::async, [&] {
    uint8_t report[64];
    uint32_t n = 0;
    return channel_.Read(report, sizeof report, &n, hid::kInfinite);
  });
  ASSERT_TRUE(device_.WaitForBlockedReader());
  channel_.Close();
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(reader.get(), 0);
  EXPECT_FALSE(channel_.IsOpen());
  // The path and options survive for a re-open.
  EXPECT_EQ(channel_.devicePath(), FakeHidBackend::kPath);
  EXPECT_EQ(channel_.Reopen(), 1);
}

TEST_F(HidChannelTest, UnpackKeepsInRangeUsagesOfEachItem) {
  device_.descriptor = TwoCollections();
  ASSERT_EQ(channel_.Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
  auto items = channel_.inputDataItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].maxUsageLength, 4u);  // both array fields of the page: 2 + 2 slots

  // Report ID 9 matches no item: nothing changes.
  const uint8_t other[5] = {9, 3, 0, 25, 0};
  EXPECT_EQ(channel_.UnpackInputReport(other, sizeof other), 1);
  EXPECT_FALSE(channel_.inputDataItems()[0].isDataSet);

  const uint8_t report[5] = {3, 3, 0, 25, 0};
  EXPECT_EQ(channel_.UnpackInputReport(report, sizeof report), 1);
  items = channel_.inputDataItems();
  EXPECT_TRUE(items[0].isDataSet);
  EXPECT_EQ(items[0].usages, (std::vector<uint16_t>{3, 0, 0, 0}));
  EXPECT_EQ(items[1].usages, (std::vector<uint16_t>{25, 0, 0, 0}));
  EXPECT_EQ(channel_.FirstInputUsage(), 3);
}

TEST_F(HidChannelTest, WritesReachTheNodeWhole) {
  ASSERT_EQ(channel_.Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
  Report frame = test::MakeReply(0x01);
  uint32_t n = 0;
  ASSERT_EQ(channel_.Write(frame.data(), frame.size(), &n, 100), 1);
  EXPECT_EQ(n, 64u);
  ASSERT_EQ(device_.Written().size(), 1u);
  EXPECT_EQ(device_.Written()[0], frame);
  channel_.Close();
  EXPECT_EQ(channel_.Write(frame.data(), frame.size(), &n, 100), 0);
}

}  // namespace
}  // namespace skarvel

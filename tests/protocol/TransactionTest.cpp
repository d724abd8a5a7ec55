// The frame and the transaction, against a scripted device.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Diagnostics.h"
#include "protocol/CommandChannel.h"
#include "support/FakeHid.h"

namespace skarvel {
namespace {

using test::FakeHidBackend;
using test::MakeReply;
using test::Report;

TEST(CommandFrame, ChecksumCoversBytesThreeToSixtyThreeIncludingZeroFill) {
  const uint8_t data[4] = {0x10, 0x20, 0x30, 0x40};
  // Builds a request for code 0x06 with 4 data bytes at offset 0x0180. Byte 0 is 4, the offset is
  // little-endian in bytes 5 and 6, and the data follows.
  const CommandFrame frame = CommandFrame::Request(CommandCode::WriteConfig, 4, 0x0180, data);
  EXPECT_EQ(frame.bytes[0], 4);
  EXPECT_EQ(frame.code(), 0x06);
  EXPECT_EQ(frame.length(), 4);
  EXPECT_EQ(frame.bytes[5], 0x80);
  EXPECT_EQ(frame.bytes[6], 0x01);
  // The sum is 10 + 0x81 + 0xA0 = 299 = 0x12B. So byte 1 must be 0x2B and byte 2 must be 0x01, and
  // the zero fill adds nothing.
  const unsigned sum = 0x06 + 4 + 0x80 + 0x01 + 0x10 + 0x20 + 0x30 + 0x40;
  EXPECT_EQ(frame.bytes[1], sum & 0xFF);
  EXPECT_EQ(frame.bytes[2], sum >> 8);

  CommandFrame full;
  full.bytes.fill(0xFF);
  // Bytes 0 to 2 also hold 0xFF, but `Seal` leaves them out of the sum and overwrites bytes 1 and
  // 2 with the checksum.
  full.Seal();
  EXPECT_EQ(full.bytes[1], 0xC3);  // 61 x 255 = 0x3CC3
  EXPECT_EQ(full.bytes[2], 0x3C);
}

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_.SetTimeouts({100, 100, 100, 100});
    ASSERT_EQ(channel_.wiredInterface().Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
    ASSERT_EQ(channel_.receiverInterface().Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
    channel_.SetConnectionMode(1);
    channel_.setOpened(true);
  }

  // Builds an 8-byte request whose only content is the report prefix 4 and the code at byte 3. It
  // copies the 64-byte answer out only when the caller asks for it.
  int Send(uint8_t code, Report* reply = nullptr) {
    const uint8_t request[8] = {4, 0, 0, code, 0, 0, 0, 0};
    uint8_t answer[64] = {};
    uint32_t count = 0;
    const int result = channel_.Transact(request, sizeof request, answer, sizeof answer, &count);
    if (reply != nullptr) reply->assign(answer, answer + 64);
    return result;
  }

  FakeHidBackend device_;
  CommandChannel channel_{device_};
};

TEST_F(TransactionTest, ShortRequestIsSentAsSixtyFourBytes) {
  device_.onWrite = [](const Report& w) { return std::vector<Report>{MakeReply(w[3])}; };
  EXPECT_EQ(Send(CommandCode::BeginConfig), 1);
  const auto written = device_.Written();
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(written[0].size(), 64u);
  EXPECT_EQ(written[0][3], CommandCode::BeginConfig);
  // The 8-byte request is padded with zeros up to the full 64-byte report.
  for (std::size_t i = 8; i < 64; ++i) EXPECT_EQ(written[0][i], 0) << i;
}

TEST_F(TransactionTest, NothingIsWrittenWhileNotOpened) {
  channel_.setOpened(false);
  // A closed channel returns 0 and never touches the device.
  EXPECT_EQ(Send(CommandCode::BeginConfig), 0);
  EXPECT_TRUE(device_.Written().empty());
}

TEST_F(TransactionTest, WriteFailureIsMinusOneWithoutReading) {
  device_.failWrites = true;
  EXPECT_EQ(Send(CommandCode::BeginConfig), -1);
  EXPECT_EQ(device_.ReadCalls(), 1);  // the drain before the write; no reply is awaited
}

// How the reply loop treats what comes back, wired and wireless.
TEST_F(TransactionTest, ReplyMatchingByCode) {
  struct Case {
    const char* name;
    bool wireless;
    std::vector<uint8_t> replyCodes;  // what the device sends, in order
    int result;
    int reads;
  };
  // A reply with another code triggers one more read, and that second read is accepted whatever
  // its code. Silence costs two reads and gives 0. Only the receiver treats 0xAA as "device away",
  // giving -101 after a single read.
  const Case cases[] = {
      {"matching reply", false, {0x05}, 1, 1},
      {"other code, then the match", false, {0x07, 0x05}, 1, 2},
      {"other code twice: the second read stands", false, {0x07, 0x09}, 1, 2},
      {"other code, then silence", false, {0x07}, 0, 2},
      {"no reply at all", false, {}, 0, 2},
      {"0xAA is an ordinary code by cable", false, {0xAA, 0x05}, 1, 2},
      {"0xAA from the receiver: device away", true, {0xAA}, -101, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHidBackend device;
    CommandChannel channel(device);
    // Shorter waits keep the silent cases fast.
    channel.SetTimeouts({50, 50, 50, 50});
    ASSERT_EQ(channel.wiredInterface().Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
    ASSERT_EQ(channel.receiverInterface().Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
    channel.SetConnectionMode(c.wireless ? 2 : 1);
    channel.setOpened(true);
    device.onWrite = [&](const Report&) {
      std::vector<Report> replies;
      for (uint8_t code : c.replyCodes) replies.push_back(MakeReply(code));
      return replies;
    };
    const uint8_t request[8] = {4, 0, 0, 0x05, 0, 0, 0, 0};
    uint8_t reply[64];
    // 99 is a sentinel: a successful exchange must overwrite it with the full report size, 64.
    uint32_t count = 99;
    EXPECT_EQ(channel.Transact(request, 8, reply, 64, &count), c.result);
    // The drain before the write makes one read of its own; count only the reply reads.
    EXPECT_EQ(device.ReadCalls() - 1, c.reads);
    if (c.result == 1) {
      EXPECT_EQ(count, 64u);
    }
  }
}

TEST_F(TransactionTest, StaleReplyQueuedBeforeTheRequestIsNotTakenForItsAnswer) {
  // A reply that arrived after its own request had timed out, with the same code.
  device_.Push(MakeReply(CommandCode::ReadConfig, 0, {0xDE, 0xAD}));
  device_.onWrite = [](const Report& w) {
    return std::vector<Report>{MakeReply(w[3], 0, {0x12, 0x34})};
  };
  Report reply;
  EXPECT_EQ(Send(CommandCode::ReadConfig, &reply), 1);
  // Reply data starts at report byte 8, so these bytes come from the fresh reply, not the stale
  // 0xDE 0xAD.
  EXPECT_EQ(reply[8], 0x12);
  EXPECT_EQ(reply[9], 0x34);
}

TEST_F(TransactionTest, DiagnosticsDumpRequestAndReplyButNotQuietOnes) {
  device_.onWrite = [](const Report& w) { return std::vector<Report>{MakeReply(w[3])}; };
  std::vector<std::string> lines;
  ScopedDiagnosticSink sink([&](std::string_view line) { lines.emplace_back(line); });
  Send(CommandCode::BeginConfig);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "命令");
  EXPECT_EQ(lines[1].substr(0, 11), "04 00 00 01");  // the request exactly as given
  EXPECT_EQ(lines[3], "返回");
  lines.clear();
  const uint8_t request[8] = {4, 0, 0, CommandCode::WriteLightFrame, 0, 0, 0, 0};
  // The quiet variant accepts no reply buffer, a zero size and no count, still returns 1, and logs
  // nothing.
  EXPECT_EQ(channel_.TransactQuiet(request, 8, nullptr, 0, nullptr), 1);
  EXPECT_TRUE(lines.empty());
}

TEST(CommandChannelSettings, TransferSizeAndConnectionMode) {
  FakeHidBackend device;
  CommandChannel channel(device);
  EXPECT_EQ(channel.transferSize(), 512);
  // Before any mode is set, the chunk size is the wireless 24.
  EXPECT_EQ(channel.chunkSize(), 24);
  // Sizes above 512 are refused with 0 and leave the old value in place. Zero is accepted.
  EXPECT_EQ(channel.SetTransferSize(513), 0);
  EXPECT_EQ(channel.transferSize(), 512);
  EXPECT_EQ(channel.SetTransferSize(0), 1);
  EXPECT_EQ(channel.transferSize(), 0);
  EXPECT_EQ(channel.SetTransferSize(65536 + 48), 1);  // taken as 16 bits: 48
  EXPECT_EQ(channel.transferSize(), 48);
  // Only mode 2 is wireless. Mode 3 behaves like wired, with 56-byte chunks.
  channel.SetConnectionMode(3);
  EXPECT_FALSE(channel.wireless());
  EXPECT_EQ(channel.chunkSize(), 56);
  channel.SetConnectionMode(2);
  EXPECT_TRUE(channel.wireless());
  EXPECT_EQ(channel.chunkSize(), 24);
}

}  // namespace
}  // namespace skarvel

// Chunking, offsets, locks and status handling of the command set, against a scripted device
// that records every frame.
#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "platform/Diagnostics.h"
#include "protocol/CommandChannel.h"
#include "support/FakeHid.h"

namespace skarvel {
namespace {

using test::FakeHidBackend;
using test::MakeReply;
using test::Report;

// Header fields decoded from one written report: the command code at byte 3, the chunk length at
// byte 4 and the 16-bit offset at bytes 5 (low) and 6 (high).
struct Frame {
  uint8_t code, length;
  uint16_t offset;
};

class CommandSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_.SetTimeouts({100, 100, 100, 100});
    // Both interfaces open the same fake path, so `device_` records the frames whichever
    // connection mode a test picks. `Open` reports success as 1.
    ASSERT_EQ(channel_.wiredInterface().Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
    ASSERT_EQ(channel_.receiverInterface().Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
    // Without this, `Transact` writes nothing and returns 0 (see the transaction tests).
    channel_.setOpened(true);
    // Reads answer with bytes that tell where they came from: offset low byte + index.
    device_.onWrite = [](const Report& w) {
      // The reply carries as many bytes as the request's length byte asks for. Each byte is the
      // offset's low byte plus its index, wrapping in 8 bits. For example, the chunk at offset 280
      // starts with 24.
      std::vector<uint8_t> data(w[4]);
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(w[5] + i);
      return std::vector<Report>{MakeReply(w[3], 0, data)};
    };
  }

  std::vector<Frame> Frames() const {
    std::vector<Frame> frames;
    for (const Report& r : device_.Written()) {
      // Reassembles the little-endian offset from bytes 5 and 6.
      frames.push_back({r[3], r[4], static_cast<uint16_t>(r[5] | r[6] << 8)});
    }
    return frames;
  }

  void ExpectFrames(const std::vector<Frame>& expected) const {
    const auto frames = Frames();
    // An assert rather than an expect, so the loop never indexes past the shorter vector.
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frames[i].code, expected[i].code);
      EXPECT_EQ(frames[i].length, expected[i].length);
      EXPECT_EQ(frames[i].offset, expected[i].offset);
    }
  }

  FakeHidBackend device_;
  CommandChannel channel_{device_};
};

TEST_F(CommandSetTest, DeviceInfoIsOneFrameWiredAndTwoWireless) {
  uint8_t info[34] = {};
  channel_.SetConnectionMode(1);
  ASSERT_EQ(channel_.ReadDeviceInfo(info), 1);
  ExpectFrames({{3, 34, 0}});
  EXPECT_EQ(info[33], 33);

  // A separate device and channel with only the receiver interface opened. Its log starts empty,
  // and mode 2 must reach the receiver path.
  FakeHidBackend device;
  CommandChannel wireless(device);
  device.onWrite = device_.onWrite;
  ASSERT_EQ(wireless.receiverInterface().Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
  wireless.SetConnectionMode(2);
  wireless.setOpened(true);
  ASSERT_EQ(wireless.ReadDeviceInfo(info), 1);
  const auto written = device.Written();
  ASSERT_EQ(written.size(), 2u);
  // Wireless chunks hold at most 24 bytes, so the 34-byte info is sent as 24 + 10, and the second
  // chunk is at offset 24.
  EXPECT_EQ(written[0][4], 24);
  EXPECT_EQ(written[1][4], 10);
  EXPECT_EQ(written[1][5], 24);
  EXPECT_EQ(info[24], 24);  // the second chunk lands behind the first
}

TEST_F(CommandSetTest, KeyTableOfThreeHundredBytesIsSixWiredFrames) {
  channel_.SetConnectionMode(1);
  // 300 bytes in wired 56-byte chunks: 5 × 56 = 280, leaving 20 for a sixth frame.
  ASSERT_EQ(channel_.SetTransferSize(300), 1);
  std::vector<uint8_t> table(300);
  std::iota(table.begin(), table.end(), 0);
  ASSERT_EQ(channel_.WriteKeyTable(table.data(), 0), 1);
  ExpectFrames({{9, 56, 0}, {9, 56, 56}, {9, 56, 112}, {9, 56, 168}, {9, 56, 224}, {9, 20, 280}});
  const auto written = device_.Written();
  EXPECT_EQ(written[5][8], static_cast<uint8_t>(280));  // data taken from source + position
  // The last chunk's 20 data bytes fill report bytes 8 to 27, so byte 28 is the first byte of the
  // zero fill.
  EXPECT_EQ(written[5][28], 0);                         // zero behind the last data byte
}

TEST_F(CommandSetTest, WholeBlockWriteToAnotherPageSendsNothing) {
  uint8_t table[512] = {};
  // With the default transfer size of 512, a key table aimed at page 1 is refused with -201 before
  // any frame is written.
  EXPECT_EQ(channel_.WriteKeyTable(table, 1), -201);
  EXPECT_TRUE(device_.Written().empty());
}

TEST_F(CommandSetTest, OffsetsOfPagedAndBasedTransfers) {
  channel_.SetConnectionMode(1);
  std::vector<uint8_t> buffer(512);
  // Page 2 of 512 bytes puts the base at 2 × 512 = 0x0400. The 330 bytes go out as 5 × 56 + 50.
  ASSERT_EQ(channel_.ReadKeyColors(buffer.data(), 330, 2, 512), 1);
  auto frames = Frames();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0].offset, 0x0400);
  EXPECT_EQ(frames[5].offset, 0x0400 + 280);
  EXPECT_EQ(frames[5].length, 50);

  // 432 / 3 = 144 bytes for the light map, as the comment on the next line states.
  channel_.SetTransferSize(432);
  ASSERT_EQ(channel_.ReadKeyLightMap(buffer.data()), 1);  // 144 bytes
  ASSERT_EQ(channel_.WriteConfig(buffer.data(), 66, 128), 1);
  ASSERT_EQ(channel_.ReadStatus(buffer.data(), 6, 0), 1);
  frames = Frames();
  // `Written()` keeps every frame since setup, so the count adds up all four transfers: 6 + 3 + 2
  // + 1.
  ASSERT_EQ(frames.size(), 6u + 3u + 2u + 1u);
  EXPECT_EQ(frames[8].length, 32);   // 56 + 56 + 32 = 144
  EXPECT_EQ(frames[9].offset, 128);  // profile 1 of a mouse
  EXPECT_EQ(frames[10].length, 10);
  // The 66 config bytes at 128 split into 56 at 128 and 10 at 128 + 56 = 184.
  EXPECT_EQ(frames[10].offset, 184);
  EXPECT_EQ(frames[11].code, 0x1A);
  EXPECT_EQ(frames[11].length, 6);
}

TEST_F(CommandSetTest, RecoilBlockUsesWiredChunksEvenThroughTheReceiver) {
  channel_.SetConnectionMode(2);
  std::vector<uint8_t> block(120, 0x11);
  ASSERT_EQ(channel_.WriteShootBlock(block.data(), 120), 1);
  // Mode 2 would normally mean 24-byte chunks, but this block still splits 120 as 56 + 56 + 8.
  ExpectFrames({{0x17, 56, 0}, {0x17, 56, 56}, {0x17, 8, 112}});
}

TEST_F(CommandSetTest, FirstRefusedChunkEndsTheTransfer) {
  channel_.SetConnectionMode(1);
  struct Case {
    uint8_t status;
    int result;
  };
  for (const Case c : {Case{0xFE, -103}, Case{0xFF, -102}}) {
    SCOPED_TRACE(c.result);
    // A fresh device and channel for each case, so the frame counter and the write log start at
    // zero.
    FakeHidBackend device;
    CommandChannel channel(device);
    ASSERT_EQ(channel.wiredInterface().Open(FakeHidBackend::kPath, {.forRead = true, .forWrite = true}), 1);
    channel.SetConnectionMode(1);
    channel.setOpened(true);
    int frame = 0;
    device.onWrite = [&](const Report& w) {
      return std::vector<Report>{MakeReply(w[3], ++frame == 3 ? c.status : 0)};
    };
    std::vector<uint8_t> block(200, 0x22);
    // 200 bytes would need four chunks. The third reply's status (0xFE gives -103, 0xFF gives
    // -102) stops the transfer, so no fourth write happens.
    EXPECT_EQ(channel.WriteMacroBlock(block.data(), 200), c.result);
    EXPECT_EQ(device.Written().size(), 3u);
  }
}

TEST_F(CommandSetTest, DeviceInfoStaysUntouchedUnlessEveryChunkArrived) {
  channel_.SetConnectionMode(2);
  int frame = 0;
  device_.onWrite = [&](const Report& w) {
    std::vector<uint8_t> data(w[4], 0x5A);
    // The first of the two wireless chunks succeeds with 0x5A data. The second is refused with
    // 0xFF.
    return std::vector<Report>{MakeReply(w[3], ++frame == 2 ? 0xFF : 0, data)};
  };
  uint8_t info[34];
  std::fill(std::begin(info), std::end(info), 0x01);
  EXPECT_EQ(channel_.ReadDeviceInfo(info), -102);
  // The 0x5A bytes of the first chunk never reach `info`, so the result is copied only after the
  // last chunk succeeds.
  for (uint8_t b : info) EXPECT_EQ(b, 0x01);
}

TEST_F(CommandSetTest, QueryLink) {
  channel_.SetConnectionMode(1);
  EXPECT_TRUE(channel_.QueryLink());
  EXPECT_TRUE(device_.Written().empty());  // wired: no I/O at all

  channel_.SetConnectionMode(2);
  struct Case {
    uint8_t status, byte8;
    bool up;
  };
  // The link counts as up only when the reply has status 0 and 0xFF in byte 8. Status 0xFE means
  // down even when byte 8 is 0xFF.
  for (const Case c : {Case{0, 0xFF, true}, Case{0, 0x00, false}, Case{0xFE, 0xFF, false}}) {
    device_.onWrite = [&](const Report& w) {
      return std::vector<Report>{MakeReply(w[3], c.status, {c.byte8})};
    };
    EXPECT_EQ(channel_.QueryLink(), c.up);
  }
  // No reply at all, so the query times out and reports the link down.
  device_.onWrite = [](const Report&) { return std::vector<Report>{}; };
  EXPECT_FALSE(channel_.QueryLink());
}

TEST_F(CommandSetTest, LightFrameChunksAreDroppedWhileAnotherTransactionIsInFlight) {
  channel_.SetConnectionMode(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The shared future is captured by value because the lambda runs on the `std::async` thread
  // while `BeginConfig` holds the channel.
  device_.onWrite = [released](const Report& w) {
    if (w[3] == CommandCode::BeginConfig) released.wait();  // holds this reply back
    return std::vector<Report>{MakeReply(w[3])};
  };
  auto config = std::async(std::launch::async, [&] { return channel_.BeginConfig(); });
  while (!channel_.busy()) std::this_thread::yield();

  std::vector<std::string> lines;
  int result;
  {
    // The sink collects lines only while the light write runs.
    ScopedDiagnosticSink sink([&](std::string_view line) { lines.emplace_back(line); });
    std::vector<uint8_t> frame(100, 0x33);
    result = channel_.WriteLightFrame(frame.data(), 100);
  }
  // Lets the held `BeginConfig` reply go, so `config.get()` can return.
  release.set_value();
  EXPECT_EQ(config.get(), 1);
  EXPECT_EQ(result, 1);  // dropped chunks count as sent
  // 100 bytes in wired chunks are 56 + 44, so the drop message appears once for each of the two
  // chunks.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "放弃灯光数据"), 2);
  for (const Frame& f : Frames()) EXPECT_NE(f.code, CommandCode::WriteLightFrame);
}

TEST_F(CommandSetTest, EmptyTransferSendsNothingAndSucceeds) {
  uint8_t none[1] = {};
  // A zero length still returns 1, with no frame written.
  EXPECT_EQ(channel_.WriteConfig(none, 0, 0), 1);
  EXPECT_TRUE(device_.Written().empty());
}

}  // namespace
}  // namespace skarvel

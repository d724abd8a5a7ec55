// The command set against the virtual devices: what reaches device memory, and how the faults a
// real device or receiver shows come back as result codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>

#include "protocol/CommandChannel.h"
#include "sim/VirtualBus.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Block;
using sim::Fault;
using sim::Product;

// The path of the attachment's command collection: the vendor one, or the headset's only one.
std::string CommandPath(const sim::VirtualBus& bus, Attachment attachment) {
  for (const std::string& path : bus.PathsOf(attachment)) {
    if (path.find("&col04") != std::string::npos || attachment == Attachment::Headset) return path;
  }
  return {};
}

class VirtualDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { bus_.PlugAll(); }

  // Opens `attachment` as the active interface of `channel` (receiver attachments in mode 2).
  void Attach(CommandChannel& channel, Attachment attachment) {
    const bool receiver =
        attachment == Attachment::MouseReceiver || attachment == Attachment::KeyboardReceiver;
    HidChannel& iface = receiver ? channel.receiverInterface() : channel.wiredInterface();
    ASSERT_EQ(iface.Open(CommandPath(bus_, attachment), {.forRead = true, .forWrite = true}), 1);
    channel.SetConnectionMode(receiver ? 2 : 1);
    channel.setOpened(true);
  }

  sim::VirtualBus bus_;
};

TEST_F(VirtualDeviceTest, BlocksRoundTripWiredAndThroughTheReceiver) {
  for (Attachment attachment : {Attachment::MouseWired, Attachment::MouseReceiver}) {
    SCOPED_TRACE(static_cast<int>(attachment));
    CommandChannel channel(bus_);
    Attach(channel, attachment);
    std::vector<uint8_t> block(66);
    std::iota(block.begin(), block.end(), attachment == Attachment::MouseWired ? 1 : 100);
    ASSERT_EQ(channel.BeginConfig(), 1);
    ASSERT_EQ(channel.WriteConfig(block.data(), 66, 128), 1);
    ASSERT_EQ(channel.EndConfig(), 1);
    const auto config = bus_.ReadMemory(Product::Mouse, Block::Config);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), config.begin() + 128));
    std::vector<uint8_t> back(71);
    ASSERT_EQ(channel.ReadConfig(back.data(), 71, 128), 1);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), back.begin()));

    uint8_t info[34] = {};
    ASSERT_EQ(channel.ReadDeviceInfo(info), 1);
    EXPECT_EQ(info[5], 16);                      // key slots
    EXPECT_EQ(info[9] | info[10] << 8, 0x3325);  // sensor
  }
}

TEST_F(VirtualDeviceTest, KeyboardKeyTableAndLightMap) {
  CommandChannel channel(bus_);
  Attach(channel, Attachment::KeyboardWired);
  uint8_t info[34] = {};
  ASSERT_EQ(channel.ReadDeviceInfo(info), 1);
  ASSERT_EQ(channel.SetTransferSize(info[5] * 3u), 1);
  std::vector<uint8_t> table(512), map(512);
  ASSERT_EQ(channel.ReadKeyTable(table.data()), 1);
  ASSERT_EQ(channel.ReadKeyLightMap(map.data()), 1);
  const auto memory = bus_.ReadMemory(Product::Keyboard, Block::KeyTable);
  EXPECT_TRUE(std::equal(table.begin(), table.begin() + info[5] * 3, memory.begin()));
  table[0] = 0x20;
  table[2] = 0x04;
  ASSERT_EQ(channel.WriteKeyTable(table.data(), 0), 1);
  EXPECT_EQ(bus_.ReadMemory(Product::Keyboard, Block::KeyTable)[2], 0x04);
}

TEST_F(VirtualDeviceTest, ReceiverWithItsDeviceSwitchedOffAnswersUnreachable) {
  CommandChannel channel(bus_);
  Attach(channel, Attachment::MouseReceiver);
  bus_.SetDeviceReachable(Attachment::MouseReceiver, false);
  EXPECT_EQ(channel.BeginConfig(), -101);
  EXPECT_FALSE(channel.QueryLink());
  bus_.SetDeviceReachable(Attachment::MouseReceiver, true);
  EXPECT_TRUE(channel.QueryLink());
  EXPECT_EQ(channel.BeginConfig(), 1);
}

TEST_F(VirtualDeviceTest, RefusalOnTheThirdChunkLeavesTheFirstTwoWritten) {
  CommandChannel channel(bus_);
  Attach(channel, Attachment::MouseWired);
  const auto before = bus_.ReadMemory(Product::Mouse, Block::MacroArea);
  std::vector<uint8_t> block(150, 0xA5);
  bus_.InjectFault(Attachment::MouseWired, Fault{Fault::Kind::Status, 3, 0xFE});
  EXPECT_EQ(channel.WriteMacroBlock(block.data(), 150), -103);
  const auto after = bus_.ReadMemory(Product::Mouse, Block::MacroArea);
  for (std::size_t i = 0; i < 112; ++i) ASSERT_EQ(after[i], 0xA5) << i;
  for (std::size_t i = 112; i < 150; ++i) ASSERT_EQ(after[i], before[i]) << i;
}

TEST_F(VirtualDeviceTest, LostAndMisaddressedRepliesTimeOut) {
  struct Case {
    const char* name;
    Fault fault;
    int result;
  };
  const Case cases[] = {
      {"lost reply", Fault{Fault::Kind::LostReply, 1}, 0},
      {"reply to another code", Fault{Fault::Kind::OtherCode, 1, 0, 0, 0x07}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandChannel channel(bus_);
    channel.SetTimeouts({50, 50, 50, 50});
    Attach(channel, Attachment::MouseWired);
    bus_.InjectFault(Attachment::MouseWired, c.fault);
    EXPECT_EQ(channel.BeginConfig(), c.result);
    // The channel stays usable.
    EXPECT_EQ(channel.BeginConfig(), 1);
  }
}

TEST_F(VirtualDeviceTest, LateReplyIsNotTakenForTheNextRequestsAnswer) {
  CommandChannel channel(bus_);
  channel.SetTimeouts({50, 50, 50, 50});
  Attach(channel, Attachment::MouseWired);
  // A read of profile 0's first byte whose reply comes after the request has given up.
  ASSERT_TRUE(bus_.WriteMemory(Product::Mouse, Block::Config, 0, {0x42}));
  bus_.InjectFault(Attachment::MouseWired, Fault{Fault::Kind::LateReply, 1, 0, 150});
  uint8_t first = 0;
  EXPECT_EQ(channel.ReadConfig(&first, 1, 0), 0);
  // Wait until the late reply has reached the node.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto replies = [&] {
    int n = 0;
    for (const auto& record : bus_.FrameLog()) n += record.direction == sim::Direction::FromDevice;
    return n;
  };
  while (replies() < 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(replies(), 1);
  ASSERT_TRUE(bus_.WriteMemory(Product::Mouse, Block::Config, 0, {0x43}));
  uint8_t second = 0;
  ASSERT_EQ(channel.ReadConfig(&second, 1, 0), 1);
  EXPECT_EQ(second, 0x43);  // not the late 0x42
}

TEST_F(VirtualDeviceTest, DevicePulledMidTransferFailsTheRestAtOnce) {
  CommandChannel channel(bus_);
  Attach(channel, Attachment::MouseWired);
  bus_.InjectFault(Attachment::MouseWired, Fault{Fault::Kind::PullDevice, 2});
  std::vector<uint8_t> block(150, 0x5A);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_LT(channel.WriteMacroBlock(block.data(), 150), 1);
  EXPECT_LT(channel.BeginConfig(), 1);
  EXPECT_FALSE(bus_.IsPlugged(Attachment::MouseWired));
  // No waiting on time-outs for a device that is gone.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(VirtualDeviceTest, CloseReleasesAListenerBlockedOnTheNotificationCollection) {
  std::string notifyPath;
  for (const auto& path : bus_.PathsOf(Attachment::KeyboardWired)) {
    if (path.find("&col03") != std::string::npos) notifyPath = path;
  }
  HidChannel listener(bus_);
  ASSERT_EQ(listener.Open(notifyPath, {.forRead = true, .forWrite = true}), 1);
  ASSERT_TRUE(bus_.Notify(Attachment::KeyboardWired, 0x0402));
  uint8_t report[64];
  uint32_t n = 0;
  ASSERT_EQ(listener.Read(report, sizeof report, &n, 1000), 1);
  ASSERT_EQ(listener.UnpackInputReport(report, n), 1);
  EXPECT_EQ(listener.FirstInputUsage(), 0x0402);

  auto blocked = std::async(std::launch::async, [&] {
    uint8_t buffer[64];
    uint32_t count = 0;
    return listener.Read(buffer, sizeof buffer, &count, hid::kInfinite);
  });
  // Whether or not the reader has reached its wait, Close must end it.
  listener.Close();
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(blocked.get(), 0);
}

TEST_F(VirtualDeviceTest, HeadsetTakesCommandsOnItsOnlyInterface) {
  CommandChannel channel(bus_);
  Attach(channel, Attachment::Headset);
  uint8_t status[6] = {};
  EXPECT_EQ(channel.ReadStatus(status, 6, 0), 1);
  const uint8_t block[21] = {0, 3, 4, 2, 0, 1, 255, 0, 0};
  ASSERT_EQ(channel.WriteConfig(block, 21, 0), 1);
  uint8_t back[26] = {};
  ASSERT_EQ(channel.ReadConfig(back, 26, 0), 1);
  EXPECT_EQ(back[6], 255);
}

// Virtual devices behind one lock file, as a hidraw node is for every program of the user.
class SharedBus : public sim::VirtualBus {
 public:
  explicit SharedBus(std::string lockPath) : lockPath_(std::move(lockPath)) {}
  std::string ExchangeLockPath(const std::string&) const override { return lockPath_; }

 private:
  std::string lockPath_;
};

// Another program in the middle of an exchange with the device (it holds the node's lock through
// its own open of the file): a command waits for it instead of slipping its request in between,
// and streamed light data is dropped rather than kept waiting.
TEST(DeviceLockTest, ACommandWaitsForAnotherProgramsExchange) {
  test::TempDir dir;
  const std::string lockPath = (dir / "hidraw0.lock").string();
  SharedBus bus(lockPath);
  bus.PlugAll();
  CommandChannel channel(bus);
  ASSERT_EQ(channel.wiredInterface().Open(CommandPath(bus, Attachment::MouseWired),
                                          {.forRead = true, .forWrite = true}),
            1);
  channel.SetConnectionMode(1);
  channel.setOpened(true);

  const int other = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  bus.ClearFrameLog();
  const std::vector<uint8_t> frame(24, 0x40);
  EXPECT_EQ(channel.WriteLightFrame(frame.data(), static_cast<int>(frame.size())), 1);
  std::atomic<bool> done{false};
  std::thread command([&] {
    channel.BeginConfig();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(done.load()) << "the command did not wait for the other program";
  EXPECT_TRUE(bus.FrameLog().empty()) << "a report went out during the other program's exchange";
  ::flock(other, LOCK_UN);
  command.join();
  ::close(other);
  ASSERT_EQ(bus.FrameLog().size(), 2u);  // the request and its reply
  EXPECT_EQ(bus.FrameLog().front().direction, sim::Direction::ToDevice);

  // Within the program, a whole session holds the lock once for all its commands.
  {
    const CommandChannel::Exchange session(channel);
    EXPECT_EQ(channel.BeginConfig(), 1);
    EXPECT_EQ(channel.EndConfig(), 1);
    const int probe = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the session let go between its commands";
    ::close(probe);
  }
}

}  // namespace
}  // namespace skarvel

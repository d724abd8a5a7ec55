// The lighting server against clients that misbehave: each case is one kind of misbehaviour, and
// after each a well-behaved client is still served.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sdk/SdkServer.h"

namespace skarvel::sdk {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Every wait on the server is bounded so that a broken server fails the test instead of hanging.
constexpr int kBoundMs = 5000;

// The fake offers one controller with one LED, and Describe gives nothing for any other index. It
// counts LED updates and departed clients and keeps the last colour. The test reads these under
// the same mutex.
class FakeLighting : public SdkLighting {
 public:
  std::size_t ControllerCount() override { return 1; }
  std::optional<Controller> Describe(std::size_t controller) override {
    if (controller != 0) return std::nullopt;
    Controller c;
    c.name = "Fake";
    c.ledNames = {"A"};
    c.colours = {Colour{}};
    return c;
  }
  void SetLeds(uint64_t, std::size_t, std::size_t, std::span<const Colour> colours) override {
    std::lock_guard lock(mutex);
    ++ledUpdates;
    // An update with no colours still counts, and records a default colour.
    last = colours.empty() ? Colour{} : colours[0];
  }
  void SetDirect(uint64_t, std::size_t) override {}
  void SetMode(uint64_t, std::size_t, int32_t, const Mode&) override {}
  void ClientGone(uint64_t) override {
    std::lock_guard lock(mutex);
    ++gone;
  }
  int Gone() {
    std::lock_guard lock(mutex);
    return gone;
  }

  std::mutex mutex;
  int ledUpdates = 0;
  int gone = 0;
  Colour last;
};

// A blocking loopback TCP client. If connect fails, the descriptor is set to -1, so ok() reports
// false and the destructor closes nothing.
class Connection {
 public:
  explicit Connection(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // MSG_NOSIGNAL turns a write to a connection the server already closed into an error instead of
  // SIGPIPE. The result is ignored because the tests judge the server by what follows.
  void Send(const Bytes& bytes) {
    [[maybe_unused]] const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // One whole packet, or none when the server closed or said nothing in time.
  std::optional<Bytes> Receive() {
    Bytes got;
    while (true) {
      Header header;
      // The raised limit of 1 << 30 lets replies larger than the request bound through. An
      // incomplete header simply means waiting for more data. Anything received past the first
      // packet is returned with it.
      if (ReadHeader(got, header, 1u << 30) == HeaderCheck::kOk &&
          got.size() >= kHeaderSize + header.size) {
        return got;
      }
      pollfd p{fd_, POLLIN, 0};
      // Each wait is bounded. A timeout or a closed connection yields nothing rather than a
      // partial packet.
      if (poll(&p, 1, kBoundMs) <= 0) return std::nullopt;
      uint8_t buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      got.insert(got.end(), buffer, buffer + n);
    }
  }
  // True when the server closed the connection within the bound.
  bool Closed() {
    pollfd p{fd_, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (std::chrono::steady_clock::now() < end) {
      if (poll(&p, 1, kBoundMs) <= 0) return false;
      uint8_t buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

// A well-behaved client: asks the count and gets 1.
bool Served(uint16_t port) {
  Connection c(port);
  if (!c.ok()) return false;
  c.Send(Packet(0, PacketId::kRequestControllerCount));
  const auto reply = c.Receive();
  // The reply must be a header plus a 4-byte count whose low byte is 1.
  return reply && reply->size() == kHeaderSize + 4 && (*reply)[kHeaderSize] == 1;
}

class SdkServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose the port, and Port() reads back the one chosen. The tests below
  // depend on these limits: four clients, a 300 ms stall before a silent half-packet is dropped,
  // and 64 KiB of queued replies.
  void SetUp() override {
    SdkServer::Options options;
    options.port = 0;
    options.maxClients = 4;
    options.stallTimeout = 300ms;
    options.maxQueuedReply = 64 * 1024;
    server_ = std::make_unique<SdkServer>(lighting_, options);
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    port_ = server_->Port();
  }

  FakeLighting lighting_;
  std::unique_ptr<SdkServer> server_;
  uint16_t port_ = 0;
};

TEST_F(SdkServerTest, AClientThatBreaksTheProtocolIsDroppedAndTheOthersServed) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Bytes huge = Packet(0, PacketId::kUpdateLeds);  // the size field is patched below
  Bytes tooLarge = huge;
  // Bytes 12 to 15 are the size field, after the four magic bytes and the two 32-bit fields.
  // Setting them to 0xFF announces a body of 0xFFFFFFFF bytes.
  tooLarge[12] = tooLarge[13] = tooLarge[14] = tooLarge[15] = 0xFF;
  // The two silent cases are ended only by the stall timeout. The other two are refused as soon as
  // the header is read.
  const Case cases[] = {
      {"not a packet", Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1',
                             '\r', '\n'}},
      {"a body of 4 GiB announced", tooLarge},
      {"half a header, then silence", Bytes{'O', 'R', 'G', 'B', 0, 0}},
      {"a header, then half its body", [] {
         Bytes p = Packet(0, PacketId::kUpdateLeds, Bytes(10, 0));
         p.resize(p.size() - 3);
         return p;
       }()},
  };
  int gone = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connection bad(port_);
    ASSERT_TRUE(bad.ok());
    bad.Send(c.bytes);
    EXPECT_TRUE(bad.Closed());
    // Every client that left so far, the well-behaved ones among them, was let go.
    EXPECT_GE(lighting_.Gone(), ++gone);
    EXPECT_TRUE(Served(port_));
  }
}

// The count request goes last, and the test waits for its reply before reading the counters. The
// test relies on the earlier packets having been handled by then.
TEST_F(SdkServerTest, MalformedRequestsAreIgnoredAndTheConnectionGoesOn) {
  Connection c(port_);
  ASSERT_TRUE(c.ok());
  // LED updates that claim more than they carry, an unknown packet, then a good update.
  c.Send(Packet(0, PacketId::kUpdateLeds, Bytes{0xFF, 0xFF, 0, 0, 1, 0}));
  // An id no reader handles, with a body that must be skipped as a whole.
  c.Send(Packet(0, 4242, Bytes(100, 0xAB)));
  c.Send(Packet(0, PacketId::kUpdateLeds, UpdateLedsBody(std::vector<Colour>{{9, 8, 7}})));
  c.Send(Packet(0, PacketId::kRequestControllerCount));
  ASSERT_TRUE(c.Receive());
  std::lock_guard lock(lighting_.mutex);
  EXPECT_EQ(lighting_.ledUpdates, 1);
  EXPECT_EQ(lighting_.last, (Colour{9, 8, 7}));
}

// Each of the four clients waits for a reply, so the server has surely accepted all of them before
// the fifth connects and is closed.
TEST_F(SdkServerTest, ConnectionsBeyondTheLimitAreTurnedAway) {
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<Connection>(port_));
    held.back()->Send(Packet(0, PacketId::kRequestControllerCount));
    ASSERT_TRUE(held.back()->Receive());
  }
  Connection extra(port_);
  EXPECT_TRUE(extra.Closed());
  // Closing one held connection frees a place, but only after the server notices. Hence the
  // retries: up to 50 of 20 ms each.
  held.pop_back();
  // The place is free again once the server has seen the close.
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    served = Served(port_);
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

// The client never reads. Its replies pile up past the 64 KiB queue bound, so the server must drop
// it. The test waits up to 250 x 20 ms for that.
TEST_F(SdkServerTest, AClientThatNeverReadsIsDropped) {
  Connection greedy(port_);
  ASSERT_TRUE(greedy.ok());
  // Each description is about a hundred bytes: far more than the queue allows, and more than the
  // socket buffers hold.
  Bytes requests;
  for (int i = 0; i < 200000; ++i) {
    const Bytes p = Packet(0, PacketId::kRequestControllerData, UInt32Body(5));
    requests.insert(requests.end(), p.begin(), p.end());
  }
  greedy.Send(requests);
  bool dropped = false;
  for (int attempt = 0; attempt < 250 && !dropped; ++attempt) {
    dropped = lighting_.Gone() == 1;
    if (!dropped) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(Served(port_));
}

// A second server on a port already in use must fail. Its error must contain the fixed phrase and
// no newline.
TEST(SdkServerAddress, ATakenPortIsSaidInOneLine) {
  FakeLighting lighting;
  SdkServer::Options options;
  options.port = 0;
  SdkServer first(lighting, options);
  std::string error;
  ASSERT_TRUE(first.Start(error));
  options.port = first.Port();
  SdkServer second(lighting, options);
  EXPECT_FALSE(second.Start(error));
  EXPECT_NE(error.find("is taken by another program"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(SdkServerAddress, OnlyHostAndPortAreTaken) {
  struct Row {
    const char* text;
    bool taken;
    const char* host;
    uint16_t port;
  };
  const Row rows[] = {{"127.0.0.1:6742", true, "127.0.0.1", 6742},
                      {"localhost:1", true, "127.0.0.1", 1},
                      {"0.0.0.0:6742", true, "0.0.0.0", 6742},
                      {"127.0.0.1:65536", false, "", 0},
                      {"127.0.0.1:", false, "", 0},
                      {":6742", false, "", 0},
                      {"example.com:6742", false, "", 0},
                      {"127.0.0.1:67x", false, "", 0},
                      {"127.0.0.1", false, "", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string host;
    uint16_t port = 0;
    ASSERT_EQ(ParseServerAddress(row.text, host, port), row.taken);
    if (row.taken) {
      EXPECT_EQ(host, row.host);
      EXPECT_EQ(port, row.port);
    }
  }
}

}  // namespace
}  // namespace skarvel::sdk

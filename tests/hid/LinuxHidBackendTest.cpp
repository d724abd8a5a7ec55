/*
 * Tests LinuxHidBackend on a tree built in a temporary folder: FakeSystem writes sysfs-shaped
 * files and empty dev nodes, and it gives the backend a config whose node opener returns one end
 * of a socket pair and keeps the other. Through that kept end the test sends reports, receives
 * writes, shuts the link down and sees every open call. Enumeration tests check the order of paths
 * and which nodes are left out. Open tests check attributes, access flags and refused paths.
 * Transfer tests cover time-outs and Cancel freeing a thread blocked in poll. A pipe carries
 * udev-style event lines to the change watch.
 */
#include "hid/LinuxHidBackend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DescriptorHex.h"
#include "support/TempDir.h"

namespace skarvel::hid {
namespace {

namespace fs = std::filesystem;
using test::GoldenDescriptor;

// Binary mode keeps descriptor bytes as they are. An ASSERT inside a void helper returns only from
// this helper, but it still marks the calling test as failed.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  ASSERT_TRUE(file.good()) << path;
}

// Four zero-padded lowercase digits, as sysfs writes them, so 0x5AC becomes "05ac". Eight bytes
// hold the four digits and the terminator.
std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// One hidraw node of the fixture and the USB device around it.
struct FakeNode {
  // N of hidrawN. It also gives the USB bus folder "1-(N+1)" and the hid device folder's suffix.
  unsigned number = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t bcdDevice = 0;
  // Kept as text so that a value such as "0a" can be written exactly as it appears.
  std::string interfaceNumber = "00";  // as sysfs writes it
  std::vector<uint8_t> descriptor;
  // When false, the uevent file has no HID_ID line, so vendor and product can come only from
  // idVendor and idProduct.
  bool hidIdInUevent = true;
  bool hasDescriptorFile = true;
  // When false, sysfs lists the node but the dev folder has no file for it.
  bool hasDevNode = true;
};

// A sysfs-shaped tree (class/hidraw/hidrawN -> devices/.../usb device/interface/hid device/
// hidraw/hidrawN), a dev folder with a file per present node, and a node opener that hands out
// one end of a SOCK_SEQPACKET socket pair per open and keeps the other end for the test.
class FakeSystem {
 public:
  // root_ is the first member and is built before this body runs, so the folders are created
  // inside the temporary folder.
  FakeSystem() {
    fs::create_directories(root_ / "sys" / "class" / "hidraw");
    fs::create_directories(root_ / "dev");
  }

  // Closes only the test's ends of the socket pairs. The other ends went to the backend through
  // OpenNode and are not closed here.
  ~FakeSystem() {
    for (const auto& [node, fds] : peers_) {
      for (int fd : fds) ::close(fd);
    }
  }

  // For number 3, interface "01", vendor 0x320F and product 0x5000 this builds
  // devices/pci0000:00/usb1/1-4, its interface 1-4:1.01, the hid device 0003:320f:5000.0003 and
  // the entry .../hidraw/hidraw3.
  void Add(const FakeNode& n) {
    const std::string name = "hidraw" + std::to_string(n.number);
    const std::string bus = "1-" + std::to_string(n.number + 1);
    const fs::path usbDevice = root_ / "sys" / "devices" / "pci0000:00" / "usb1" / bus;
    const fs::path usbInterface = usbDevice / (bus + ":1." + n.interfaceNumber);
    const fs::path hidDevice = usbInterface / ("0003:" + Hex4(n.vendorId) + ":" +
                                               Hex4(n.productId) + "." + Hex4(n.number));
    const fs::path entry = hidDevice / "hidraw" / name;
    fs::create_directories(entry);
    // The link resolves from the entry two levels up to the hid device folder, where uevent and
    // report_descriptor are written.
    fs::create_directory_symlink("../..", entry / "device");
    // A relative link keeps class/hidraw/hidrawN valid wherever the temporary folder lies.
    fs::create_directory_symlink(fs::relative(entry, root_ / "sys" / "class" / "hidraw"),
                                 root_ / "sys" / "class" / "hidraw" / name);

    WriteFile(usbDevice / "idVendor", Hex4(n.vendorId) + "\n");
    WriteFile(usbDevice / "idProduct", Hex4(n.productId) + "\n");
    WriteFile(usbDevice / "bcdDevice", Hex4(n.bcdDevice) + "\n");
    WriteFile(usbInterface / "bInterfaceNumber", n.interfaceNumber + "\n");
    std::string uevent = "DRIVER=hid-generic\n";
    if (n.hidIdInUevent) {
      char id[64];
      // The bus is 0003 and the numbers have eight uppercase digits, so 0x320F is written as
      // 0000320F.
      std::snprintf(id, sizeof id, "HID_ID=0003:%08X:%08X\n", n.vendorId, n.productId);
      uevent += id;
    }
    uevent += "HID_NAME=Fake\nMODALIAS=hid:b0003g0001\n";
    WriteFile(hidDevice / "uevent", uevent);
    if (n.hasDescriptorFile) {
      WriteFile(hidDevice / "report_descriptor",
                std::string(n.descriptor.begin(), n.descriptor.end()));
    }
    // Empty: the node only has to exist, for the opener's fs::exists test among others.
    if (n.hasDevNode) WriteFile(root_ / "dev" / name, "");
  }

  std::string DevRoot() const { return (root_ / "dev").string(); }
  std::string Node(unsigned number) const { return DevRoot() + "/hidraw" + std::to_string(number); }

  // The opener lambda captures `this`, so the FakeSystem must outlive every backend built from
  // this config.
  LinuxHidConfig Config() {
    LinuxHidConfig config;
    config.sysfsRoot = (root_ / "sys").string();
    config.devRoot = DevRoot();
    config.openNode = [this](const std::string& node, int flags) { return OpenNode(node, flags); };
    return config;
  }

  // The test's end of the last socket pair handed out for `node`, or -1.
  int Peer(const std::string& node) {
    // OpenNode and Peer may run on different threads, so both take mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = peers_.find(node);
    return it == peers_.end() || it->second.empty() ? -1 : it->second.back();
  }

  // One record per opener call, kept even when the node is missing, so tests can count attempts
  // that failed.
  struct Call {
    std::string node;
    int flags;
  };
  // Returns a copy taken under the lock, so the caller can look at it while other opens go on.
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  // Fails like open(2) with ENOENT for a missing node.
  int OpenNode(const std::string& node, int flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({node, flags});
    if (!fs::exists(node)) {
      errno = ENOENT;
      return -1;
    }
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so each send arrives as one read, just as a hidraw
    // node hands out one report per read. A shorter buffer takes the start of the message and the
    // rest is dropped.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    // The backend's end becomes non-blocking only when it asked for that. The test's end always
    // is, so a recv with nothing waiting returns -1 instead of blocking, while a closed backend
    // end gives 0.
    if (flags & O_NONBLOCK) ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    peers_[node].push_back(pair[1]);
    return pair[0];
  }

  test::TempDir root_;
  std::mutex mutex_;
  std::map<std::string, std::vector<int>> peers_;
  std::vector<Call> calls_;
};

// Each golden file is read once per process and kept in a function-local static. Tests compare
// ReportDescriptor() against these same bytes.
const std::vector<uint8_t>& Gaming() {
  static const auto bytes = GoldenDescriptor("gaming_interface1.hex");
  return bytes;
}
const std::vector<uint8_t>& Mouse() {
  static const auto bytes = GoldenDescriptor("boot_mouse.hex");
  return bytes;
}
const std::vector<uint8_t>& Keyboard() {
  static const auto bytes = GoldenDescriptor("boot_keyboard.hex");
  return bytes;
}

constexpr OpenOptions kReadWrite{.forRead = true, .forWrite = true};

// --- enumeration -------------------------------------------------------------------------------

TEST(LinuxHidBackendEnumerate, ListsEveryCollectionInNodeNumberOrder) {
  // Nodes are added as 10, 2, then 9, 3, 0, 7, 4, 8, 5, then 11, 1 and 6.
  FakeSystem system;
  // Created out of order, with two-digit numbers, so that only a numeric sort gives the order.
  system.Add({.number = 10,
              .vendorId = 0x320F,
              .productId = 0x5000,
              .interfaceNumber = "01",
              .descriptor = Gaming()});
  system.Add({.number = 2, .vendorId = 0x05AC, .productId = 0x024F, .descriptor = Mouse()});
  for (unsigned n : {9u, 3u, 0u, 7u, 4u, 8u, 5u}) {
    system.Add({.number = n,
                .vendorId = 0x1234,
                .productId = static_cast<uint16_t>(0x100 + n),
                .interfaceNumber = "0" + std::to_string(n),
                .descriptor = Keyboard()});
  }
  // Vendor and product only from the USB device; an interface number above 9.
  system.Add({.number = 11,
              .vendorId = 0x0C76,
              .productId = 0x1630,
              .interfaceNumber = "0a",
              .descriptor = Keyboard(),
              .hidIdInUevent = false});
  // Not listed: no descriptor file, a descriptor that does not parse.
  system.Add({.number = 1,
              .vendorId = 0x1111,
              .productId = 0x2222,
              .descriptor = Keyboard(),
              .hasDescriptorFile = false});
  system.Add(
      {.number = 6, .vendorId = 0x1111, .productId = 0x3333, .descriptor = {0x05, 0x01, 0xa1}});

  // The config carries no changeEvents value, and enumeration reads only the sysfs tree.
  LinuxHidBackend backend(system.Config());
  // Starts non-empty to show that Enumerate replaces the contents and does not append.
  std::vector<std::string> paths{"stale entry"};
  ASSERT_TRUE(backend.Enumerate(paths));
  const std::string dev = system.DevRoot();
  // Nodes 1 and 6 are missing. The gaming descriptor yields four paths, col01 to col04, while each
  // single-collection node gets no col tag, and interface "0a" comes out as mi_0a.
  const std::vector<std::string> expected{
      dev + "/hidraw0&vid_1234&pid_0100&mi_00",
      dev + "/hidraw2&vid_05ac&pid_024f&mi_00",
      dev + "/hidraw3&vid_1234&pid_0103&mi_03",
      dev + "/hidraw4&vid_1234&pid_0104&mi_04",
      dev + "/hidraw5&vid_1234&pid_0105&mi_05",
      dev + "/hidraw7&vid_1234&pid_0107&mi_07",
      dev + "/hidraw8&vid_1234&pid_0108&mi_08",
      dev + "/hidraw9&vid_1234&pid_0109&mi_09",
      dev + "/hidraw10&vid_320f&pid_5000&mi_01&col01",
      dev + "/hidraw10&vid_320f&pid_5000&mi_01&col02",
      dev + "/hidraw10&vid_320f&pid_5000&mi_01&col03",
      dev + "/hidraw10&vid_320f&pid_5000&mi_01&col04",
      dev + "/hidraw11&vid_0c76&pid_1630&mi_0a",
  };
  EXPECT_EQ(paths, expected);
  EXPECT_TRUE(system.Calls().empty()) << "enumeration opens no node";
}

TEST(LinuxHidBackendEnumerate, FailsWhenTheSystemCannotBeAsked) {
  test::TempDir empty;
  LinuxHidConfig config;
  // Only sysfsRoot is set, and it points to a folder that does not exist. The failure also empties
  // the vector.
  config.sysfsRoot = (empty / "sys").string();  // no class/hidraw folder
  LinuxHidBackend backend(config);
  std::vector<std::string> paths{"stale entry"};
  EXPECT_FALSE(backend.Enumerate(paths));
  EXPECT_TRUE(paths.empty());
}

// Runs against the machine's own devices, so it passes with no paths at all. rfind with position 0
// only tests for the prefix.
TEST(LinuxHidBackendEnumerate, LiveSystemThroughUdev) {
  // Whatever this machine has: the enumeration works and every path names a hidraw node.
  LinuxHidBackend backend;
  std::vector<std::string> paths;
  ASSERT_TRUE(backend.Enumerate(paths));
  for (const std::string& path : paths) {
    EXPECT_EQ(path.rfind("/dev/hidraw", 0), 0u) << path;
    EXPECT_NE(path.find("&vid_"), std::string::npos) << path;
  }
}

// --- open --------------------------------------------------------------------------------------

class LinuxHidBackendTest : public ::testing::Test {
 protected:
  // bcdDevice 0x0105 is the value expected back as versionNumber.
  void SetUp() override {
    system_.Add({.number = 3,
                 .vendorId = 0x320F,
                 .productId = 0x5000,
                 .bcdDevice = 0x0105,
                 .interfaceNumber = "01",
                 .descriptor = Gaming()});
  }

  // &col04 selects the fourth of the gaming descriptor's four collections.
  std::string Path() const { return system_.Node(3) + "&vid_320f&pid_5000&mi_01&col04"; }

  // The peer is looked up after the open, so peer_ is the socket of this very open, or -1 if the
  // opener was never reached.
  std::unique_ptr<HidHandle> OpenNode3() {
    auto handle = backend_.Open(Path(), kReadWrite);
    peer_ = system_.Peer(system_.Node(3));
    return handle;
  }

  FakeSystem system_;
  LinuxHidBackend backend_{system_.Config()};
  int peer_ = -1;
};

TEST_F(LinuxHidBackendTest, OpenTakesAttributesAndDescriptorFromSysfs) {
  const auto handle = OpenNode3();
  ASSERT_NE(handle, nullptr);
  const HidAttributes attributes = handle->Attributes();
  EXPECT_EQ(attributes.vendorId, 0x320F);
  EXPECT_EQ(attributes.productId, 0x5000);
  EXPECT_EQ(attributes.versionNumber, 0x0105);
  EXPECT_EQ(handle->ReportDescriptor(), Gaming());
}

TEST_F(LinuxHidBackendTest, OpenAccessModes) {
  struct Case {
    bool forRead, forWrite;
    int access;
  };
  for (const Case& c :
       {Case{true, false, O_RDONLY}, Case{false, true, O_WRONLY}, Case{true, true, O_RDWR}}) {
    // Each pass opens again; calls.back() is the newest call.
    const auto handle = backend_.Open(Path(), {c.forRead, c.forWrite});
    ASSERT_NE(handle, nullptr);
    const auto calls = system_.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().node, system_.Node(3)) << "the node is the part before '&'";
    // O_CLOEXEC and O_NONBLOCK are added to whichever access mode is chosen.
    EXPECT_EQ(calls.back().flags, c.access | O_CLOEXEC | O_NONBLOCK);
  }
}

TEST_F(LinuxHidBackendTest, OpenWithoutAccessNeedsNoFileDescriptor) {
  // No access requested: attributes and descriptor come from sysfs, and every transfer below
  // fails.
  const auto handle = backend_.Open(Path(), {});
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(system_.Calls().empty()) << "the opener must not be called";
  EXPECT_EQ(handle->Attributes().productId, 0x5000);
  EXPECT_EQ(handle->ReportDescriptor(), Gaming());
  uint8_t buffer[64] = {};
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 0), kFailed);
  EXPECT_EQ(handle->Write(buffer, sizeof buffer, 0), kFailed);
  EXPECT_FALSE(handle->SendOutputReport(buffer, sizeof buffer));
}

TEST_F(LinuxHidBackendTest, OpenOfAMissingNodeFails) {
  // Sysfs knows node 4, but it is gone from the dev folder.
  system_.Add({.number = 4,
               .vendorId = 0x320F,
               .productId = 0x5000,
               .descriptor = Gaming(),
               .hasDevNode = false});
  const std::string dev = system_.DevRoot();
  // hidraw42 exists neither in sysfs nor in dev, while hidraw4 exists only in sysfs. Both fail
  // with or without access.
  for (const std::string& path :
       {dev + "/hidraw42&vid_320f&pid_5000&mi_01", dev + "/hidraw4&vid_320f&pid_5000&mi_01"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(backend_.Open(path, kReadWrite), nullptr);
    EXPECT_EQ(backend_.Open(path, {}), nullptr);
  }
  // Only nodes under the dev folder with a hidraw name are ever opened.
  const std::size_t callsBefore = system_.Calls().size();
  // A path outside the dev folder, one escaping it with "..", trailing letters after the number,
  // no number at all, and the empty path.
  for (const std::string& path : {std::string("/etc/passwd&vid_320f"), dev + "/../hidraw3",
                                  dev + "/hidraw3x", dev + "/hidraw", std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(backend_.Open(path, kReadWrite), nullptr);
    EXPECT_EQ(backend_.Open(path, {}), nullptr);
  }
  // An unchanged count shows these paths were refused before the opener was reached.
  EXPECT_EQ(system_.Calls().size(), callsBefore);
}

TEST_F(LinuxHidBackendTest, OpenWithoutSysfsAndWithoutHidrawIoctlsFailsAndClosesTheNode) {
  // A node file without a sysfs entry: the backend asks the node itself, and a socket cannot
  // answer the hidraw requests.
  WriteFile(fs::path(system_.DevRoot()) / "hidraw20", "");
  // hidraw20 has a dev file but no sysfs entry.
  EXPECT_EQ(backend_.Open(system_.Node(20) + "&vid_320f", kReadWrite), nullptr);
  const int peer = system_.Peer(system_.Node(20));
  ASSERT_GE(peer, 0) << "the node was opened";
  uint8_t byte;
  // recv returns 0 only once the backend's end is closed. An open end with nothing sent would give
  // -1 on this non-blocking socket.
  EXPECT_EQ(::recv(peer, &byte, 1, 0), 0) << "the backend's end is closed";
}

// --- transfers ---------------------------------------------------------------------------------

TEST_F(LinuxHidBackendTest, ReadDeliversOneReportAtATime) {
  const auto handle = OpenNode3();
  ASSERT_NE(handle, nullptr);
  ASSERT_GE(peer_, 0);
  std::vector<uint8_t> first(64), second(3);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 3);
  first[0] = 4;
  second = {3, 0xE9, 0x00};
  ASSERT_EQ(::send(peer_, first.data(), first.size(), 0), 64);
  ASSERT_EQ(::send(peer_, second.data(), second.size(), 0), 3);

  std::vector<uint8_t> buffer(100, 0xEE);
  // The 100-byte buffer gets exactly the 64 bytes of the report, and the 0xEE at index 64 shows
  // that nothing more was written.
  ASSERT_EQ(handle->Read(buffer.data(), buffer.size(), 1000), 64);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), buffer.begin()));
  EXPECT_EQ(buffer[64], 0xEE) << "nothing written past the report";
  // The second report is already queued, so even kInfinite returns at once with its 3 bytes.
  ASSERT_EQ(handle->Read(buffer.data(), buffer.size(), kInfinite), 3);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), buffer.begin()));

  // A buffer shorter than the report takes its beginning.
  ASSERT_EQ(::send(peer_, first.data(), first.size(), 0), 64);
  uint8_t small[8];
  // Only 8 bytes are copied and the rest of the 64-byte message is discarded.
  ASSERT_EQ(handle->Read(small, sizeof small, 1000), 8);
  EXPECT_TRUE(std::equal(small, small + 8, first.begin()));
}

TEST_F(LinuxHidBackendTest, ReadTimesOutOnAnIdleNodeAndStaysUsable) {
  const auto handle = OpenNode3();
  ASSERT_NE(handle, nullptr);
  uint8_t buffer[64];
  // A 1 ms wait and a zero wait both time out when nothing is queued.
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 1), kTimedOut);
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 0), kTimedOut);
  const uint8_t report[] = {4, 1, 2, 3};
  ASSERT_EQ(::send(peer_, report, sizeof report, 0), 4);
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 1000), 4);
}

TEST_F(LinuxHidBackendTest, ReadFailsWhenTheDeviceIsGone) {
  const auto handle = OpenNode3();
  ASSERT_NE(handle, nullptr);
  ::shutdown(peer_, SHUT_RDWR);
  uint8_t buffer[64];
  // After the peer shuts down, the backend's end sees end of stream, and Read reports kFailed
  // instead of waiting.
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, kInfinite), kFailed);
}

TEST_F(LinuxHidBackendTest, WriteAndSendOutputReportArriveAtTheDevice) {
  const auto handle = OpenNode3();
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> report(64);
  for (std::size_t i = 0; i < report.size(); ++i) report[i] = static_cast<uint8_t>(0xA0 + i);
  report[0] = 4;
  ASSERT_EQ(handle->Write(report.data(), report.size(), 1000), 64);
  std::vector<uint8_t> received(100);
  ASSERT_EQ(::recv(peer_, received.data(), received.size(), 0), 64);
  EXPECT_TRUE(std::equal(report.begin(), report.end(), received.begin()));

  // Not a hidraw node: the control-pipe request is refused and the report goes as a write.
  const std::vector<uint8_t> headset(17, 0x5C);
  ASSERT_TRUE(handle->SendOutputReport(headset.data(), headset.size()));
  ASSERT_EQ(::recv(peer_, received.data(), received.size(), 0), 17);
  EXPECT_TRUE(std::equal(headset.begin(), headset.end(), received.begin()));
}

// Waits, without sleeping, until thread `tid` sits in poll(2); false if it never gets there.
bool WaitUntilBlockedInPoll(pid_t tid) {
  // The file's first field is the number of the system call the thread is in. For a running thread
  // it is not a number, so the read fails and the loop tries again.
  const std::string file = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file);
    long number = -1;
    if (in >> number) {
#ifdef SYS_poll
      // SYS_poll is not defined on every architecture, and some have only ppoll.
      if (number == SYS_poll) return true;
#endif
      if (number == SYS_ppoll) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

// Runs `transfer` on another thread, waits until it blocks, cancels the handle and expects the
// transfer to return kFailed. `unblock` releases the thread should Cancel not do so.
void ExpectCancelReleases(HidHandle& handle, const std::function<int()>& transfer,
                          const std::function<void()>& unblock) {
  std::atomic<pid_t> tid{0};
  std::packaged_task<int()> task([&] {
    // The /proc path needs the kernel thread id, which std::thread::id does not give. The main
    // thread spins until this store replaces the 0.
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    return transfer();
  });
  std::future<int> result = task.get_future();
  std::thread worker(std::move(task));
  while (tid.load() == 0) std::this_thread::yield();
  // Cancel comes only once the thread waits in poll, so it is tested against a wait that has
  // begun.
  EXPECT_TRUE(WaitUntilBlockedInPoll(tid.load()));
  handle.Cancel();
  // A guard against a hang, not a measure of speed.
  const bool released = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(released) << "Cancel did not release the waiting thread";
  // Without this, a Cancel that did not work would leave join() blocked for good.
  if (!released) unblock();
  worker.join();
  // get() after join() cannot wait, because the task has finished.
  EXPECT_EQ(result.get(), kFailed);
}

TEST_F(LinuxHidBackendTest, CancelReleasesAWaitingReadAndFailsEveryLaterCall) {
  const auto handle = OpenNode3();
  ASSERT_NE(handle, nullptr);
  uint8_t buffer[64];
  ExpectCancelReleases(
      *handle, [&] { return handle->Read(buffer, sizeof buffer, kInfinite); },
      [&] { ::send(peer_, "x", 1, 0); });

  const uint8_t report[] = {4, 1, 2, 3};
  ASSERT_EQ(::send(peer_, report, sizeof report, 0), 4);
  // A report is queued, yet Read still fails: once cancelled, the handle fails every transfer.
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 1000), kFailed) << "a report is waiting";
  EXPECT_EQ(handle->Write(report, sizeof report, 1000), kFailed);
  EXPECT_FALSE(handle->SendOutputReport(report, sizeof report));
  // Attributes stay available.
  EXPECT_EQ(handle->Attributes().vendorId, 0x320F);
}

TEST_F(LinuxHidBackendTest, CancelReleasesAWaitingWrite) {
  const auto handle = OpenNode3();
  ASSERT_NE(handle, nullptr);
  // Fill the socket until a write would have to wait.
  const std::vector<uint8_t> report(64, 4);
  int queued = 0;
  // With a zero wait, Write returns 64 while the socket has room and something else once it is
  // full. The cap stops a socket that never fills.
  while (handle->Write(report.data(), report.size(), 0) == 64) {
    ASSERT_LT(++queued, 100000) << "the node never filled up";
  }
  ExpectCancelReleases(
      *handle, [&] { return handle->Write(report.data(), report.size(), kInfinite); },
      [&] {
        // Drains the peer until recv returns -1 on the empty non-blocking socket, which lets a
        // blocked write finish.
        std::vector<uint8_t> sink(64);
        while (::recv(peer_, sink.data(), sink.size(), 0) > 0) {
        }
      });
}

TEST_F(LinuxHidBackendTest, TransfersRefuseEmptyBuffers) {
  const auto handle = OpenNode3();
  ASSERT_NE(handle, nullptr);
  uint8_t buffer[4] = {};
  // A null pointer or a zero length fails at once, even with a zero wait.
  EXPECT_EQ(handle->Read(nullptr, 4, 0), kFailed);
  EXPECT_EQ(handle->Read(buffer, 0, 0), kFailed);
  EXPECT_EQ(handle->Write(nullptr, 4, 0), kFailed);
  EXPECT_EQ(handle->Write(buffer, 0, 0), kFailed);
  EXPECT_FALSE(handle->SendOutputReport(buffer, 0));
}

// --- changes ----------------------------------------------------------------------------------

// The changes udev tells of, written here to the test's descriptor as udev's events would come:
// an arrival and a removal wake the watch (a removal with its node), nothing else does, the stop
// event ends a wait at once, and a source that closed ends the watch instead of spinning.
TEST(LinuxHidBackendChanges, TheWatchWakesOnArrivalsAndRemovalsOnly) {
  FakeSystem system;
  int events[2];
  // changeEvents hands the backend the pipe's read end, and each line written is one event,
  // "action node".
  ASSERT_EQ(::pipe2(events, O_CLOEXEC | O_NONBLOCK), 0);
  LinuxHidConfig config = system.Config();
  config.changeEvents = events[0];
  LinuxHidBackend backend(config);
  const std::unique_ptr<ChangeWatch> watch = backend.WatchChanges();
  ASSERT_NE(watch, nullptr);
  const auto tell = [&](const std::string& line) {
    ASSERT_EQ(::write(events[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };

  StopEvent stop;
  InterfaceChanges changes;
  // Nothing has been written yet, so the 50 ms wait ends with false.
  EXPECT_FALSE(watch->Wait(50, stop, changes));
  tell("change " + system.Node(3) + "\n");
  EXPECT_FALSE(watch->Wait(50, stop, changes)) << "a change of a node's properties woke it";
  tell("add " + system.Node(3) + "\n");
  EXPECT_TRUE(watch->Wait(5000, stop, changes));
  EXPECT_TRUE(changes.removedNodes.empty());
  // Two removals in one write are reported together, in the order written.
  tell("remove " + system.Node(3) + "\nremove " + system.Node(4) + "\n");
  EXPECT_TRUE(watch->Wait(5000, stop, changes));
  EXPECT_EQ(changes.removedNodes, (std::vector<std::string>{system.Node(3), system.Node(4)}));

  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Set();
  });
  // The stop set 50 ms later ends even an infinite wait, with false.
  EXPECT_FALSE(watch->Wait(kInfinite, stop, changes));
  stopper.join();

  ::close(events[1]);
  StopEvent fresh;
  // The write end is closed, so the read end sees end of file, and the infinite wait returns false
  // with a stop event that was never set.
  EXPECT_FALSE(watch->Wait(kInfinite, fresh, changes));
  ::close(events[0]);
}

}  // namespace
}  // namespace skarvel::hid

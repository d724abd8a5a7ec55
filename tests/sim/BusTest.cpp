// The virtual bus as the HID layer sees it: paths, handles, plugging, notifications, the headset's
// LED reports, the frame log and USB pacing.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "SimTestSupport.h"

namespace skarvel::sim::test {
namespace {

using std::chrono::milliseconds;

// Keeps everything before the first '&', the hidraw node that a USB interface is given. A path
// with no '&' comes back whole, because find returns npos and substr(0, npos) takes the entire
// string.
std::string NodePart(const std::string& path) {
  return path.substr(0, path.find('&'));
}
// Keeps the part from the first '&' on, including that '&'. Every path passed here must contain an
// '&': otherwise substr receives npos and throws std::out_of_range.
std::string TailPart(const std::string& path) {
  return path.substr(path.find('&'));
}

// Plugs every attachment and checks each path it lists: the exact tails in order, a virtual hidraw
// node, and a place in the bus-wide enumeration. It also checks that no node is shared between
// attachments.
TEST(VirtualBusPaths, EveryAttachmentShowsItsInterfacesAndCollections) {
  struct Case {
    Attachment attachment;
    std::vector<std::string> tails;  // path behind the node, in order
  };
  // Builds interface 0 plus collections 1 to 4 of interface 1 for the given vendor and product
  // string, in the order PathsOf must return them.
  const auto fiveCollections = [](const std::string& ids) {
    return std::vector<std::string>{ids + "&mi_00", ids + "&mi_01&col01", ids + "&mi_01&col02",
                                    ids + "&mi_01&col03", ids + "&mi_01&col04"};
  };
  // The headset has a single path with no "&col" part, so its interface carries one collection.
  const Case cases[] = {
      {Attachment::MouseWired, fiveCollections("&vid_05ac&pid_024f")},
      {Attachment::MouseReceiver, fiveCollections("&vid_320f&pid_221d")},
      {Attachment::KeyboardWired, fiveCollections("&vid_320f&pid_5000")},
      {Attachment::KeyboardReceiver, fiveCollections("&vid_320f&pid_50a9")},
      {Attachment::MousePad, fiveCollections("&vid_320f&pid_1004")},
      {Attachment::Headset, {"&vid_0c76&pid_1630&mi_03"}},
  };
  VirtualBus bus;
  bus.PlugAll();
  std::vector<std::string> all;
  ASSERT_TRUE(bus.Enumerate(all));

  // Maps each node to the first attachment seen on it. Collections of the same interface share a
  // node, so they fold into one key.
  std::map<std::string, Attachment> ownerOfNode;
  std::size_t listed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(InfoOf(c.attachment).name);
    const std::vector<std::string> paths = bus.PathsOf(c.attachment);
    ASSERT_EQ(paths.size(), c.tails.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(TailPart(paths[i]), c.tails[i]);
      // rfind with a start position of 0 can only match at position 0. Comparing the result with 0
      // is therefore a starts-with test.
      EXPECT_EQ(NodePart(paths[i]).rfind("/virtual/hidraw", 0), 0u) << paths[i];
      EXPECT_NE(std::find(all.begin(), all.end(), paths[i]), all.end()) << paths[i];
      // One node per USB interface, never shared with another attachment.
      const auto [it, fresh] = ownerOfNode.emplace(NodePart(paths[i]), c.attachment);
      // fresh is false when the node was already recorded. That is allowed only if the earlier
      // entry belongs to this same attachment.
      EXPECT_TRUE(fresh || it->second == c.attachment) << paths[i];
    }
    // Paths 0 and 1 are mi_00 and mi_01&col01, two different interfaces, so they must sit on
    // different nodes.
    if (paths.size() > 1) {
      EXPECT_NE(NodePart(paths[0]), NodePart(paths[1]));
    }
    listed += paths.size();
  }
  // The sizes match only if Enumerate lists nothing beyond the paths that PathsOf reports per
  // attachment.
  EXPECT_EQ(all.size(), listed);
  EXPECT_EQ(ownerOfNode.size(), 11u);  // two interfaces for five attachments, one for the headset
}

TEST(VirtualBusPaths, AReplugGetsNewNodesAndOldHandlesStayDead) {
  VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  // Opened before the unplug, this handle is then used afterwards to check that it stays dead.
  const std::string before = CommandPath(bus, Attachment::MouseWired);
  auto stale = OpenPath(bus, before);
  ASSERT_NE(stale, nullptr);

  bus.Unplug(Attachment::MouseWired);
  std::vector<std::string> paths;
  ASSERT_TRUE(bus.Enumerate(paths));
  // The only plugged attachment is gone, so enumeration succeeds but lists nothing.
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(OpenPath(bus, before), nullptr);

  bus.Plug(Attachment::MouseWired);
  const std::string after = CommandPath(bus, Attachment::MouseWired);
  // The replugged device keeps its vendor, product and interface tail but gets a fresh node. The
  // old full path therefore no longer resolves.
  EXPECT_NE(NodePart(after), NodePart(before));
  EXPECT_EQ(TailPart(after), TailPart(before));
  EXPECT_EQ(OpenPath(bus, before), nullptr);

  const Request request = BuildRequest(0xAA);
  // A handle to a removed device reports kFailed rather than kTimedOut, so a caller can tell a
  // lost device from an idle one.
  EXPECT_EQ(stale->Write(request.data(), request.size(), 100), hid::kFailed);
  uint8_t buffer[64];
  EXPECT_EQ(stale->Read(buffer, sizeof buffer, 0), hid::kFailed);
  // The new device answers its own handles only.
  Host host(bus, Attachment::MouseWired);
  ASSERT_TRUE(host.ok());
  // A real exchange on the new device must not route its reply into the stale handle's queue. The
  // Read that follows checks exactly that.
  EXPECT_TRUE(host.Transact(request).has_value());
  EXPECT_EQ(stale->Read(buffer, sizeof buffer, 0), hid::kFailed);
}

TEST(VirtualBusHandles, AttributeOnlyOpenWorksWhilePluggedAndServesIdentity) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardReceiver);
  const std::string path = CommandPath(bus, Attachment::KeyboardReceiver);
  // Opens with neither read nor write access. This is enough for attributes and the descriptor,
  // but not for any transfer.
  auto handle = OpenPath(bus, path, false, false);
  ASSERT_NE(handle, nullptr);
  const hid::HidAttributes attributes = handle->Attributes();
  // The identity matches the vid_320f&pid_50a9 part of the receiver's path.
  EXPECT_EQ(attributes.vendorId, 0x320F);
  EXPECT_EQ(attributes.productId, 0x50A9);
  EXPECT_EQ(attributes.versionNumber, InfoOf(Attachment::KeyboardReceiver).version);
  EXPECT_FALSE(handle->ReportDescriptor().empty());

  const Request request = BuildRequest(0xAA);
  uint8_t buffer[64];
  // All three transfer calls are refused on a handle opened without access.
  EXPECT_EQ(handle->Write(request.data(), request.size(), 100), hid::kFailed);
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 0), hid::kFailed);
  EXPECT_FALSE(handle->SendOutputReport(request.data(), request.size()));

  bus.Unplug(Attachment::KeyboardReceiver);
  // Even an attribute-only open needs the device to be plugged.
  EXPECT_EQ(OpenPath(bus, path, false, false), nullptr);
}

TEST(VirtualBusHandles, EveryReaderOfAnInterfaceGetsEveryInputReport) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardWired);
  auto commands = OpenPath(bus, CommandPath(bus, Attachment::KeyboardWired));
  // The consumer collection (col03) and the command collection share interface 1's node, so both
  // handles read from the same stream.
  auto consumer = OpenPath(bus, PathWith(bus, Attachment::KeyboardWired, "&col03"), true, false);
  auto bootKeys = OpenPath(bus, PathWith(bus, Attachment::KeyboardWired, "&mi_00"), true, false);
  ASSERT_TRUE(commands && consumer && bootKeys);

  const Request request = BuildRequest(0xAA);
  // A full command report is 64 bytes, and Write returns the byte count it took.
  ASSERT_EQ(commands->Write(request.data(), request.size(), 100), 64);
  ASSERT_TRUE(bus.Notify(Attachment::KeyboardWired, 0x0401));

  // hidraw semantics: the node delivers all collections' reports, in order, to each reader.
  for (hid::HidHandle* h : {commands.get(), consumer.get()}) {
    Bytes buffer(64);
    // The reply comes first, as report ID 4, with byte 3 carrying the 0xAA passed to BuildRequest.
    ASSERT_EQ(h->Read(buffer.data(), buffer.size(), 0), 64);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[3], 0xAA);
    // The notification follows as report 3 with its 16-bit value little-endian, so 0x0401 arrives
    // as 0x01, 0x04.
    ASSERT_EQ(h->Read(buffer.data(), buffer.size(), 0), 3);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{3, 0x01, 0x04}));
    // Both reports are consumed, so a zero time-out read finds the queue empty.
    EXPECT_EQ(h->Read(buffer.data(), buffer.size(), 0), hid::kTimedOut);
  }
  // Interface 0 is another node and saw none of it.
  uint8_t buffer[64];
  EXPECT_EQ(bootKeys->Read(buffer, sizeof buffer, 0), hid::kTimedOut);
}

TEST(VirtualBusHandles, ReadCopiesAtMostTheBufferAndWriteOnlyHandlesCannotRead) {
  VirtualBus bus;
  bus.Plug(Attachment::MousePad);
  const std::string path = CommandPath(bus, Attachment::MousePad);
  auto reader = OpenPath(bus, path);
  // The writer is opened write-only. The reply to its request is therefore read back through the
  // separate reader handle.
  auto writer = OpenPath(bus, path, false, true);
  const Request request = BuildRequest(0xAA);
  ASSERT_EQ(writer->Write(request.data(), request.size(), 100), 64);
  uint8_t small[8] = {};
  // The 64-byte reply is cut to the 8-byte buffer, and Read returns 8, the number of bytes copied,
  // not 64.
  EXPECT_EQ(reader->Read(small, sizeof small, 0), 8);
  EXPECT_EQ(small[3], 0xAA);
  // A write-only handle fails a read outright instead of timing out.
  EXPECT_EQ(writer->Read(small, sizeof small, 0), hid::kFailed);
}

TEST(VirtualBusHandles, QueueKeepsTheNewest64Reports) {
  VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  auto consumer = OpenPath(bus, PathWith(bus, Attachment::MouseWired, "&col03"), true, false);
  // Sends 70 notifications whose values are 1 to 70, more than the queue can hold.
  for (uint16_t v = 1; v <= 70; ++v) ASSERT_TRUE(bus.Notify(Attachment::MouseWired, v));
  std::vector<uint16_t> seen;
  uint8_t buffer[64];
  // The loop stops at the first read that does not return a 3-byte report, which is kTimedOut once
  // the queue is drained.
  while (consumer->Read(buffer, sizeof buffer, 0) == 3) {
    seen.push_back(static_cast<uint16_t>(buffer[1] | buffer[2] << 8));
  }
  // The queue holds 64 of the 70 reports. The 70 - 64 = 6 oldest (values 1 to 6) were dropped, so
  // the first one left is 7.
  ASSERT_EQ(seen.size(), 64u);
  EXPECT_EQ(seen.front(), 7);
  EXPECT_EQ(seen.back(), 70);
}

TEST(VirtualBusHandles, OutputReportsTheInterfaceDoesNotDeclareAreRefused) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardWired);
  bus.Plug(Attachment::MouseWired);
  auto keyboard = OpenPath(bus, CommandPath(bus, Attachment::KeyboardWired));
  auto bootMouse = OpenPath(bus, PathWith(bus, Attachment::MouseWired, "&mi_00"));
  auto bootKeyboard = OpenPath(bus, PathWith(bus, Attachment::KeyboardWired, "&mi_00"));

  // Uses report ID 5, which the command interface does not declare.
  const Bytes unknownId = {0x05, 0, 0};
  // These 65 bytes are one more than the 64-byte command report.
  const Bytes tooLong(65, 4);
  const Bytes keyboardLeds = {0x01, 0x02};  // report 1: caps lock on
  EXPECT_EQ(keyboard->Write(unknownId.data(), unknownId.size(), 100), hid::kFailed);
  EXPECT_EQ(keyboard->Write(tooLong.data(), tooLong.size(), 100), hid::kFailed);
  EXPECT_EQ(keyboard->Write(keyboardLeds.data(), keyboardLeds.size(), 100), 2);
  const uint8_t leds = 0x01;
  // The boot keyboard has no report IDs, so one byte is a whole LED report. The boot mouse
  // declares no output report at all, so the same byte is refused there.
  EXPECT_EQ(bootKeyboard->Write(&leds, 1, 100), 1);
  EXPECT_EQ(bootMouse->Write(&leds, 1, 100), hid::kFailed);

  // A short command report arrives zero-filled: a request of 8 bytes whose checksum covers the
  // zeros behind it is a valid request.
  const Request full = BuildRequest(0xAA);
  // Only the first 8 bytes of the full 64-byte request are sent.
  ASSERT_EQ(keyboard->Write(full.data(), 8, 100), 8);
  const auto reply = ReadReport(*keyboard, 4, 0);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Status(*reply), 0);
  EXPECT_EQ((*reply)[8], 0xFF);
}

// Starts `blocked` reading with no time-out, lets `release` run once the reader is on its way,
// and returns what Read returned. The handshake makes the release land while the reader waits
// (or, at worst, just before it starts, which the handle must also honour).
int ReadReleasedBy(hid::HidHandle& blocked, const std::function<void()>& release) {
  // The flag and condition variable make the main thread wait until the reader thread has started.
  // They do not prove the thread is already inside Read.
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  std::atomic<int> result{1};
  // The reader marks itself started under the lock, wakes the main thread, and then blocks in Read
  // with kInfinite.
  std::thread reader([&] {
    {
      std::lock_guard<std::mutex> lock(m);
      started = true;
    }
    cv.notify_one();
    uint8_t buffer[64];
    result = blocked.Read(buffer, sizeof buffer, hid::kInfinite);
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return started; });
  }
  // If release does not wake the blocked Read, join never returns and the test hangs.
  release();
  reader.join();
  return result;
}

TEST(VirtualBusHandles, CancelAndUnplugReleaseABlockedRead) {
  VirtualBus bus;
  bus.Plug(Attachment::MouseReceiver);
  bus.Plug(Attachment::Headset);
  auto mouse = OpenPath(bus, CommandPath(bus, Attachment::MouseReceiver));
  auto headset = OpenPath(bus, CommandPath(bus, Attachment::Headset));
  ASSERT_TRUE(mouse && headset);

  // Cancel, called from the main thread, must end the other thread's infinite Read with kFailed.
  EXPECT_EQ(ReadReleasedBy(*mouse, [&] { mouse->Cancel(); }), hid::kFailed);
  // Cancelled for good: later calls fail as well.
  const Request request = BuildRequest(0xAA);
  EXPECT_EQ(mouse->Write(request.data(), request.size(), 100), hid::kFailed);

  // Unplugging the headset must release a reader that is blocked on its node.
  EXPECT_EQ(ReadReleasedBy(*headset, [&] { bus.Unplug(Attachment::Headset); }), hid::kFailed);
  EXPECT_FALSE(bus.IsPlugged(Attachment::Headset));
}

TEST(VirtualBusHandles, ReadTimesOutOnAnIdleInterface) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardWired);
  auto handle = OpenPath(bus, CommandPath(bus, Attachment::KeyboardWired));
  uint8_t buffer[64];
  // With a zero time-out the read returns at once. A short positive time-out on an idle interface
  // must also end in kTimedOut rather than block.
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 0), hid::kTimedOut);
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 5), hid::kTimedOut);
  // Still usable afterwards.
  Host host(bus, Attachment::KeyboardWired);
  EXPECT_TRUE(host.Transact(BuildRequest(0xAA)).has_value());
}

// The notification the device sends, as the consumer collection of `attachment` receives it.
std::optional<uint16_t> NextNotification(hid::HidHandle& handle, uint8_t reportId) {
  // Takes the next queued report with the given ID without waiting.
  const auto report = ReadReport(handle, reportId, 0);
  // Only a 3-byte report is accepted: the ID plus a 16-bit value. An empty queue also yields
  // nullopt.
  if (!report || report->size() != 3) return std::nullopt;
  // Decodes little-endian, so {3, 0x03, 0x10} gives 0x1003.
  return static_cast<uint16_t>((*report)[1] | (*report)[2] << 8);
}

TEST(VirtualBusNotifications, DeviceActionsChangeMemoryAndNotifyEveryReachableAttachment) {
  VirtualBus bus;
  bus.PlugAll();
  auto wired = OpenPath(bus, PathWith(bus, Attachment::MouseWired, "&col03"), true, false);
  auto receiver = OpenPath(bus, PathWith(bus, Attachment::MouseReceiver, "&col03"), true, false);
  auto keyboard = OpenPath(bus, PathWith(bus, Attachment::KeyboardWired, "&col03"), true, false);
  // The headset's single interface has no "&col" paths, so its notifications are read on the
  // command path.
  auto headset = OpenPath(bus, CommandPath(bus, Attachment::Headset), true, false);
  ASSERT_TRUE(wired && receiver && keyboard && headset);

  // Switching to profile 3 writes 3 into config byte 0 and queues 0x1003 on both the wired and the
  // receiver attachment.
  ASSERT_TRUE(bus.SwitchProfile(Product::Mouse, 3));
  EXPECT_EQ(bus.ReadMemory(Product::Mouse, Block::Config)[0], 3);
  EXPECT_EQ(NextNotification(*wired, 3), 0x1003);
  EXPECT_EQ(NextNotification(*receiver, 3), 0x1003);

  ASSERT_TRUE(bus.SelectStage(2));
  // With profile 3 active, stage 2 is stored at offset 3 * 128 + 12 = 396 of the config block.
  EXPECT_EQ(bus.ReadMemory(Product::Mouse, Block::Config)[3 * 128 + 12], 2);
  // Only the wired copy of 0x1123 is read here. The receiver's copy stays queued and is checked
  // further down.
  EXPECT_EQ(NextNotification(*wired, 3), 0x1123);

  // A switched-off device cannot speak through its receiver; the cable still carries it.
  bus.SetDeviceReachable(Attachment::MouseReceiver, false);
  ASSERT_TRUE(bus.SelectStage(4));
  EXPECT_EQ(NextNotification(*receiver, 3), 0x1123);  // the one from before
  // The stage 4 notification never reached the receiver while the device was unreachable.
  EXPECT_EQ(NextNotification(*receiver, 3), std::nullopt);
  EXPECT_EQ(NextNotification(*wired, 3), 0x1143);
  // Notify reports false when the target attachment cannot currently hear from the device.
  EXPECT_FALSE(bus.Notify(Attachment::MouseReceiver, 0x0401));

  ASSERT_TRUE(bus.PressKey(17));
  ASSERT_TRUE(bus.ReleaseKey(17));
  // Key 17 is 0x11 in the low byte, with 0x05 for the press and 0x06 for the release.
  EXPECT_EQ(NextNotification(*keyboard, 3), 0x0511);
  EXPECT_EQ(NextNotification(*keyboard, 3), 0x0611);

  // The headset's notifications use the report of its consumer keys.
  ASSERT_TRUE(bus.Notify(Attachment::Headset, 0x0401));
  EXPECT_EQ(NextNotification(*headset, 1), 0x0401);

  // Requests the product cannot carry out change nothing and send nothing.
  EXPECT_FALSE(bus.SwitchProfile(Product::Mouse, 8));
  EXPECT_FALSE(bus.SelectStage(5));
  EXPECT_FALSE(bus.PressKey(144));
  EXPECT_EQ(bus.ReadMemory(Product::Mouse, Block::Config)[0], 3);
  // Both queues were drained earlier, so an empty result shows the refused calls queued nothing.
  EXPECT_EQ(NextNotification(*wired, 3), std::nullopt);
  EXPECT_EQ(NextNotification(*keyboard, 3), std::nullopt);
}

TEST(VirtualBusNotifications, NothingReachesAnUnpluggedAttachment) {
  VirtualBus bus;
  // With nothing plugged there is no node to carry the notification.
  EXPECT_FALSE(bus.Notify(Attachment::KeyboardWired, 0x0401));
  // The device still switches profile on its own, with nobody to tell.
  EXPECT_TRUE(bus.SwitchProfile(Product::Keyboard, 2));
  EXPECT_EQ(bus.ReadMemory(Product::Keyboard, Block::Config)[0], 2);
}

// One of the headset's 17-byte LED reports.
Bytes LedReport(uint8_t zone, uint8_t part, const Bytes& values) {
  // The report is 17 bytes with ID 0xFF, zone at byte 1, part at byte 2 and LED values from byte
  // 4. At most 13 values fit, since 4 + 13 = 17.
  Bytes report(17, 0);
  report[0] = 0xFF;
  report[1] = zone;
  report[2] = part;
  std::copy(values.begin(), values.end(), report.begin() + 4);
  return report;
}

TEST(VirtualBusHeadset, LedReportsSetTheColoursOfBothZones) {
  VirtualBus bus;
  bus.Plug(Attachment::Headset);
  auto handle = OpenPath(bus, CommandPath(bus, Attachment::Headset));
  // LED i gets (10 + i, 100 + i, 200 + i) in zone 0x22 and the reverse order in zone 0x44.
  for (uint8_t zone : {0x22, 0x44}) {
    // Components 0, 1 and 2 are red, green and blue.
    for (uint8_t component = 0; component < 3; ++component) {
      Bytes low, high;
      for (uint8_t i = 0; i < 13; ++i) {
        const uint8_t led = zone == 0x22 ? i : static_cast<uint8_t>(12 - i);
        // component * 90 + 10 gives bases 10, 100 and 190. Zone 0x44 receives the values in
        // descending order.
        const uint8_t value = static_cast<uint8_t>(component * 90 + 10 + led);
        (i < 7 ? low : high).push_back(value);
      }
      high.push_back(0x77);  // byte 10 of a high part repeats the report before; ignored
      // Low parts use codes 0xAA to 0xAC and high parts 0xAD to 0xAF, one per component.
      const Bytes lowReport = LedReport(zone, static_cast<uint8_t>(0xAA + component), low);
      const Bytes highReport = LedReport(zone, static_cast<uint8_t>(0xAD + component), high);
      ASSERT_TRUE(handle->SendOutputReport(lowReport.data(), lowReport.size()));
      ASSERT_TRUE(handle->SendOutputReport(highReport.data(), highReport.size()));
    }
  }
  for (uint8_t zone : {0x22, 0x44}) {
    const auto leds = bus.HeadsetLeds(zone);
    for (uint8_t i = 0; i < 13; ++i) {
      const uint8_t led = zone == 0x22 ? i : static_cast<uint8_t>(12 - i);
      // Each LED must hold the value at its position in the reports. In zone 0x44, LED 0 is
      // therefore (22, 112, 202), from 10 + 12, 100 + 12 and 190 + 12.
      EXPECT_EQ(leds[i], (Rgb{static_cast<uint8_t>(10 + led), static_cast<uint8_t>(100 + led),
                              static_cast<uint8_t>(190 + led)}))
          << "zone " << int{zone} << " LED " << int{i};
    }
  }
  // Two zones times three components times two parts gives 12 reports.
  EXPECT_EQ(bus.Counters(Product::Headset).ledReports, 12u);

  // Unknown zones and parts, and reports of the wrong size, are refused and change nothing.
  const auto before = bus.HeadsetLeds(0x22);
  // The third bad report is 18 bytes, one more than the 17-byte LED report.
  for (const Bytes& bad : {LedReport(0x33, 0xAA, {1}), LedReport(0x22, 0xB0, {1}),
                           Bytes{0xFF, 0x22, 0xAA, 0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0}}) {
    EXPECT_FALSE(handle->SendOutputReport(bad.data(), bad.size()));
  }
  EXPECT_EQ(bus.HeadsetLeds(0x22), before);
  // The interrupt pipe takes them as well.
  const Bytes viaWrite = LedReport(0x22, 0xAA, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(handle->Write(viaWrite.data(), viaWrite.size(), 100), 17);
  // Part 0xAA is red in the low part, so the seventh value, 7, lands on LED 6.
  EXPECT_EQ(bus.HeadsetLeds(0x22)[6].red, 7);
}

TEST(VirtualBusLog, RecordsBothDirectionsInOrderWithSequenceNumbers) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardReceiver);
  Host host(bus, Attachment::KeyboardReceiver);
  const Request request = BuildRequest(0x1A, 0, {}, 6);
  const auto reply = host.Transact(request);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(bus.Notify(Attachment::KeyboardReceiver, 0x0402));

  const auto log = bus.FrameLog();
  // The three frames are the request, its reply and the notification, all on interface 1, which
  // holds both the command and the consumer collections.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].direction, Direction::ToDevice);
  EXPECT_EQ(log[0].bytes, Bytes(request.begin(), request.end()));
  EXPECT_EQ(log[1].direction, Direction::FromDevice);
  EXPECT_EQ(log[1].bytes, *reply);
  // The notification 0x0402 is logged as report 3 with its value little-endian.
  EXPECT_EQ(log[2].bytes, (Bytes{3, 0x02, 0x04}));
  for (const FrameRecord& r : log) {
    EXPECT_EQ(r.attachment, Attachment::KeyboardReceiver);
    EXPECT_EQ(r.interfaceNumber, 1);
  }
  EXPECT_LT(log[0].sequence, log[1].sequence);
  EXPECT_LT(log[1].sequence, log[2].sequence);

  bus.ClearFrameLog();
  EXPECT_TRUE(bus.FrameLog().empty());
  ASSERT_TRUE(host.Transact(request));
  const auto next = bus.FrameLog();
  ASSERT_EQ(next.size(), 2u);
  // Clearing empties the log but keeps the sequence counter.
  EXPECT_GT(next[0].sequence, log[2].sequence);  // numbers go on after a clear
}

TEST(VirtualBusPacing, EveryReportTakesItsOwnUsbFrame) {
  VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  bus.SetUsbPacing(true);
  Host host(bus, Attachment::MouseWired);
  const Bytes table = Pattern(48, 3);
  // 48 bytes in 24-byte chunks make two requests, each with a reply, which is four frames.
  ASSERT_TRUE(host.WriteBlock(0x09, 0, table, 24));  // two requests, two replies
  // A 56-byte chunk covers all 48 bytes in one request and reply, two more frames. The
  // notification adds a seventh.
  ASSERT_TRUE(host.ReadBlock(0x07, 0, 48, 56));      // one more of each
  ASSERT_TRUE(bus.Notify(Attachment::MouseWired, 0x0401));

  const auto log = bus.FrameLog();
  ASSERT_EQ(log.size(), 7u);
  for (std::size_t i = 1; i < log.size(); ++i) {
    // With pacing on, consecutive frames must be at least 1 ms apart.
    EXPECT_GE(log[i].time - log[i - 1].time, milliseconds(1)) << "report " << i;
  }
  // A reply is readable one frame after its request at the earliest; the host got every one.
  EXPECT_EQ(log[1].direction, Direction::FromDevice);
  const auto memory = bus.ReadMemory(Product::Mouse, Block::KeyTable);
  // The block write landed intact in the mouse key table despite the pacing.
  EXPECT_TRUE(std::equal(table.begin(), table.end(), memory.begin()));
}

TEST(VirtualBusConcurrency, TwoHostsOnTwoAttachmentsDoNotMixTheirReplies) {
  VirtualBus bus;
  bus.PlugAll();
  // Each host writes a 40-byte pattern at offset 256 and reads it back, for 100 rounds. It stops
  // at the first mismatch or failure, and a reply delivered to the wrong host would show up as a
  // mismatch.
  auto run = [&](Attachment attachment, uint8_t seed, bool& ok) {
    Host host(bus, attachment);
    ok = host.ok();
    for (int round = 0; ok && round < 100; ++round) {
      const Bytes data = Pattern(40, static_cast<uint8_t>(seed + round));
      ok = host.WriteBlock(0x06, 256, data, 56) && host.ReadBlock(0x05, 256, 40, 24) == data;
    }
  };
  bool mouseOk = false, keyboardOk = false;
  // Seeds 1 and 101 give the rounds patterns seeded 1 to 100 and 101 to 200, so the two devices
  // never hold the same data.
  std::thread mouse(run, Attachment::MouseReceiver, 1, std::ref(mouseOk));
  std::thread keyboard(run, Attachment::KeyboardWired, 101, std::ref(keyboardOk));
  // Readers of the log and the memory run alongside.
  for (int i = 0; i < 50; ++i) {
    (void)bus.FrameLog();
    (void)bus.ReadMemory(Product::Mouse, Block::Config);
  }
  mouse.join();
  keyboard.join();
  EXPECT_TRUE(mouseOk);
  EXPECT_TRUE(keyboardOk);
}

}  // namespace
}  // namespace skarvel::sim::test

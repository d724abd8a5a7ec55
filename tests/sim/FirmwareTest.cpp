// The emulated firmware through real command frames: block transfers, refusals, factory memory,
// the receiver link, and injected faults.
#include <gtest/gtest.h>

#include <set>

#include "SimTestSupport.h"

namespace skarvel::sim::test {
namespace {

using std::chrono::milliseconds;

// A reply passes only when it is exactly 64 bytes and bytes 1 and 2 hold the low and high byte of
// the sum of bytes 3 to 63, the same rule BuildRequest applies to requests. The size test comes
// first, so the indexing never runs on a short reply. 61 bytes of at most 255 sum to at most
// 15555, which fits in the two bytes.
bool ChecksumOk(const Bytes& reply) {
  unsigned sum = 0;
  for (std::size_t i = 3; i < reply.size(); ++i) sum += reply[i];
  return reply.size() == 64 && reply[1] == (sum & 0xFF) && reply[2] == ((sum >> 8) & 0xFF);
}

// Every block of every product, to prove that a refused command changed nothing anywhere.
std::vector<Bytes> Snapshot(const VirtualBus& bus) {
  // Blocks are pushed in a fixed product-then-block order, so two snapshots can be compared
  // element by element with a single equality.
  std::vector<Bytes> all;
  for (Product p : kAllProducts) {
    for (std::size_t b = 0; b < kBlockCount; ++b) all.push_back(bus.ReadMemory(p, Block(b)));
  }
  return all;
}

// There is no bounds check: the caller must keep at + n within the vector's size.
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t n) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Each case writes in one chunk size and reads back in another, so chunk boundaries never line up.
// For "mouse profile 2", the write goes as 56 bytes at 256 and then 15 at 312, and the read as 24,
// 24 and 23 bytes at 256, 280 and 304. "keyboard colour page 7 end" starts at 3984 and ends
// exactly at 4096, the last byte of the colour pages.
TEST(FirmwareBlocks, ChunkedWritesLandAtTheirOffsetsAndReadBack) {
  struct Case {
    const char* name;
    Attachment attachment;
    uint8_t writeCode;
    uint8_t readCode;  // 0: a write-only block
    Block block;
    uint16_t base;
    std::size_t size;
    std::size_t writeChunk;
    std::size_t readChunk;
  };
  const Case cases[] = {
      {"mouse profile 2", Attachment::MouseWired, 0x06, 0x05, Block::Config, 256, 71, 56, 24},
      {"mouse key table", Attachment::MouseReceiver, 0x09, 0x07, Block::KeyTable, 0, 48, 24, 56},
      {"keyboard key table", Attachment::KeyboardWired, 0x09, 0x07, Block::KeyTable, 0, 432, 56,
       56},
      {"keyboard profile 1", Attachment::KeyboardWired, 0x06, 0x05, Block::Config, 25, 26, 56, 24},
      {"keyboard colour page 2", Attachment::KeyboardReceiver, 0x0B, 0x0A, Block::KeyColors, 1024,
       432, 24, 56},
      {"keyboard colour page 7 end", Attachment::KeyboardWired, 0x0B, 0x0A, Block::KeyColors,
       7 * 512 + 400, 112, 56, 56},
      {"mouse pad profile 1", Attachment::MousePad, 0x06, 0x05, Block::Config, 64, 21, 56, 56},
      {"headset profile 0", Attachment::Headset, 0x06, 0x05, Block::Config, 0, 21, 56, 24},
      {"mouse macro area", Attachment::MouseWired, 0x15, 0, Block::MacroArea, 0, 1024, 56, 0},
      {"keyboard macro area", Attachment::KeyboardReceiver, 0x15, 0, Block::MacroArea, 0, 4096, 24,
       0},
      {"mouse recoil area", Attachment::MouseReceiver, 0x17, 0, Block::RecoilArea, 0, 4096, 56, 0},
      {"keyboard light frame", Attachment::KeyboardWired, 0x12, 0, Block::LightFrame, 0, 432, 56,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bus for every case, so one case's writes cannot show up in the next case's
    // before/after comparison.
    VirtualBus bus;
    bus.PlugAll();
    Host host(bus, c.attachment);
    const Product product = ProductOf(c.attachment);
    const Bytes before = bus.ReadMemory(product, c.block);
    // Guards the Slice calls below, which do not check bounds themselves.
    ASSERT_GE(before.size(), c.base + c.size);

    // The seed is truncated to a byte, so cases get different patterns. For example, 256 + 71 =
    // 327 gives seed 71.
    const Bytes data = Pattern(c.size, static_cast<uint8_t>(c.base + c.size));
    ASSERT_TRUE(host.WriteBlock(c.writeCode, c.base, data, c.writeChunk));
    const Bytes after = bus.ReadMemory(product, c.block);
    EXPECT_EQ(Slice(after, c.base, c.size), data);
    // Bytes before the base and after the written range must be untouched, which proves that no
    // chunk spilled past its offset. A base of 0 makes the first comparison two empty slices.
    EXPECT_EQ(Slice(after, 0, c.base), Slice(before, 0, c.base));
    EXPECT_EQ(Slice(after, c.base + c.size, after.size() - c.base - c.size),
              Slice(before, c.base + c.size, before.size() - c.base - c.size));
    if (c.readCode != 0) {
      EXPECT_EQ(host.ReadBlock(c.readCode, c.base, c.size, c.readChunk), data);
    }
  }
}

// This reads 20 bytes at offset 0x0183 (387). The reply must carry back report ID 4, the code, the
// length and the little-endian offset in bytes 4 to 6, then status 0 and the memory contents from
// byte 8.
TEST(FirmwareBlocks, RepliesEchoTheRequestAndCarryAValidChecksum) {
  VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  Host host(bus, Attachment::MouseWired);
  const auto reply = host.Transact(BuildRequest(0x05, 0x0183, {}, 20));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[0], 4);
  EXPECT_EQ(Code(*reply), 0x05);
  EXPECT_EQ((*reply)[4], 20);
  EXPECT_EQ((*reply)[5], 0x83);
  EXPECT_EQ((*reply)[6], 0x01);
  EXPECT_EQ(Status(*reply), 0);
  EXPECT_EQ(Data(*reply, 20), Slice(bus.ReadMemory(Product::Mouse, Block::Config), 0x183, 20));
  EXPECT_TRUE(ChecksumOk(*reply));
}

// keySlots times three bytes gives the used part of the key table: 16 × 3 = 48 on the mouse and
// 144 × 3 = 432 on the keyboard. Each macro unit is 128 bytes, so 8 units make the mouse's
// 1024-byte macro area and 32 make the keyboard's 4096.
TEST(FirmwareBlocks, DeviceInformationDescribesEachProduct) {
  struct Case {
    Attachment attachment;
    uint8_t keySlots;
    uint8_t macroUnits;
    uint16_t sensor;
    uint8_t step;
    uint16_t steps;
    uint16_t lowest;
  };
  const Case cases[] = {
      {Attachment::MouseReceiver, 16, 8, 0x3325, 100, 55, 200},
      {Attachment::KeyboardWired, 144, 32, 0, 0, 0, 0},
      {Attachment::MousePad, 0, 0, 0, 0, 0, 0},
      {Attachment::Headset, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(InfoOf(c.attachment).name);
    VirtualBus bus;
    bus.Plug(c.attachment);
    Host host(bus, c.attachment);
    // As the host reads it through a receiver: 24 bytes, then 10 at offset 24.
    const auto info = host.ReadBlock(0x03, 0, 34, 24);
    ASSERT_TRUE(info);
    const Bytes& i = *info;
    EXPECT_EQ(i[5], c.keySlots);
    EXPECT_EQ(i[6], c.macroUnits);
    // << binds tighter than |, so this reads bytes 9 and 10 as a little-endian 16-bit value; the
    // same holds for the two checks below.
    EXPECT_EQ(i[9] | i[10] << 8, c.sensor);
    EXPECT_EQ(i[11], c.step);
    EXPECT_EQ(i[12] | i[13] << 8, c.steps);
    EXPECT_EQ(i[14] | i[15] << 8, c.lowest);
    // The key table is one 512-byte page wherever the product has key slots.
    EXPECT_EQ(bus.ReadMemory(ProductOf(c.attachment), Block::KeyTable).size(),
              c.keySlots != 0 ? 512u : 0u);
    EXPECT_EQ(bus.ReadMemory(ProductOf(c.attachment), Block::MacroArea).size(),
              c.macroUnits * 128u);
  }
}

// The status block is six bytes. Reading 2 bytes at offset 4 ends exactly at its end, but offset 5
// would need a seventh byte. The firmware refuses that, and ReadBlock turns the non-zero status
// into nullopt.
TEST(FirmwareBlocks, StatusIsReadAtTheRequestedOffset) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardReceiver);
  bus.SetStatus(Product::Keyboard, {42, 2, 0, 1, 9, 3});
  Host host(bus, Attachment::KeyboardReceiver);
  EXPECT_EQ(host.ReadBlock(0x1A, 0, 6, 56), (Bytes{42, 2, 0, 1, 9, 3}));
  EXPECT_EQ(host.ReadBlock(0x1A, 4, 2, 56), (Bytes{9, 3}));
  EXPECT_EQ(host.ReadBlock(0x1A, 5, 2, 56), std::nullopt);
}

// 0x01 is sent twice and counts as beginConfig, 0x02 as endConfig, and 0x1C as restoreLight.
// inConfig is expected to be false after two begins and one end, so it is not a nesting depth.
TEST(FirmwareBlocks, ControlCommandsAreCountedAndQueryLinkAnswersUp) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardWired);
  Host host(bus, Attachment::KeyboardWired);
  for (uint8_t code : {0x01, 0x01, 0x1C, 0x02}) {
    const auto reply = host.Transact(BuildRequest(code));
    ASSERT_TRUE(reply);
    EXPECT_EQ(Status(*reply), 0) << int{code};
  }
  const FirmwareCounters counters = bus.Counters(Product::Keyboard);
  EXPECT_EQ(counters.beginConfig, 2u);
  EXPECT_EQ(counters.endConfig, 1u);
  EXPECT_EQ(counters.restoreLight, 1u);
  EXPECT_FALSE(counters.inConfig);

  const auto link = host.Transact(BuildRequest(0xAA));
  ASSERT_TRUE(link);
  EXPECT_EQ(Code(*link), 0xAA);
  // In a QueryLink reply, byte 8 set to 0xFF means the link is up.
  EXPECT_EQ((*link)[8], 0xFF);
}

// Every case leaves the block limits by the smallest margin. 1020 + 8 = 1028 and 1023 + 2 = 1025
// pass the 1024-byte configuration memory. 504 + 9 = 513 and offset 512 both leave the single
// 512-byte key table page. 4090 + 7 = 4097 passes page 7's end at 4096. 4 + 3 = 7 exceeds the six
// status bytes, 24 + 11 = 35 exceeds the 34 information bytes, and 1000 + 25 = 1025 exceeds the
// mouse macro area. The remaining cases send codes the product does not serve.
TEST(FirmwareBlocks, RefusedRequestsAnswer0xFFAndChangeNothing) {
  struct Case {
    const char* name;
    Attachment attachment;
    Request request;
  };
  Request badChecksum = BuildRequest(0x06, 0, {1, 2, 3});
  // Flipping one bit of the checksum, low byte here and high byte below, shows that both bytes are
  // checked.
  badChecksum[1] ^= 0x01;
  Request badHighChecksum = BuildRequest(0x06, 0, {1, 2, 3});
  badHighChecksum[2] ^= 0x01;
  const Case cases[] = {
      {"bad checksum", Attachment::MouseWired, badChecksum},
      {"bad checksum high byte", Attachment::KeyboardWired, badHighChecksum},
      {"more than 56 data bytes", Attachment::MouseWired, BuildRequest(0x05, 0, {}, 57)},
      {"read past the configuration memory", Attachment::KeyboardWired,
       BuildRequest(0x05, 1020, {}, 8)},
      {"write past the configuration memory", Attachment::MousePad,
       BuildRequest(0x06, 1023, {1, 2})},
      {"write past the mouse key table page", Attachment::MouseWired,
       BuildRequest(0x09, 504, Bytes(9, 1))},
      {"key table page 1", Attachment::KeyboardWired, BuildRequest(0x09, 512, {1, 2, 3})},
      {"colour write past page 7", Attachment::KeyboardWired,
       BuildRequest(0x0B, 4090, Bytes(7, 1))},
      {"status past its six bytes", Attachment::MouseReceiver, BuildRequest(0x1A, 4, {}, 3)},
      {"device information past 34 bytes", Attachment::MouseWired, BuildRequest(0x03, 24, {}, 11)},
      {"macro area past its end", Attachment::MouseWired, BuildRequest(0x15, 1000, Bytes(25, 1))},
      {"unknown code", Attachment::KeyboardWired, BuildRequest(0x04)},
      {"unknown code 0x08", Attachment::MouseWired, BuildRequest(0x08, 0, {1})},
      {"recoil area on the keyboard", Attachment::KeyboardWired, BuildRequest(0x17, 0, {1})},
      {"colour pages on the mouse", Attachment::MouseWired, BuildRequest(0x0A, 0, {}, 3)},
      {"light frame on the mouse pad", Attachment::MousePad, BuildRequest(0x12, 0, {1})},
      {"key light map on the mouse", Attachment::MouseReceiver, BuildRequest(0x1B, 0, {}, 4)},
      {"RestoreLight on the mouse", Attachment::MouseWired, BuildRequest(0x1C)},
      {"key table on the headset", Attachment::Headset, BuildRequest(0x07, 0, {}, 3)},
      {"macro area on the headset", Attachment::Headset, BuildRequest(0x15, 0, {1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualBus bus;
    bus.PlugAll();
    // The snapshot covers every product on the bus, not only the addressed one, so a refused
    // command that wrote elsewhere would still be caught.
    const auto before = Snapshot(bus);
    Host host(bus, c.attachment);
    const auto reply = host.Transact(c.request);
    ASSERT_TRUE(reply);
    // Even a refusal echoes the request's code, and its checksum is valid.
    EXPECT_EQ(Code(*reply), c.request[3]);
    EXPECT_EQ(Status(*reply), 0xFF);
    EXPECT_TRUE(ChecksumOk(*reply));
    EXPECT_EQ(Snapshot(bus), before);
    // This keeps the "RestoreLight on the mouse" case from passing by carrying out the command
    // while still reporting a refusal.
    EXPECT_EQ(bus.Counters(ProductOf(c.attachment)).restoreLight, 0u);
  }
}

// The first slot whose entry equals `a`, or -1.
int FindSlot(const Bytes& table, const SlotAssignment& a) {
  // Entries are three bytes: type, param1, param2. The condition stops before a partial trailing
  // entry, so a 48-byte table yields slots 0 to 15.
  for (std::size_t k = 0; k * 3 + 2 < table.size(); ++k) {
    if (table[k * 3] == a.type && table[k * 3 + 1] == a.param1 && table[k * 3 + 2] == a.param2) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

TEST(FirmwareFactory, MouseKeyTableHoldsEveryButtonOnceInAShuffledOrder) {
  // The mouse's factory assignments, logical button order.
  const SlotAssignment defaults[11] = {
      {0x10, 0x01, 0}, {0x10, 0x02, 0}, {0x10, 0x04, 0},    {0x10, 0x10, 0},
      {0x10, 0x08, 0}, {0x13, 1, 0},    {0x13, 2, 0},       {0x13, 3, 0},
      {0xA0, 0x1B, 0}, {0x16, 0x90, 1}, {0x14, 0x78, 0x02},
  };
  // The four-iterator std::equal also compares lengths, keeping this list and the library's
  // defaults in step.
  ASSERT_TRUE(std::equal(std::begin(defaults), std::end(defaults), MouseButtonDefaults().begin(),
                         MouseButtonDefaults().end()));
  VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  Host host(bus, Attachment::MouseWired);
  const auto table = host.ReadBlock(0x07, 0, 48, 56);
  ASSERT_TRUE(table);

  // Each button must sit in its own slot. At least one must sit somewhere other than its own
  // index, or a host that assumed identity order would pass unnoticed.
  std::set<int> used;
  bool shuffled = false;
  for (int button = 0; button < 11; ++button) {
    const int slot = FindSlot(*table, defaults[button]);
    ASSERT_GE(slot, 0) << "button " << button;
    EXPECT_TRUE(used.insert(slot).second) << "button " << button;
    shuffled |= slot != button;
  }
  EXPECT_TRUE(shuffled);
  // Slots that no button claimed must not repeat a factory assignment, since first-match discovery
  // could otherwise land on the wrong slot.
  for (int slot = 0; slot < 16; ++slot) {
    if (used.count(slot) != 0) continue;
    const SlotAssignment spare{(*table)[slot * 3], (*table)[slot * 3 + 1], (*table)[slot * 3 + 2]};
    EXPECT_EQ(std::find(std::begin(defaults), std::end(defaults), spare), std::end(defaults))
        << "spare slot " << slot;
  }
}

TEST(FirmwareFactory, KeyboardKeysAndLightsFollowTheirSlots) {
  const auto defaults = KeyboardKeyDefaults();
  ASSERT_EQ(defaults.size(), 126u);
  // Spot checks of the factory list: a usage key, a modifier, a special key, an empty row.
  EXPECT_EQ(defaults[0], (SlotAssignment{0x20, 0, 0x29}));
  EXPECT_EQ(defaults[64], (SlotAssignment{0x20, 0, 0x04}));
  EXPECT_EQ(defaults[84], (SlotAssignment{0x20, 0x02, 0}));
  EXPECT_EQ(defaults[125], (SlotAssignment{0x20, 0x80, 0}));
  EXPECT_EQ(defaults[17], (SlotAssignment{0xA0, 0x24, 0}));
  EXPECT_EQ(defaults[124], (SlotAssignment{0xD0, 0xA2, 5}));
  EXPECT_EQ(defaults[104], (SlotAssignment{0x20, 0, 0}));

  VirtualBus bus;
  bus.Plug(Attachment::KeyboardWired);
  Host host(bus, Attachment::KeyboardWired);
  const auto table = host.ReadBlock(0x07, 0, 432, 56);
  // The light map has one byte per slot, 144 in all, parallel to the 432-byte key table.
  const auto lights = host.ReadBlock(0x1B, 0, 144, 56);
  ASSERT_TRUE(table && lights);

  const SlotAssignment empty{0x20, 0, 0};
  int emptySlots = 0;
  for (std::size_t k = 0; k < 144; ++k) {
    // The comparison yields a bool, adding 1 for each slot that holds the empty assignment. The
    // firmware keeps exactly one such slot, even though several factory keys, such as key 104,
    // have that assignment.
    emptySlots +=
        SlotAssignment{(*table)[k * 3], (*table)[k * 3 + 1], (*table)[k * 3 + 2]} == empty;
  }
  EXPECT_EQ(emptySlots, 1);

  // Key discovery as the host does it: the first slot with the key's factory assignment.
  std::set<int> slots;
  std::set<uint8_t> positions;
  bool shuffled = false;
  // Every function-less key resolves through first-match discovery to this one slot, so these keys
  // are exempt from the distinct-slot rule below.
  const int sharedSlot = FindSlot(*table, empty);
  for (std::size_t key = 0; key < defaults.size(); ++key) {
    const int slot = FindSlot(*table, defaults[key]);
    ASSERT_GE(slot, 0) << "key " << key;
    shuffled |= slot != static_cast<int>(key);
    if (defaults[key] == empty) {
      EXPECT_EQ(slot, sharedSlot);
      EXPECT_EQ((*lights)[slot], 18) << "keys without a function share key 18's light";
      continue;
    }
    EXPECT_TRUE(slots.insert(slot).second) << "key " << key;
    // A key with a function lights the LED whose index equals the key's position in the factory
    // list.
    EXPECT_EQ((*lights)[slot], key);
    positions.insert((*lights)[slot]);
  }
  EXPECT_TRUE(shuffled);
  // The shared slot is marked used so that the spare-slot loop does not demand 0xFF for its light.
  slots.insert(sharedSlot);
  for (int slot = 0; slot < 144; ++slot) {
    if (slots.count(slot) == 0) {
      EXPECT_EQ((*lights)[slot], 0xFF) << "spare slot " << slot;
    }
  }
}

TEST(FirmwareReceiver, ADeviceOutOfReachIsAnsweredWith0xAAByItsReceiverOnly) {
  VirtualBus bus;
  bus.PlugAll();
  bus.SetDeviceReachable(Attachment::MouseReceiver, false);
  bus.SetDeviceReachable(Attachment::MouseWired, false);  // not a receiver: ignored
  const auto before = Snapshot(bus);
  Host receiver(bus, Attachment::MouseReceiver);
  Host wired(bus, Attachment::MouseWired);

  // The receiver's substitute reply is all zeros apart from report ID 4 and code 0xAA. It carries
  // no checksum and no echo of the request's code, and it is the same for every request.
  Bytes unreachable(64, 0);
  unreachable[0] = 4;
  unreachable[3] = 0xAA;
  for (const Request& r : {BuildRequest(0xAA), BuildRequest(0x1A, 0, {}, 6),
                           BuildRequest(0x06, 0, {7, 7, 7}), BuildRequest(0x01)}) {
    EXPECT_EQ(receiver.Transact(r), unreachable) << "code " << int{r[3]};
  }
  // The 0x06 write and the 0x01 begin must not reach the firmware while the device is out of
  // reach.
  EXPECT_EQ(Snapshot(bus), before);
  EXPECT_EQ(bus.Counters(Product::Mouse).beginConfig, 0u);

  const auto cable = wired.Transact(BuildRequest(0xAA));
  ASSERT_TRUE(cable);
  // The cable attachment still answers QueryLink normally, because reachability is ignored off the
  // receiver.
  EXPECT_EQ((*cable)[8], 0xFF);

  bus.SetDeviceReachable(Attachment::MouseReceiver, true);
  const auto back = receiver.Transact(BuildRequest(0xAA));
  ASSERT_TRUE(back);
  EXPECT_EQ(Code(*back), 0xAA);
  EXPECT_EQ((*back)[8], 0xFF);
}

TEST(FirmwareReceiver, CableAndReceiverReachTheSameMemory) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardReceiver);
  Host receiver(bus, Attachment::KeyboardReceiver);
  // On battery through the receiver.
  auto status = receiver.ReadBlock(0x1A, 0, 6, 24);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)[1], 2);
  EXPECT_EQ((*status)[3], 1);

  bus.Plug(Attachment::KeyboardWired);
  Host wired(bus, Attachment::KeyboardWired);
  const Bytes block = Pattern(26, 9);
  // A write through the cable is read back through the receiver, and a colour write through the
  // receiver is read back through the cable below, in different chunk sizes.
  ASSERT_TRUE(wired.WriteBlock(0x06, 0, block, 56));
  EXPECT_EQ(receiver.ReadBlock(0x05, 0, 26, 24), block);
  const Bytes colours = Pattern(60, 33);
  ASSERT_TRUE(receiver.WriteBlock(0x0B, 512, colours, 24));
  EXPECT_EQ(wired.ReadBlock(0x0A, 512, 60, 56), colours);

  // Charging while the cable is in, back on battery when it goes.
  status = receiver.ReadBlock(0x1A, 0, 6, 24);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)[1], 1);
  EXPECT_EQ((*status)[3], 0);
  bus.Unplug(Attachment::KeyboardWired);
  status = receiver.ReadBlock(0x1A, 0, 6, 24);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)[1], 2);
}

TEST(FirmwareFaults, AnInjectedStatusRefusesTheNthFrameOnly) {
  // Two distinct injected values show that the fault's status byte is passed through unchanged
  // rather than mapped to a fixed refusal.
  for (uint8_t injected : {0xFF, 0xFE}) {
    SCOPED_TRACE(int{injected});
    VirtualBus bus;
    bus.PlugAll();
    Host host(bus, Attachment::KeyboardWired);
    const Bytes before = bus.ReadMemory(Product::Keyboard, Block::Config);
    // The fault is counted on this attachment's frames only, starting from the first frame sent
    // after injection.
    bus.InjectFault(Attachment::KeyboardWired,
                    {.kind = Fault::Kind::Status, .frame = 3, .status = injected});
    // Frames on another attachment of the same keyboard do not count.
    Host other(bus, Attachment::KeyboardReceiver);
    ASSERT_TRUE(other.Transact(BuildRequest(0xAA)));

    const Bytes data = Pattern(168, 5);
    std::vector<uint8_t> statuses;
    // This produces three frames at offsets 100, 156 and 212, each carrying 56 bytes. The third
    // one gets the injected status.
    for (std::size_t p = 0; p < data.size(); p += 56) {
      const auto reply =
          host.Transact(BuildRequest(0x06, static_cast<uint16_t>(100 + p), Slice(data, p, 56)));
      ASSERT_TRUE(reply);
      EXPECT_EQ(Code(*reply), 0x06);
      statuses.push_back(Status(*reply));
    }
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0, 0, injected}));
    const Bytes after = bus.ReadMemory(Product::Keyboard, Block::Config);
    EXPECT_EQ(Slice(after, 100, 112), Slice(data, 0, 112));
    // The refused third frame must not have written bytes 212 to 267.
    EXPECT_EQ(Slice(after, 212, 56), Slice(before, 212, 56));
    // Spent: the next frame is served.
    EXPECT_TRUE(host.WriteBlock(0x06, 212, Slice(data, 112, 56), 56));
  }
}

TEST(FirmwareFaults, ALostReplyNeverComesButTheCommandWasCarriedOut) {
  VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  Host host(bus, Attachment::MouseWired);
  bus.InjectFault(Attachment::MouseWired, {.kind = Fault::Kind::LostReply});
  // The write is carried out even though its reply is dropped.
  ASSERT_TRUE(host.Send(BuildRequest(0x06, 10, {1, 2, 3})));
  EXPECT_EQ(ReadReport(host.handle(), 4, 0), std::nullopt);
  EXPECT_EQ(Slice(bus.ReadMemory(Product::Mouse, Block::Config), 10, 3), (Bytes{1, 2, 3}));
  // The next request gets its own reply and no stray one before it.
  const auto reply = host.Transact(BuildRequest(0x1A, 0, {}, 6));
  ASSERT_TRUE(reply);
  EXPECT_EQ(Code(*reply), 0x1A);
}

TEST(FirmwareFaults, ALateReplyArrivesAfterItsDelay) {
  VirtualBus bus;
  bus.Plug(Attachment::MouseReceiver);
  Host host(bus, Attachment::MouseReceiver);
  bus.InjectFault(Attachment::MouseReceiver,
                  {.kind = Fault::Kind::LateReply, .frame = 2, .delayMs = 30});
  ASSERT_TRUE(host.Transact(BuildRequest(0xAA)));
  // Clearing the log here drops the first exchange, so exactly the delayed request and its reply
  // remain.
  bus.ClearFrameLog();
  const auto reply = host.Transact(BuildRequest(0x1A, 0, {}, 6), hid::kInfinite);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Code(*reply), 0x1A);
  const auto log = bus.FrameLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].direction, Direction::ToDevice);
  EXPECT_EQ(log[1].direction, Direction::FromDevice);
  // The log times show the reply leaving at least the injected 30 ms after the request arrived.
  EXPECT_GE(log[1].time - log[0].time, milliseconds(30));
}

TEST(FirmwareFaults, PendingLateRepliesDoNotOutliveTheirDeviceOrTheBus) {
  VirtualBus bus;
  bus.Plug(Attachment::Headset);
  bus.Plug(Attachment::MousePad);
  Host headset(bus, Attachment::Headset);
  Host pad(bus, Attachment::MousePad);
  // 600000 ms is ten minutes, long enough that any wait for it would hang the test.
  bus.InjectFault(Attachment::Headset, {.kind = Fault::Kind::LateReply, .delayMs = 600000});
  bus.InjectFault(Attachment::MousePad, {.kind = Fault::Kind::LateReply, .delayMs = 600000});
  ASSERT_TRUE(headset.Send(BuildRequest(0xAA)));
  ASSERT_TRUE(pad.Send(BuildRequest(0xAA)));
  bus.Unplug(Attachment::Headset);
  // Unplugging the headset discards its pending late reply along with the device.
  EXPECT_EQ(ReadReport(headset.handle(), 4, 0), std::nullopt);
  // Destroying the bus with the mouse pad's reply still pending must not wait ten minutes.
}

TEST(FirmwareFaults, AHeldReplyComesJustBeforeTheNextOne) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardReceiver);
  Host host(bus, Attachment::KeyboardReceiver);
  bus.InjectFault(Attachment::KeyboardReceiver, {.kind = Fault::Kind::HeldReply});
  ASSERT_TRUE(host.Send(BuildRequest(0x1A, 0, {}, 6)));
  // The held reply is not delivered until another request arrives.
  EXPECT_EQ(ReadReport(host.handle(), 4, 0), std::nullopt);
  ASSERT_TRUE(host.Send(BuildRequest(0xAA)));
  // Both replies come together after the second request, in request order.
  const auto first = ReadReport(host.handle(), 4, 0);
  const auto second = ReadReport(host.handle(), 4, 0);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Code(*first), 0x1A);
  EXPECT_EQ(Code(*second), 0xAA);
}

TEST(FirmwareFaults, AReplyCanCarryAnotherCode) {
  VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  Host host(bus, Attachment::MouseWired);
  // Frame 2 is the status read below; frame 1 is the QueryLink.
  bus.InjectFault(Attachment::MouseWired,
                  {.kind = Fault::Kind::OtherCode, .frame = 2, .code = 0x05});
  ASSERT_TRUE(host.Transact(BuildRequest(0xAA)));
  const auto reply = host.Transact(BuildRequest(0x1A, 0, {}, 6));
  ASSERT_TRUE(reply);
  // Transact does not check the code, so the altered reply comes through. Only the code byte
  // changes: status, data and a recomputed checksum still belong to the status read.
  EXPECT_EQ(Code(*reply), 0x05);
  EXPECT_EQ(Status(*reply), 0);
  EXPECT_EQ(Data(*reply, 6), bus.ReadMemory(Product::Mouse, Block::Status));
  EXPECT_TRUE(ChecksumOk(*reply));
}

TEST(FirmwareFaults, ADevicePulledMidTransferTakesItsHandlesWithIt) {
  VirtualBus bus;
  bus.Plug(Attachment::KeyboardWired);
  Host host(bus, Attachment::KeyboardWired);
  // A second, read-only handle on another collection of the same attachment shows that pulling the
  // device fails all of its handles, not only the command one.
  auto consumer = OpenPath(bus, PathWith(bus, Attachment::KeyboardWired, "&col03"), true, false);
  bus.InjectFault(Attachment::KeyboardWired, {.kind = Fault::Kind::PullDevice, .frame = 2});
  const Bytes data = Pattern(112, 40);
  const auto first = host.Transact(BuildRequest(0x09, 0, Slice(data, 0, 56)));
  ASSERT_TRUE(first);
  EXPECT_EQ(Status(*first), 0);
  // The second chunk reaches the device as it goes.
  EXPECT_TRUE(host.Send(BuildRequest(0x09, 56, Slice(data, 56, 56))));
  uint8_t buffer[64];
  // Even with an infinite time-out, reads fail right away instead of blocking.
  EXPECT_EQ(host.handle().Read(buffer, sizeof buffer, hid::kInfinite), hid::kFailed);
  EXPECT_EQ(consumer->Read(buffer, sizeof buffer, hid::kInfinite), hid::kFailed);
  EXPECT_FALSE(bus.IsPlugged(Attachment::KeyboardWired));
  EXPECT_TRUE(bus.PathsOf(Attachment::KeyboardWired).empty());
  const Bytes table = bus.ReadMemory(Product::Keyboard, Block::KeyTable);
  EXPECT_EQ(Slice(table, 0, 56), Slice(data, 0, 56));
  // The second chunk was sent, but its memory was not written before the device left.
  EXPECT_NE(Slice(table, 56, 56), Slice(data, 56, 56));
}

}  // namespace
}  // namespace skarvel::sim::test

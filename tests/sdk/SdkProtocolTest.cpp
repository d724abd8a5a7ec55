// The lighting server's packet reader: its edge cases as rows, and the controller description's
// layout by protocol version.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/SdkProtocol.h"

namespace skarvel::sdk {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian: the low byte comes first, so U32(0x01020304) yields {0x04, 0x03, 0x02, 0x01}. The
// casts keep only the low eight bits of each shift.
Bytes U32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
// Two bytes, low byte first, so U16(0x0102) yields {0x02, 0x01}.
Bytes U16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
// Joins the parts in the order given, so a body can be spelled out field by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Exactly four magic bytes are copied, without any terminating nul. The three 32-bit fields
// follow, which makes 16 bytes in all.
Bytes Header(const char* magic, uint32_t controller, uint32_t id, uint32_t size) {
  Bytes out(magic, magic + 4);
  return Cat({out, U32(controller), U32(id), U32(size)});
}

// Every row starts from a fresh Header and checks only the verdict. Fifteen bytes are still
// incomplete, so the full 16-byte header is needed before anything is judged. The magic comparison
// is case-sensitive. kMaxRequestBody itself is accepted and one byte more is refused. A size near
// 4 GiB is refused at once rather than waited for.
TEST(SdkPacketHeader, IsCheckedBeforeItsBodyIsWaitedFor) {
  struct Row {
    const char* what;
    Bytes bytes;
    HeaderCheck expected;
  };
  // Dropping the last byte of this 16-byte header gives the fifteen-byte row.
  const Bytes whole = Header("ORGB", 0, 0, 0);
  const Row rows[] = {
      {"nothing yet", {}, HeaderCheck::kIncomplete},
      {"fifteen bytes", Bytes(whole.begin(), whole.end() - 1), HeaderCheck::kIncomplete},
      {"another magic", Header("ORGX", 0, 0, 0), HeaderCheck::kNotOurs},
      {"lower-case magic", Header("orgb", 0, 0, 0), HeaderCheck::kNotOurs},
      {"the largest request", Header("ORGB", 1, 1050, kMaxRequestBody), HeaderCheck::kOk},
      {"one byte more", Header("ORGB", 1, 1050, kMaxRequestBody + 1), HeaderCheck::kTooLarge},
      {"a size near 4 GiB", Header("ORGB", 0, 1050, 0xFFFFFFFFu), HeaderCheck::kTooLarge},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sdk::Header header;
    EXPECT_EQ(ReadHeader(row.bytes, header), row.expected);
  }
  sdk::Header header;
  ASSERT_EQ(ReadHeader(Header("ORGB", 7, 1051, 12), header), HeaderCheck::kOk);
  EXPECT_EQ(header.controller, 7u);
  EXPECT_EQ(header.packetId, 1051u);
  EXPECT_EQ(header.size, 12u);
  // The packet is the header followed by the body, so a 12-byte body gives kHeaderSize + 12 bytes.
  EXPECT_EQ(Packet(7, 1051, Bytes(12, 0)).size(), kHeaderSize + 12);
}

// Each body starts with a 32-bit size that counts the whole body, itself included. A well-formed
// LED update is 4 + 2 + 4 = 10: the size, a 16-bit colour count and one four-byte colour. A zone
// update adds a 32-bit field, making 14. A single-LED body must be exactly eight bytes, with
// neither fewer nor more accepted. A mode body is refused when its name length or later fields run
// past the bytes present.
TEST(SdkRequests, MalformedBodiesAreRefusedWithoutReadingPastThem) {
  // One colour takes four bytes on the wire.
  const Bytes red = {0xFF, 0, 0, 0};
  struct Row {
    const char* what;
    uint32_t packet;
    Bytes body;
    bool taken;
  };
  const Row rows[] = {
      {"LEDs: well formed", PacketId::kUpdateLeds, Cat({U32(10), U16(1), red}), true},
      {"LEDs: size larger than the body", PacketId::kUpdateLeds, Cat({U32(11), U16(1), red}),
       false},
      {"LEDs: size smaller than itself", PacketId::kUpdateLeds, Cat({U32(3), U16(1), red}), false},
      {"LEDs: more colours than bytes", PacketId::kUpdateLeds, Cat({U32(10), U16(2), red}), false},
      {"LEDs: 65535 colours announced", PacketId::kUpdateLeds, Cat({U32(10), U16(0xFFFF), red}),
       false},
      {"LEDs: empty body", PacketId::kUpdateLeds, {}, false},
      {"LEDs: no colours", PacketId::kUpdateLeds, Cat({U32(6), U16(0)}), true},
      {"zone LEDs: well formed", PacketId::kUpdateZoneLeds, Cat({U32(14), U32(0), U16(1), red}),
       true},
      {"zone LEDs: zone cut off", PacketId::kUpdateZoneLeds, Cat({U32(6), U16(0)}), false},
      {"single LED: well formed", PacketId::kUpdateSingleLed, Cat({U32(3), red}), true},
      {"single LED: one byte short", PacketId::kUpdateSingleLed, Cat({U32(3), {1, 2, 3}}), false},
      {"single LED: one byte over", PacketId::kUpdateSingleLed, Cat({U32(3), red, {0}}), false},
      {"mode: name longer than the body", PacketId::kUpdateMode,
       Cat({U32(14), U32(0), U16(200), {'A', 0}}), false},
      {"mode: fields cut off", PacketId::kUpdateMode, Cat({U32(20), U32(0), U16(2), {'A', 0},
                                                          U32(0), U32(0)}),
       false},
  };
  // Each row is sent to the reader for its packet id. The mode reader also needs the protocol
  // version and is given the newest.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    bool taken = false;
    if (row.packet == PacketId::kUpdateLeds) {
      LedUpdate u;
      taken = ReadUpdateLeds(row.body, u);
    } else if (row.packet == PacketId::kUpdateZoneLeds) {
      LedUpdate u;
      taken = ReadUpdateZoneLeds(row.body, u);
    } else if (row.packet == PacketId::kUpdateSingleLed) {
      SingleLed u;
      taken = ReadUpdateSingleLed(row.body, u);
    } else {
      ModeUpdate u;
      taken = ReadUpdateMode(row.body, kNewestProtocol, u);
    }
    EXPECT_EQ(taken, row.taken);
  }
}

// A string must end in a nul inside the body, or it is refused. Text after the first nul is
// ignored. The limit cuts the text, so a limit of 2 turns "abc" into "ab". A 32-bit read fails on
// three bytes.
TEST(SdkRequests, StringsStopAtTheirNulAndAtTheLimit) {
  std::string text;
  EXPECT_FALSE(ReadStringBody(Bytes{'a', 'b'}, 10, text));
  ASSERT_TRUE(ReadStringBody(Bytes{'a', 'b', 0, 'c', 0}, 10, text));
  EXPECT_EQ(text, "ab");
  ASSERT_TRUE(ReadStringBody(Bytes{'a', 'b', 'c', 0}, 2, text));
  EXPECT_EQ(text, "ab");
  EXPECT_FALSE(ReadUInt32Body(Bytes{1, 0, 0}));
  EXPECT_EQ(ReadUInt32Body(U32(5)), 5u);
}

// A mode record as each version writes it is read back whole by that version, and only by it.
TEST(SdkRequests, ModeRecordsFollowTheirVersion) {
  // The mode uses brightness and one mode-specific colour, so every optional part of the record is
  // filled.
  Mode mode;
  mode.name = "Static";
  mode.value = 6;
  mode.flags = ModeFlag::kHasBrightness | ModeFlag::kHasModeSpecificColour;
  mode.brightnessMax = 4;
  mode.brightness = 3;
  mode.coloursMin = mode.coloursMax = 1;
  mode.colourMode = ColourMode::kModeSpecific;
  mode.colours = {Colour{0x12, 0x34, 0x56}};
  for (uint32_t version = 0; version <= kNewestProtocol; ++version) {
    SCOPED_TRACE(version);
    Mode expected = mode;
    // Versions below 3 carry no brightness fields, so after a round trip those fields read back as
    // zero.
    if (version < 3) expected.brightnessMax = expected.brightness = 0;
    ModeUpdate read;
    ASSERT_TRUE(ReadUpdateMode(UpdateModeBody(4, mode, version), version, read));
    EXPECT_EQ(read.index, 4);
    EXPECT_EQ(read.mode, expected);
  }
  // Brightness fields where a version-2 reader expects none: the record does not add up.
  ModeUpdate read;
  // A version-2 record read as version 3 lacks the brightness fields the reader expects, so it
  // falls short and is refused.
  EXPECT_FALSE(ReadUpdateMode(UpdateModeBody(4, mode, 2), 3, read));
}

// The description's size field counts the whole block, which grows with each version by what
// that version adds.
TEST(SdkControllerData, GrowsByWhatEachVersionAdds) {
  // The zone is a 1 x 3 matrix with a hole (kNoMatrixLed) in the middle, and it maps the
  // controller's two LEDs.
  Controller c;
  c.type = DeviceType::kKeyboard;
  c.name = "Keyboard";
  c.vendor = "Vendor";
  Mode m;
  m.name = "Direct";
  c.modes = {m, m};
  Zone z;
  z.name = "Keys";
  z.type = ZoneType::kMatrix;
  z.ledCount = 2;
  z.matrixHeight = 1;
  z.matrixWidth = 3;
  z.matrix = {0, kNoMatrixLed, 1};
  c.zones = {z};
  c.ledNames = {"A", "B"};
  c.colours = {Colour{1, 2, 3}, Colour{4, 5, 6}};
  // What each version adds: 1 the vendor string; 3 brightness min, max and value per mode; 4 a
  // segment count per zone; 5 zone flags, the alternative names' count and controller flags.
  const std::size_t added[] = {0, 2 + 7, 0, 2 * 12, 2, 4 + 2 + 4};
  std::size_t previous = 0;
  for (uint32_t version = 0; version <= kNewestProtocol; ++version) {
    SCOPED_TRACE(version);
    const Bytes body = ControllerBody(c, version);
    ASSERT_GE(body.size(), 4u);
    // The leading 32-bit field must equal the size of the whole block, counting its own four
    // bytes.
    EXPECT_EQ(ReadUInt32Body(Bytes(body.begin(), body.begin() + 4)), body.size());
    if (version > 0) {
      EXPECT_EQ(body.size() - previous, added[version]);
    }
    previous = body.size();
  }
}

}  // namespace
}  // namespace skarvel::sdk

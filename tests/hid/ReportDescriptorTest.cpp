/*
 * Tests the HID report descriptor parser and the decoders that read reports through its output.
 * Golden descriptors loaded from hex files are parsed, compared field by field against expected
 * button and value capabilities, and then used to decode sample reports with ExtractUsages,
 * ExtractValue and ScaleValue. Small hand-written descriptors, mostly wrapped by ParseApplication,
 * each probe one parsing rule. Tables of malformed input must be rejected with a reason and no
 * collections, while odd but harmless input must still give a sane shape. Every truncation and
 * single-byte corruption of each golden descriptor is then held to ExpectConsistent, so any
 * descriptor the parser accepts has fields that fit their reports and decode.
 */
#include "hid/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "DescriptorHex.h"

namespace skarvel::hid {

// Field-by-field equality and printing, so that a failing comparison names the field.
auto Fields(const HidButtonCaps& c) {
  // The tuple order matches PrintTo. Equality below compares only what is listed here, so a member
  // left out of this tuple is ignored by every EXPECT_EQ on caps.
  return std::tuple(c.usagePage, c.reportId, c.isRange, c.usageMin, c.usageMax, c.isArray,
                    c.bitOffset, c.reportSize, c.reportCount, c.logicalMin, c.logicalMax);
}
auto Fields(const HidValueCaps& c) {
  return std::tuple(c.usagePage, c.reportId, c.isRange, c.usageMin, c.usageMax, c.bitOffset,
                    c.reportSize, c.reportCount, c.logicalMin, c.logicalMax, c.physicalMin,
                    c.physicalMax, c.hasNull);
}
// These operators are declared in skarvel::hid, next to the caps types, so argument-dependent
// lookup finds them when gtest compares vectors of caps. PrintTo relies on the same lookup.
bool operator==(const HidButtonCaps& a, const HidButtonCaps& b) {
  return Fields(a) == Fields(b);
}
bool operator==(const HidValueCaps& a, const HidValueCaps& b) {
  return Fields(a) == Fields(b);
}

// int{} prints the uint8_t report ID as a number rather than a character. std::hex stays set on
// the stream, so each hex run is followed by std::dec before decimal fields.
void PrintTo(const HidButtonCaps& c, std::ostream* os) {
  *os << "{page " << std::hex << c.usagePage << " id " << std::dec << int{c.reportId}
      << (c.isRange ? " range " : " usage ") << std::hex << c.usageMin << ".." << c.usageMax
      << std::dec << (c.isArray ? " array" : " bits") << " @" << c.bitOffset << " size "
      << c.reportSize << " x" << c.reportCount << " logical " << c.logicalMin << ".."
      << c.logicalMax << "}";
}
void PrintTo(const HidValueCaps& c, std::ostream* os) {
  *os << "{page " << std::hex << c.usagePage << " id " << std::dec << int{c.reportId}
      << (c.isRange ? " range " : " usage ") << std::hex << c.usageMin << ".." << c.usageMax
      << std::dec << " @" << c.bitOffset << " size " << c.reportSize << " x" << c.reportCount
      << " logical " << c.logicalMin << ".." << c.logicalMax << " physical " << c.physicalMin
      << ".." << c.physicalMax << (c.hasNull ? " null" : "") << "}";
}

namespace {

using test::GoldenDescriptor;
using test::HexBytes;

// The integer forms of ReportType index the per-type arrays buttonCaps, valueCaps and reportLength
// of a collection.
constexpr int kIn = static_cast<int>(ReportType::Input);
constexpr int kOut = static_cast<int>(ReportType::Output);
constexpr int kFeature = static_cast<int>(ReportType::Feature);

// Every test feeds the parser through this wrapper, so the pointer and length always describe the
// same vector.
ParsedReportDescriptor Parse(const std::vector<uint8_t>& bytes) {
  return ParseReportDescriptor(bytes.data(), bytes.size());
}

ParsedReportDescriptor ParseHex(const std::string& hex) {
  return Parse(HexBytes(hex));
}

// Collects into a fresh vector. A failed extraction is recorded with EXPECT, not ASSERT, so the
// test goes on and compares whatever was collected.
std::vector<uint16_t> Usages(const HidButtonCaps& caps, const std::vector<uint8_t>& report) {
  std::vector<uint16_t> usages;
  EXPECT_TRUE(ExtractUsages(caps, report.data(), report.size(), usages));
  return usages;
}

// The raw and scaled value of `usage`; fails the test when either cannot be decoded.
std::pair<uint32_t, int32_t> Value(const HidValueCaps& caps, uint16_t usage,
                                   const std::vector<uint8_t>& report) {
  // Both start at zero. ScaleValue runs even after a failed extraction, using whatever raw holds,
  // so both failures can show up in one run.
  uint32_t raw = 0;
  int32_t scaled = 0;
  EXPECT_TRUE(ExtractValue(caps, usage, report.data(), report.size(), raw));
  EXPECT_TRUE(ScaleValue(caps, raw, scaled));
  return {raw, scaled};
}

using Bytes = std::vector<uint8_t>;

// --- golden descriptors ------------------------------------------------------------------------

// Expected capabilities, spelled compactly.
HidButtonCaps BitRange(uint16_t page, uint8_t id, uint16_t min, uint16_t max, uint32_t offset) {
  // Expects a bitmap with one 1-bit slot per usage, so the count follows from the range. For
  // example, 0xE0..0xE7 gives 8 slots. isArray is left unset.
  return {.usagePage = page,
          .reportId = id,
          .isRange = true,
          .usageMin = min,
          .usageMax = max,
          .bitOffset = offset,
          .reportSize = 1,
          .reportCount = static_cast<uint16_t>(max - min + 1),
          .logicalMin = 0,
          .logicalMax = 1};
}
// Expects an array field, where each slot holds a selector. Size and count are given separately
// because they do not follow from the usage range.
HidButtonCaps ArrayRange(uint16_t page, uint8_t id, uint16_t min, uint16_t max, uint32_t offset,
                         uint16_t size, uint16_t count, int32_t logicalMin, int32_t logicalMax) {
  return {.usagePage = page,
          .reportId = id,
          .isRange = true,
          .usageMin = min,
          .usageMax = max,
          .isArray = true,
          .bitOffset = offset,
          .reportSize = size,
          .reportCount = count,
          .logicalMin = logicalMin,
          .logicalMax = logicalMax};
}
// Expects one usage (usageMin equals usageMax) with isRange, the physical limits and hasNull left
// unset.
HidValueCaps SingleValue(uint16_t page, uint8_t id, uint16_t usage, uint32_t offset, uint16_t size,
                         uint16_t count, int32_t logicalMin, int32_t logicalMax) {
  return {.usagePage = page,
          .reportId = id,
          .usageMin = usage,
          .usageMax = usage,
          .bitOffset = offset,
          .reportSize = size,
          .reportCount = count,
          .logicalMin = logicalMin,
          .logicalMax = logicalMax};
}

using ButtonList = std::vector<HidButtonCaps>;
using ValueList = std::vector<HidValueCaps>;
using Lengths = std::array<uint16_t, kReportTypeCount>;

// Four top-level collections, each with its own report ID. Lengths and offsets below count the ID
// byte as byte 0, and bit offsets start after it.
TEST(ReportDescriptorGolden, GamingInterfaceWithFourCollections) {
  const ParsedReportDescriptor parsed = Parse(GoldenDescriptor("gaming_interface1.hex"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(parsed.usesReportIds);
  ASSERT_EQ(parsed.collections.size(), 4u);
  const HidCollection& keyboard = parsed.collections[0];
  const HidCollection& system = parsed.collections[1];
  const HidCollection& consumer = parsed.collections[2];
  const HidCollection& vendor = parsed.collections[3];

  struct Top {
    uint16_t page, usage;
    uint8_t id;
    Lengths lengths;
  };
  // Keyboard input is worked out as 1 ID byte, plus 1 modifier byte at bit 0, plus 15 bytes of
  // bitmap at bit 8 (usages 0x04..0x7B are 120 bits). That is 17. The output length is the ID byte
  // plus 5 LED bits rounded up to a byte, which is 2. The vendor length is the ID byte plus 63
  // data bytes, which is 64.
  const Top tops[] = {{0x01, 0x06, 1, {17, 2, 0}},
                      {0x01, 0x80, 2, {2, 0, 0}},
                      {0x0C, 0x01, 3, {3, 0, 0}},
                      {0xFF1C, 0x92, 4, {64, 64, 0}}};
  for (std::size_t i = 0; i < 4; ++i) {
    // Collections are named 1-based in failure messages.
    SCOPED_TRACE("collection " + std::to_string(i + 1));
    const HidCollection& c = parsed.collections[i];
    EXPECT_EQ(c.usagePage, tops[i].page);
    EXPECT_EQ(c.usage, tops[i].usage);
    EXPECT_EQ(c.reportIds, std::vector<uint8_t>{tops[i].id});
    EXPECT_EQ(c.reportLength, tops[i].lengths);
    // Each collection here is a single application collection with no nested ones, so it has one
    // link node.
    EXPECT_EQ(c.linkCollectionNodes, 1);
    EXPECT_TRUE(c.buttonCaps[kFeature].empty());
    EXPECT_TRUE(c.valueCaps[kFeature].empty());
  }

  EXPECT_EQ(keyboard.buttonCaps[kIn],
            (ButtonList{BitRange(0x07, 1, 0xE0, 0xE7, 0), BitRange(0x07, 1, 0x04, 0x7B, 8)}));
  EXPECT_EQ(keyboard.buttonCaps[kOut], ButtonList{BitRange(0x08, 1, 1, 5, 0)});
  EXPECT_TRUE(keyboard.valueCaps[kIn].empty());
  // 128 is the 8 modifier slots plus the 120 bitmap slots on page 0x07. A page with no input caps
  // yields 0.
  EXPECT_EQ(MaxUsageListLength(keyboard, ReportType::Input, 0x07), 128u);
  EXPECT_EQ(MaxUsageListLength(keyboard, ReportType::Output, 0x08), 5u);
  EXPECT_EQ(MaxUsageListLength(keyboard, ReportType::Input, 0x08), 0u);

  EXPECT_EQ(system.buttonCaps[kIn], ButtonList{BitRange(0x01, 2, 0x81, 0x83, 0)});

  // A single 16-bit slot whose value selects the usage directly from 0..0xFFFF.
  EXPECT_EQ(consumer.buttonCaps[kIn],
            ButtonList{ArrayRange(0x0C, 3, 0, 0xFFFF, 0, 16, 1, 0, 0xFFFF)});
  EXPECT_EQ(MaxUsageListLength(consumer, ReportType::Input, 0x0C), 1u);

  EXPECT_TRUE(vendor.buttonCaps[kIn].empty());
  // The vendor report is a single usage spread over 63 byte slots. The output report mirrors it
  // under usage 2.
  EXPECT_EQ(vendor.valueCaps[kIn], ValueList{SingleValue(0xFF1C, 4, 1, 0, 8, 63, 0, 255)});
  EXPECT_EQ(vendor.valueCaps[kOut], ValueList{SingleValue(0xFF1C, 4, 2, 0, 8, 63, 0, 255)});

  // Samples as the device sends them.
  Bytes keys(17, 0);
  // Byte 0 is the report ID. Bitmap bit n lives in byte 2 + n/8, at bit n%8, and stands for usage
  // 0x04 + n. For example, bit 26 is byte 5, mask 0x04, usage 0x1E.
  keys[0] = 1;
  // Modifier bit 1 maps to 0xE0 + 1.
  keys[1] = 0x02;   // Left Shift
  keys[2] = 0x01;   // bitmap bit 0: usage 0x04
  keys[5] = 0x04;   // bit 26: usage 0x1E
  keys[16] = 0x80;  // bit 119: usage 0x7B
  EXPECT_EQ(Usages(keyboard.buttonCaps[kIn][0], keys), std::vector<uint16_t>{0xE1});
  EXPECT_EQ(Usages(keyboard.buttonCaps[kIn][1], keys), (std::vector<uint16_t>{0x04, 0x1E, 0x7B}));
  // 0x06 sets bits 1 and 2, which map to 0x81 + 1 and 0x81 + 2.
  EXPECT_EQ(Usages(system.buttonCaps[kIn][0], Bytes{2, 0x06}), (std::vector<uint16_t>{0x82, 0x83}));

  const HidButtonCaps& selector = consumer.buttonCaps[kIn][0];
  // The slot is read little-endian. For example, bytes 0x23 0x02 give 0x0223.
  EXPECT_EQ(Usages(selector, Bytes{3, 0xE9, 0x00}), std::vector<uint16_t>{0xE9});   // Volume Up
  EXPECT_EQ(Usages(selector, Bytes{3, 0x23, 0x02}), std::vector<uint16_t>{0x223});  // AC Home
  EXPECT_EQ(Usages(selector, Bytes{3, 0xFF, 0xFF}), std::vector<uint16_t>{0xFFFF});
  // A selector of 0 yields no usage, even though the logical range starts at 0.
  EXPECT_TRUE(Usages(selector, Bytes{3, 0x00, 0x00}).empty());  // released
  std::vector<uint16_t> none;
  // Report ID 4 is not this field's ID 3, so extraction fails instead of returning an empty list.
  EXPECT_FALSE(ExtractUsages(selector, Bytes{4, 0xE9, 0}.data(), 3, none)) << "vendor report";

  // Only the first slot is read for usage 1. The 0x99 in the last byte shows that the last slot is
  // not what comes back.
  Bytes frame(64, 0);
  frame[0] = 4;
  frame[1] = 0x5A;
  frame[63] = 0x99;
  uint32_t raw = 0;
  EXPECT_TRUE(ExtractValue(vendor.valueCaps[kIn][0], 1, frame.data(), frame.size(), raw));
  EXPECT_EQ(raw, 0x5Au);
}

// Without report IDs, caps carry reportId 0 and the report still has a leading byte. The decoders
// take that byte as the ID position.
TEST(ReportDescriptorGolden, BootMouseWithoutReportIds) {
  const ParsedReportDescriptor parsed = Parse(GoldenDescriptor("boot_mouse.hex"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_FALSE(parsed.usesReportIds);
  ASSERT_EQ(parsed.collections.size(), 1u);
  const HidCollection& mouse = parsed.collections[0];
  EXPECT_EQ(mouse.usagePage, 0x01);
  EXPECT_EQ(mouse.usage, 0x02);
  EXPECT_TRUE(mouse.reportIds.empty());
  EXPECT_EQ(mouse.linkCollectionNodes, 2);            // application + physical
  EXPECT_EQ(mouse.reportLength, (Lengths{5, 0, 0}));  // 4 data bytes + the ID byte

  EXPECT_EQ(mouse.buttonCaps[kIn], ButtonList{BitRange(0x09, 0, 1, 3, 0)});
  // The three button bits are padded to one byte, so X, Y and Wheel start at bits 8, 16 and 24.
  EXPECT_EQ(mouse.valueCaps[kIn], (ValueList{SingleValue(0x01, 0, 0x30, 8, 8, 1, -127, 127),
                                             SingleValue(0x01, 0, 0x31, 16, 8, 1, -127, 127),
                                             SingleValue(0x01, 0, 0x38, 24, 8, 1, -127, 127)}));
  EXPECT_EQ(MaxUsageListLength(mouse, ReportType::Input, 0x09), 3u);

  // Byte 0 stands for the missing report ID.
  const Bytes report{0, 0x05, 0xFB, 0x0A, 0xFF};
  EXPECT_EQ(Usages(mouse.buttonCaps[kIn][0], report), (std::vector<uint16_t>{1, 3}));
  EXPECT_EQ(Value(mouse.valueCaps[kIn][0], 0x30, report), std::make_pair(0xFBu, -5));
  EXPECT_EQ(Value(mouse.valueCaps[kIn][1], 0x31, report), std::make_pair(0x0Au, 10));
  EXPECT_EQ(Value(mouse.valueCaps[kIn][2], 0x38, report), std::make_pair(0xFFu, -1));
  int32_t scaled = 0;
  // 0x80 sign-extends to -128, which lies outside -127..127, so scaling refuses it.
  EXPECT_FALSE(ScaleValue(mouse.valueCaps[kIn][0], 0x80, scaled)) << "-128 is below -127";
}

TEST(ReportDescriptorGolden, BootKeyboardWithPaddingAndKeyArray) {
  const ParsedReportDescriptor parsed = Parse(GoldenDescriptor("boot_keyboard.hex"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.collections.size(), 1u);
  const HidCollection& keyboard = parsed.collections[0];
  EXPECT_EQ(keyboard.usage, 0x06);
  // Input length 9 is the ID placeholder, the modifier byte, the reserved byte and 6 key slots.
  // Output length 2 is the placeholder plus the padded LED bits.
  EXPECT_EQ(keyboard.reportLength, (Lengths{9, 2, 0}));
  // The reserved byte is padding: the key array starts at bit 16.
  EXPECT_EQ(keyboard.buttonCaps[kIn], (ButtonList{BitRange(0x07, 0, 0xE0, 0xE7, 0),
                                                  ArrayRange(0x07, 0, 0, 0xFF, 16, 8, 6, 0, 255)}));
  EXPECT_EQ(keyboard.buttonCaps[kOut], ButtonList{BitRange(0x08, 0, 1, 5, 0)});
  EXPECT_TRUE(keyboard.valueCaps[kIn].empty());
  // 14 is the 8 modifier slots plus the 6 array slots.
  EXPECT_EQ(MaxUsageListLength(keyboard, ReportType::Input, 0x07), 14u);

  // 0x22 sets modifier bits 1 and 5, giving 0xE1 and 0xE5. Empty key slots (0) add nothing, so
  // only 0x04 and 0x05 come back.
  const Bytes report{0, 0x22, 0x00, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Usages(keyboard.buttonCaps[kIn][0], report), (std::vector<uint16_t>{0xE1, 0xE5}));
  EXPECT_EQ(Usages(keyboard.buttonCaps[kIn][1], report), (std::vector<uint16_t>{0x04, 0x05}));

  // One byte short: the modifier bits are there, the last key slot is not.
  const Bytes shortReport(report.begin(), report.end() - 1);
  // The array ends at bit 16 + 6×8 = 64 after the ID, which needs 9 bytes. Eight bytes still hold
  // the modifier byte. A field that does not fit completely is refused as a whole.
  std::vector<uint16_t> usages;
  EXPECT_TRUE(
      ExtractUsages(keyboard.buttonCaps[kIn][0], shortReport.data(), shortReport.size(), usages));
  EXPECT_FALSE(
      ExtractUsages(keyboard.buttonCaps[kIn][1], shortReport.data(), shortReport.size(), usages));
}

// --- field shapes ------------------------------------------------------------------------------

// An application collection of the generic desktop page around `body`.
ParsedReportDescriptor ParseApplication(const std::string& body) {
  // The body must not close the collection itself, because the End Collection is appended here.
  return ParseHex("05 01 09 02 a1 01 " + body + " c0");
}

TEST(ReportDescriptorFields, UsageListGivesOneValueCapsPerUsageAndTheLastTakesTheRest) {
  // Usage X, Usage Y, four 8-bit slots: X one slot, Y the other three.
  const auto parsed = ParseApplication("09 30 09 31 15 00 26 ff 00 75 08 95 04 81 02");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const auto& values = parsed.collections[0].valueCaps[kIn];
  ASSERT_EQ(values.size(), 2u);
  // X gets slot 0 at bit 0. Y, the last usage, takes the other three slots starting at bit 8. The
  // length is 1 ID byte plus 4 data bytes, which is 5.
  EXPECT_EQ(std::tuple(values[0].usageMin, values[0].bitOffset, values[0].reportCount),
            std::tuple(0x30, 0u, 1));
  EXPECT_EQ(std::tuple(values[1].usageMin, values[1].bitOffset, values[1].reportCount),
            std::tuple(0x31, 8u, 3));
  EXPECT_EQ(parsed.collections[0].reportLength[kIn], 5);
  const Bytes report{0, 0x11, 0x22, 0x33, 0x44};
  // Usage 0x31 reads its first slot, report byte 2.
  EXPECT_EQ(Value(values[1], 0x31, report).first, 0x22u);

  // More usages than slots: the surplus usages make no caps.
  const auto surplus = ParseApplication("09 30 09 31 09 38 15 00 25 7f 75 08 95 02 81 02");
  ASSERT_TRUE(surplus.ok) << surplus.error;
  // Three usages over two slots: the third usage has no slot left and produces no caps.
  EXPECT_EQ(surplus.collections[0].valueCaps[kIn].size(), 2u);
}

TEST(ReportDescriptorFields, UsageRangeValueHasOneSlotPerUsage) {
  // Usage Minimum 1, Maximum 10 over four 16-bit slots: the range keeps the usages with a slot.
  const auto parsed = ParseApplication("05 09 19 01 29 0a 16 00 80 26 ff 7f 75 10 95 04 81 02");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const auto& values = parsed.collections[0].valueCaps[kIn];
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(values[0].isRange);
  // The range 1..10 is cut to 1..4 because only four slots exist.
  EXPECT_EQ(std::tuple(values[0].usageMin, values[0].usageMax, values[0].reportCount),
            std::tuple(1, 4, 4));
  EXPECT_EQ(std::tuple(values[0].logicalMin, values[0].logicalMax), std::tuple(-32768, 32767));
  const Bytes report{0, 0x01, 0x00, 0x02, 0x00, 0x18, 0xFC, 0x04, 0x00};
  // Usage n reads slot n−1. Usage 3 is at bit 32, which is bytes 5 and 6 (0x18, 0xFC), giving
  // 0xFC18. As a signed 16-bit value that is -1000.
  EXPECT_EQ(Value(values[0], 3, report), std::make_pair(0xFC18u, -1000));
  EXPECT_EQ(Value(values[0], 4, report), std::make_pair(4u, 4));
  uint32_t raw = 0;
  // Usage 5 was cut from the range, so it has no slot.
  EXPECT_FALSE(ExtractValue(values[0], 5, report.data(), report.size(), raw));
}

TEST(ReportDescriptorFields, ValuesAcrossByteBoundariesAreSignExtended) {
  // X and Y as two 12-bit fields in three bytes.
  const auto parsed = ParseApplication("09 30 09 31 16 00 f8 26 ff 07 75 0c 95 02 81 06");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const auto& values = parsed.collections[0].valueCaps[kIn];
  ASSERT_EQ(values.size(), 2u);
  // The three data bytes read little-endian are 0x7FF801. The low 12 bits are 0x801, which is
  // 0x801 − 0x1000 = -2047 as a signed value. The high 12 bits are 0x7FF = 2047.
  const Bytes report{0, 0x01, 0xF8, 0x7F};
  EXPECT_EQ(Value(values[0], 0x30, report), std::make_pair(0x801u, -2047));
  EXPECT_EQ(Value(values[1], 0x31, report), std::make_pair(0x7FFu, 2047));
}

TEST(ReportDescriptorFields, ArrayWithUsageListSelectsByPosition) {
  // Consumer array of three single usages, logical 1..3, two slots.
  const auto parsed =
      ParseHex("05 0c 09 01 a1 01 85 05 09 b5 09 b6 09 cd 15 01 25 03 75 08 95 02 81 00 c0");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const HidCollection& c = parsed.collections[0];
  const auto& buttons = c.buttonCaps[kIn];
  // A usage list on an array field yields one caps per usage. All of them share offset 0 and the
  // two slots.
  ASSERT_EQ(buttons.size(), 3u);
  const uint16_t expected[] = {0xB5, 0xB6, 0xCD};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(buttons[i].isArray);
    EXPECT_FALSE(buttons[i].isRange);
    EXPECT_EQ(std::tuple(buttons[i].usageMin, buttons[i].usageMax),
              std::tuple(expected[i], expected[i]));
    EXPECT_EQ(std::tuple(buttons[i].bitOffset, buttons[i].reportCount), std::tuple(0u, 2));
  }
  // Three caps, one field of two slots.
  EXPECT_EQ(MaxUsageListLength(c, ReportType::Input, 0x0C), 2u);

  std::vector<uint16_t> on;
  const Bytes report{5, 0x02, 0x03};
  // ExtractUsages appends to `on` rather than clearing it, so the results of all three caps build
  // up. Slot values 2 and 3 pick the second and third listed usages.
  for (const auto& caps : buttons) ASSERT_TRUE(ExtractUsages(caps, report.data(), 3, on));
  EXPECT_EQ(on, (std::vector<uint16_t>{0xB6, 0xCD}));
  on.clear();
  // Each caps returns true but adds nothing, because no slot falls in 1..3.
  const Bytes idle{5, 0x00, 0x04};  // 0 and 4 lie outside 1..3
  for (const auto& caps : buttons) ASSERT_TRUE(ExtractUsages(caps, idle.data(), 3, on));
  EXPECT_TRUE(on.empty());
}

TEST(ReportDescriptorFields, ExtendedUsagesCarryTheirPage) {
  // Four-byte usages override the Usage Page, for the collection and for the field.
  const auto parsed = ParseHex(
      "05 01 0b 01 00 0c 00 a1 01 0b e9 00 0c 00 0b ea 00 0c 00 15 00 25 01 75 01 95 02 81 02 "
      "c0");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const HidCollection& c = parsed.collections[0];
  // The page 0x01 set earlier is overridden, so page 0x01 below counts no usages.
  EXPECT_EQ(std::tuple(c.usagePage, c.usage), std::tuple(0x0C, 0x01));
  ASSERT_EQ(c.buttonCaps[kIn].size(), 2u);
  EXPECT_EQ(c.buttonCaps[kIn][0].usagePage, 0x0C);
  EXPECT_EQ(c.buttonCaps[kIn][1].usageMin, 0xEA);
  // Each usage owns one 1-bit slot, so the second starts at bit 1.
  EXPECT_EQ(c.buttonCaps[kIn][1].bitOffset, 1u);
  EXPECT_EQ(MaxUsageListLength(c, ReportType::Input, 0x0C), 2u);
  EXPECT_EQ(MaxUsageListLength(c, ReportType::Input, 0x01), 0u);
}

TEST(ReportDescriptorFields, ShortUsagesTakeThePageInForceAtTheMainItem) {
  // Usage before Usage Page: the page at the Input item applies.
  const auto parsed = ParseApplication("09 01 05 09 15 00 25 01 75 01 95 01 81 02 95 07 81 03");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // Only the data field makes caps. The 7-bit constant padding after it makes none.
  ASSERT_EQ(parsed.collections[0].buttonCaps[kIn].size(), 1u);
  EXPECT_EQ(parsed.collections[0].buttonCaps[kIn][0].usagePage, 0x09);
}

TEST(ReportDescriptorFields, PushAndPopRestoreGlobals) {
  const auto parsed =
      ParseApplication("15 00 26 ff 00 75 08 95 01 a4 75 10 95 02 09 30 81 02 b4 09 31 81 02");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const auto& values = parsed.collections[0].valueCaps[kIn];
  ASSERT_EQ(values.size(), 2u);
  // After the push, size 16 and count 2 apply. After the pop, size 8 and count 1 return, and the
  // second field starts at 16×2 = 32.
  EXPECT_EQ(std::tuple(values[0].reportSize, values[0].reportCount), std::tuple(16, 2));
  EXPECT_EQ(std::tuple(values[1].bitOffset, values[1].reportSize, values[1].reportCount),
            std::tuple(32u, 8, 1));
}

TEST(ReportDescriptorFields, DelimiterSetKeepsItsFirstUsage) {
  // Open set: Usage X, Usage Y (alias); close; then Wheel.
  const auto parsed =
      ParseApplication("a9 01 09 30 09 31 a9 00 09 38 15 81 25 7f 75 08 95 02 81 06");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const auto& values = parsed.collections[0].valueCaps[kIn];
  ASSERT_EQ(values.size(), 2u);
  // The alias in the set (0x31) makes no caps, so the two slots go to X and Wheel.
  EXPECT_EQ(values[0].usageMin, 0x30);
  EXPECT_EQ(values[1].usageMin, 0x38);
}

TEST(ReportDescriptorFields, PhysicalLimitsNullStateAndOneByteLogicalMaximum) {
  // Logical 0..0xff written as one byte (reads -1 when sign-extended), physical 0..1000,
  // Null State.
  const auto parsed = ParseApplication("09 32 15 00 25 ff 35 00 46 e8 03 75 08 95 01 81 42");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const auto& values = parsed.collections[0].valueCaps[kIn];
  ASSERT_EQ(values.size(), 1u);
  // The one-byte maximum would read -1 if sign-extended. Because the minimum is not negative, it
  // is read as 255.
  EXPECT_EQ(std::tuple(values[0].logicalMin, values[0].logicalMax), std::tuple(0, 255));
  EXPECT_EQ(std::tuple(values[0].physicalMin, values[0].physicalMax), std::tuple(0, 1000));
  EXPECT_TRUE(values[0].hasNull);
  // Raw 0xFF is the logical maximum, so it scales to the physical maximum of 1000.
  EXPECT_EQ(Value(values[0], 0x32, Bytes{0, 0xFF}), std::make_pair(0xFFu, 1000));

  // With a negative minimum the sign-extended reading stands.
  const auto negative = ParseApplication("09 32 15 80 25 ff 75 08 95 01 81 02");
  ASSERT_TRUE(negative.ok) << negative.error;
  EXPECT_EQ(negative.collections[0].valueCaps[kIn][0].logicalMax, -1);
}

TEST(ReportDescriptorFields, ReportPositionsAreKeptPerTypeAndId) {
  // Input 1 (8 bits), input 2 (24 bits), output 1 (16 bits), then input 1 again (8 more bits).
  const auto parsed = ParseApplication(
      "15 00 26 ff 00 75 08 "
      "85 01 95 01 09 30 81 02 "
      "85 02 95 03 09 31 81 02 "
      "85 01 95 02 09 32 91 02 "
      "85 01 95 01 09 33 81 02");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const HidCollection& c = parsed.collections[0];
  // IDs are listed once each, in order of first use.
  EXPECT_EQ(c.reportIds, (std::vector<uint8_t>{1, 2}));
  // Bit positions are tracked per type and ID. The input length takes the longest input report: ID
  // 2 has 24 bits, so 3 bytes plus the ID byte give 4. The output length is 16 bits plus the ID
  // byte, which is 3.
  EXPECT_EQ(c.reportLength, (std::array<uint16_t, 3>{4, 3, 0}));
  ASSERT_EQ(c.valueCaps[kIn].size(), 3u);
  EXPECT_EQ(std::tuple(c.valueCaps[kIn][2].reportId, c.valueCaps[kIn][2].bitOffset),
            std::tuple(uint8_t{1}, 8u));
  EXPECT_EQ(std::tuple(c.valueCaps[kOut][0].reportId, c.valueCaps[kOut][0].bitOffset),
            std::tuple(uint8_t{1}, 0u));
  // A report of the other ID is not this field's report.
  uint32_t raw = 0;
  const Bytes report2{2, 1, 2, 3};
  EXPECT_FALSE(ExtractValue(c.valueCaps[kIn][0], 0x30, report2.data(), report2.size(), raw));
  EXPECT_TRUE(ExtractValue(c.valueCaps[kIn][1], 0x31, report2.data(), report2.size(), raw));
  // Caps 1 belongs to ID 2, usage 0x31, at offset 0. It reads the first data byte, 1.
  EXPECT_EQ(raw, 1u);
}

TEST(ReportDescriptorFields, EveryCollectionAtDepthZeroIsTopLevel) {
  // A physical collection at depth 0 with a nested logical one, then an application collection.
  const auto parsed = ParseHex("05 01 09 01 a1 00 a1 02 c0 c0 09 02 a1 01 c0");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.collections.size(), 2u);
  // The physical collection at depth 0 counts as top level. Its nested logical collection adds a
  // second link node.
  EXPECT_EQ(std::tuple(parsed.collections[0].usage, parsed.collections[0].linkCollectionNodes),
            std::tuple(0x01, 2));
  EXPECT_EQ(std::tuple(parsed.collections[1].usage, parsed.collections[1].linkCollectionNodes),
            std::tuple(0x02, 1));
  // A collection with no fields has zero length for every type.
  EXPECT_EQ(parsed.collections[1].reportLength, (std::array<uint16_t, 3>{0, 0, 0}));
}

// --- decoding ----------------------------------------------------------------------------------

TEST(ReportDescriptorDecoding, ScaleValue) {
  struct Case {
    const char* name;
    int32_t logicalMin, logicalMax, physicalMin, physicalMax;
    uint16_t size;
    uint32_t raw;
    bool ok;
    int32_t scaled;
  };
  // Scaling maps logical onto physical and truncates. For example, 128×1000/255 = 501.96, which
  // becomes 501, and 2048×360/4095 = 180.04, which becomes 180. 0xFC18 is -1000 as a 16-bit value
  // and maps to -10. In the small-range case, (2^32−1)×2/(2^32−1) − 1 = 1, with an intermediate
  // product that does not fit in 32 bits. An empty logical range or a reversed physical range is
  // refused.
  const Case cases[] = {
      {"bottom of range", 0, 255, 0, 1000, 8, 0, true, 0},
      {"top of range", 0, 255, 0, 1000, 8, 255, true, 1000},
      {"truncates toward zero", 0, 255, 0, 1000, 8, 128, true, 501},
      {"negative physical", -1000, 1000, -10, 10, 16, 0xFC18, true, -10},
      {"no physical extents: logical", -127, 127, 0, 0, 8, 0x81, true, -127},
      {"below logical minimum", -127, 127, 0, 0, 8, 0x80, false, 0},
      {"above logical maximum", 0, 100, 0, 0, 8, 101, false, 0},
      {"12-bit angle", 0, 4095, 0, 360, 12, 2048, true, 180},
      {"full 32-bit range", INT32_MIN, INT32_MAX, 0, 0, 32, 0x80000000u, true, INT32_MIN},
      {"32-bit into a small range", INT32_MIN, INT32_MAX, -1, 1, 32, 0x7FFFFFFFu, true, 1},
      {"empty logical range", 5, 5, 0, 10, 8, 5, false, 0},
      {"reversed physical range", 0, 10, 10, 0, 8, 5, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HidValueCaps caps{.usageMin = 1,
                      .usageMax = 1,
                      .reportSize = c.size,
                      .reportCount = 1,
                      .logicalMin = c.logicalMin,
                      .logicalMax = c.logicalMax,
                      .physicalMin = c.physicalMin,
                      .physicalMax = c.physicalMax};
    // Seeded with a nonzero value so that the expected 0 in "bottom of range" proves that
    // ScaleValue wrote its output.
    int32_t scaled = 12345;
    EXPECT_EQ(ScaleValue(caps, c.raw, scaled), c.ok);
    if (c.ok) {
      EXPECT_EQ(scaled, c.scaled);
    }
  }
}

// The value sits at bit 8 and is 16 bits wide, so after the ID byte it needs bytes 2 and 3, four
// bytes in all. The bits field needs byte 3 only, which is also the last byte.
TEST(ReportDescriptorDecoding, ExtractionRefusesReportsThatDoNotCarryTheField) {
  const HidValueCaps value{.usagePage = 1,
                           .reportId = 7,
                           .usageMin = 0x30,
                           .usageMax = 0x30,
                           .bitOffset = 8,
                           .reportSize = 16,
                           .reportCount = 1,
                           .logicalMin = 0,
                           .logicalMax = 65535};
  const HidButtonCaps bits{.usagePage = 9,
                           .reportId = 7,
                           .isRange = true,
                           .usageMin = 1,
                           .usageMax = 8,
                           .bitOffset = 16,
                           .reportSize = 1,
                           .reportCount = 8,
                           .logicalMin = 0,
                           .logicalMax = 1};
  struct Case {
    const char* name;
    Bytes report;
    bool ok;
  };
  const Case cases[] = {
      {"whole report", {7, 0, 0x34, 0x12}, true},
      {"longer report", {7, 0, 0x34, 0x12, 0}, true},
      {"one byte short", {7, 0, 0x34}, false},
      {"report ID only", {7}, false},
      {"empty", {}, false},
      {"other report ID", {8, 0, 0x34, 0x12}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t raw = 0;
    EXPECT_EQ(ExtractValue(value, 0x30, c.report.data(), c.report.size(), raw), c.ok);
    if (c.ok) {
      EXPECT_EQ(raw, 0x1234u);
    }
    std::vector<uint16_t> usages;
    EXPECT_EQ(ExtractUsages(bits, c.report.data(), c.report.size(), usages), c.ok);
    if (c.ok) {
      // 0x34 0x12 read little-endian give 0x1234. For the bits field, byte 3 is 0x12, whose set
      // bits 1 and 4 map to usages 2 and 5.
      EXPECT_EQ(usages, (std::vector<uint16_t>{2, 5}));  // 0x12: bits 1 and 4
    }
  }
  uint32_t raw = 0;
  const Bytes report{7, 0, 0x34, 0x12};
  EXPECT_FALSE(ExtractValue(value, 0x31, report.data(), report.size(), raw)) << "other usage";
  // A null report with a nonzero length is refused.
  EXPECT_FALSE(ExtractValue(value, 0x30, nullptr, 4, raw));
}

// --- malformed input ---------------------------------------------------------------------------

TEST(ReportDescriptorMalformed, RejectedWithAReason) {
  // Opens an application collection. Cases that build on it append their own End Collection, so
  // each fails only for its named reason.
  const std::string app = "05 01 09 02 a1 01 ";
  struct Case {
    const char* name;
    std::string hex;
  };
  std::string tooDeep, tooManyPushes, tooManyUsages;
  // 70 nested collections, each properly closed inside the application collection, so only the
  // depth is at fault. Then 33 Push items with no Pop, and 4097 usages before one main item.
  for (int i = 0; i < 70; ++i) tooDeep = "a1 00 " + tooDeep + "c0 ";
  for (int i = 0; i < 33; ++i) tooManyPushes += "a4 ";
  for (int i = 0; i < 4097; ++i) tooManyUsages += "09 30 ";
  const Case cases[] = {
      {"empty", ""},
      {"truncated short item", "05"},
      {"truncated four-byte item", "05 01 09 02 a1 01 27 ff ff"},
      {"truncated long item header", "fe 05"},
      {"truncated long item data", "fe 05 00 01 02"},
      {"no collection", "05 01 09 02 75 08 95 01 81 02"},
      {"End Collection without Collection", "c0"},
      {"collection never closed", app + "75 08 95 01 09 30 81 02"},
      {"Pop without Push", app + "b4 c0"},
      {"report ID 0", app + "85 00 c0"},
      {"report ID 256", app + "86 00 01 c0"},
      {"absurd Report Count", app + "75 08 97 ff ff ff ff 09 30 81 02 c0"},
      {"absurd Report Size", app + "77 00 00 01 00 95 01 09 30 81 02 c0"},
      {"report longer than 64 Ki bits", app + "75 ff 95 ff 09 30 81 02 81 02 c0"},
      {"fields without report ID among reports with IDs",
       app + "75 08 95 01 09 30 81 02 85 01 09 31 81 02 c0"},
      {"nested delimiter", app + "a9 01 a9 01 c0"},
      {"delimiter closed without open", app + "a9 00 c0"},
      {"delimiter left open", app + "a9 01 09 30 c0"},
      {"collections nested too deep", app + tooDeep + "c0"},
      {"Push without end", app + tooManyPushes + "c0"},
      {"usage list without end", app + tooManyUsages + "75 08 95 01 81 02 c0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedReportDescriptor parsed = ParseHex(c.hex);
    EXPECT_FALSE(parsed.ok);
    EXPECT_FALSE(parsed.error.empty());
    // A rejected descriptor returns no partial collections.
    EXPECT_TRUE(parsed.collections.empty());
  }
  // A null pointer with a nonzero length is refused.
  EXPECT_FALSE(ParseReportDescriptor(nullptr, 10).ok);
}

TEST(ReportDescriptorMalformed, OddButHarmlessItemsGiveASaneResult) {
  struct Case {
    const char* name;
    std::string body;
    uint16_t inputLength;
    std::size_t buttons, values;
  };
  const Case cases[] = {
      {"zero Report Size", "75 00 95 05 09 30 81 02", 0, 0, 0},
      {"zero Report Count", "75 08 95 00 09 30 81 02", 0, 0, 0},
      {"reserved item type skipped", "0c 75 08 95 01 09 30 15 00 25 7f 81 02", 2, 0, 1},
      {"long item skipped", "fe 02 10 aa bb 75 08 95 01 09 30 15 00 25 7f 81 02", 2, 0, 1},
      {"backwards usage range dropped", "19 05 29 01 15 00 25 01 75 01 95 08 81 02", 2, 0, 0},
      {"Usage Minimum without Maximum", "05 09 19 03 15 00 25 01 75 01 95 01 81 02 95 07 81 01", 2,
       1, 0},
      {"data field without usage", "75 08 95 01 81 02", 2, 0, 0},
      {"unknown main item", "75 08 95 01 d1 00 09 30 15 00 25 7f 81 02", 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedReportDescriptor parsed = ParseApplication(c.body);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.collections.size(), 1u);
    const HidCollection& collection = parsed.collections[0];
    EXPECT_EQ(collection.reportLength[kIn], c.inputLength);
    EXPECT_EQ(collection.buttonCaps[kIn].size(), c.buttons);
    EXPECT_EQ(collection.valueCaps[kIn].size(), c.values);
  }
}

// What must hold for every descriptor the parser accepts: every field lies inside its
// collection's report length, and decoding a report of that length succeeds for every field.
void ExpectConsistent(const ParsedReportDescriptor& parsed) {
  // A rejection is acceptable, but it must come with a reason.
  if (!parsed.ok) {
    EXPECT_FALSE(parsed.error.empty());
    return;
  }
  EXPECT_FALSE(parsed.collections.empty());
  for (const HidCollection& c : parsed.collections) {
    for (int t = 0; t < kReportTypeCount; ++t) {
      // Checks the shape of one caps and builds a report of the collection's length with every bit
      // set and the caps' ID in byte 0. It returns an empty report when the length is 0, so that
      // report[0] is never written.
      const auto fits = [&](auto& caps) {
        EXPECT_GT(caps.reportSize, 0);
        EXPECT_GT(caps.reportCount, 0);
        EXPECT_LE(caps.usageMin, caps.usageMax);
        // Caps carry a nonzero ID exactly when the descriptor uses report IDs.
        EXPECT_EQ(caps.reportId != 0, parsed.usesReportIds);
        EXPECT_GT(c.reportLength[t], 0);
        if (c.reportLength[t] == 0) return Bytes{};
        // The product is taken in 64 bits so that large size×count values cannot wrap. The limit
        // excludes byte 0, the ID.
        EXPECT_LE(caps.bitOffset + uint64_t{caps.reportSize} * caps.reportCount,
                  (c.reportLength[t] - 1u) * 8u);
        Bytes report(c.reportLength[t], 0xFF);
        report[0] = caps.reportId;
        return report;
      };
      for (const HidButtonCaps& caps : c.buttonCaps[t]) {
        const Bytes report = fits(caps);
        std::vector<uint16_t> usages;
        // Fields wider than 32 bits are checked only for fit, not decoded.
        if (caps.reportSize <= 32 && !report.empty()) {
          EXPECT_TRUE(ExtractUsages(caps, report.data(), report.size(), usages));
        }
        EXPECT_LE(usages.size(), caps.reportCount);
        // The usage list bound for the page must hold at least as many usages as this field has
        // slots.
        EXPECT_GE(MaxUsageListLength(c, static_cast<ReportType>(t), caps.usagePage),
                  caps.reportCount);
      }
      for (const HidValueCaps& caps : c.valueCaps[t]) {
        const Bytes report = fits(caps);
        uint32_t raw = 0;
        if (caps.reportSize <= 32 && !report.empty()) {
          EXPECT_TRUE(ExtractValue(caps, caps.usageMin, report.data(), report.size(), raw));
        }
      }
    }
  }
}

// The parameter is the file name of a golden descriptor.
class ReportDescriptorDamaged : public ::testing::TestWithParam<const char*> {};

TEST_P(ReportDescriptorDamaged, EveryTruncationParsesSafely) {
  const Bytes golden = GoldenDescriptor(GetParam());
  // Tries every proper prefix, from empty up to one byte short.
  for (std::size_t length = 0; length < golden.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes prefix(golden.begin(), golden.begin() + length);
    const ParsedReportDescriptor parsed = Parse(prefix);
    ExpectConsistent(parsed);
    // Every golden descriptor ends in End Collection: no proper prefix closes all of its
    // collections and also holds the last one.
    if (parsed.ok) {
      EXPECT_LT(parsed.collections.size(), Parse(golden).collections.size());
    }
    // Stops at the first failing length, so one fault does not repeat for every later prefix.
    if (HasFailure()) return;
  }
}

TEST_P(ReportDescriptorDamaged, EveryCorruptedByteParsesSafely) {
  const Bytes golden = GoldenDescriptor(GetParam());
  for (std::size_t at = 0; at < golden.size(); ++at) {
    // Each byte position is replaced in turn by each of these nine values. Every damaged copy must
    // either be rejected with a reason or pass ExpectConsistent.
    for (uint8_t replacement : {0x00, 0x01, 0x7F, 0x80, 0xC0, 0xFE, 0xFF, 0xA4, 0xB4}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(replacement));
      Bytes damaged = golden;
      damaged[at] = replacement;
      ExpectConsistent(Parse(damaged));
      if (HasFailure()) return;
    }
  }
}

// Both damage tests run once for each of the three golden files.
INSTANTIATE_TEST_SUITE_P(Golden, ReportDescriptorDamaged,
                         ::testing::Values("gaming_interface1.hex", "boot_mouse.hex",
                                           "boot_keyboard.hex"));

}  // namespace
}  // namespace skarvel::hid

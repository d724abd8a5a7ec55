/*
 * Checks both forms of a MacroEvent: the four device bytes and the JSON object in macro files.
 * EncodeEvent writes the delay as two little-endian bytes, then a code byte with the press bit
 * above a seven-bit type, then the button; DecodeEvent reverses this exactly. The JSON readers
 * never throw, fall back to zero, truncated or clamped values, and EventsFromDocument caps how
 * many events it returns.
 */
#include "macros/MacroEvent.h"

#include <gtest/gtest.h>

#include <string>

#include "MacroTestUtil.h"
#include "profiles/JsonFileStore.h"

namespace skarvel {
namespace {

using test::Event;

constexpr MacroAction kDown = MacroAction::kDown;
constexpr MacroAction kUp = MacroAction::kUp;

// Delay 0x1234 gives 0x34 then 0x12, and a press adds 0x80 to the code byte, so kMacroKey down
// gives 0x8A and up gives 0x0A.
TEST(MacroEventDeviceForm, EncodesDelayLittleEndianPressBitAndButton) {
  struct Case {
    MacroEvent event;
    MacroEventBytes bytes;
  };
  const Case cases[] = {
      {Event(kDown, 0x04, kMacroKey, 0), {0x00, 0x00, 0x8A, 0x04}},
      {Event(kUp, 0x04, kMacroKey, 0), {0x00, 0x00, 0x0A, 0x04}},
      {Event(kDown, 0x01, kMacroMouseButton, 1), {0x01, 0x00, 0x81, 0x01}},
      {Event(kUp, 0x80, kMacroModifierKey, 255), {0xFF, 0x00, 0x09, 0x80}},
      {Event(kDown, 0xFF, kMacroMoveVertical, 256), {0x00, 0x01, 0x85, 0xFF}},
      {Event(kUp, 0x10, kMacroMoveHorizontal, 0x1234), {0x34, 0x12, 0x04, 0x10}},
      {Event(kDown, 0x00, 127, 65534), {0xFE, 0xFF, 0xFF, 0x00}},
      {Event(kUp, 0x00, 3, 65535), {0xFF, 0xFF, 0x03, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "type " << int(c.event.type) << " delay " << c.event.delay);
    EXPECT_EQ(EncodeEvent(c.event), c.bytes);
    EXPECT_EQ(DecodeEvent(c.bytes), c.event);
    EXPECT_EQ(EventCode(c.event), c.bytes[2]);
  }
}

TEST(MacroEventDeviceForm, EveryCodeByteDecodesAndEncodesBack) {
  for (int code = 0; code < 256; ++code) {
    // Bytes 0x10, 0x27 form delay 0x2710, which is 10000. Every code byte must split into the
    // press bit and the low seven bits, then encode back unchanged.
    const MacroEventBytes bytes{0x10, 0x27, static_cast<uint8_t>(code), 0x2A};
    const MacroEvent event = DecodeEvent(bytes);
    EXPECT_EQ(event.IsDown(), code >= 0x80);
    EXPECT_EQ(event.type, code & 0x7F);
    EXPECT_EQ(event.delay, 10000);
    EXPECT_EQ(EncodeEvent(event), bytes);
  }
}

TEST(MacroEventDeviceForm, TypeWiderThanSevenBitsCannotFakeThePressBit) {
  const MacroEvent released = Event(kUp, 1, 0x81, 0);
  // The type is masked to seven bits, so a released type 0x81 encodes as 0x01.
  EXPECT_EQ(EncodeEvent(released)[2], 0x01);
}

// Strings and numbers are read as a leading integer after spaces or a plus sign, clamped to
// 0..65535. "120ms" gives 120, "12.9" and 250.75 are truncated, "-5" gives 0, and "70000" or 1e300
// give 65535. Booleans, null, arrays and objects give 0.
TEST(MacroEventFileForm, DelayIsReadAsLeadingInteger) {
  struct Case {
    const char* json;
    uint16_t delay;
  };
  const Case cases[] = {
      {R"("120")", 120},
      {R"(0)", 0},
      {R"("0")", 0},
      {R"("007")", 7},
      {R"(" 45")", 45},
      {R"("+45")", 45},
      {R"("120ms")", 120},
      {R"("12.9")", 12},
      {R"("abc")", 0},
      {R"("")", 0},
      {R"("-5")", 0},
      {R"(-5)", 0},
      {R"("65534")", 65534},
      {R"("65535")", 65535},
      {R"("70000")", 65535},
      {R"(70000)", 65535},
      {R"("99999999999999999999999999999")", 65535},
      {R"(18446744073709551615)", 65535},
      {R"(-9223372036854775808)", 0},
      {R"(1e300)", 65535},
      {R"(250.75)", 250},
      {R"(0.5)", 0},
      {R"(true)", 0},
      {R"(null)", 0},
      {R"([1])", 0},
      {R"({"a": 1})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The array wrapper lets a bare scalar parse as a document.
    const Json::Value value = JsonFileStore::ParseJson(std::string("[") + c.json + "]");
    ASSERT_TRUE(value.isArray());
    EXPECT_EQ(DelayFromJson(value[0]), c.delay);
  }
}

// Button keeps an integer's low byte (300 gives 44, -1 gives 255). Type keeps the low seven bits
// (138 gives 10, -1 gives 127). Non-integers such as 1e40 or 2.5 give 0. Only the exact text
// "down" is a press.
TEST(MacroEventFileForm, FieldsOfTheWrongTypeOrWidthNeverThrow) {
  struct Case {
    const char* json;
    MacroEvent event;
  };
  const Case cases[] = {
      {R"({"Action":"down","Button":4,"Type":10,"Delay":"120"})", Event(kDown, 4, 10, 120)},
      {R"({"Action":"up","Button":"4","Type":"9","Delay":5})", Event(kUp, 4, 9, 5)},
      {R"({"Action":"DOWN","Button":1,"Type":1})", Event(kUp, 1, 1, 0)},
      {R"({"Action":1,"Button":[1],"Type":{},"Delay":{}})", Event(kUp, 0, 0, 0)},
      {R"({"Action":"down","Button":300,"Type":138})", Event(kDown, 44, 10, 0)},
      {R"({"Action":"down","Button":-1,"Type":-1})", Event(kDown, 255, 127, 0)},
      {R"({"Action":"down","Button":1e40,"Type":2.5})", Event(kDown, 0, 0, 0)},
      {R"({})", Event(kUp, 0, 0, 0)},
      {R"(17)", Event(kUp, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Json::Value value = JsonFileStore::ParseJson(c.json);
    ASSERT_FALSE(value.isNull());
    EXPECT_EQ(EventFromJson(value), c.event);
  }
}

// The object has exactly four members, the delay written as text; reading it back gives the same
// event, including delay 65535.
TEST(MacroEventFileForm, WritesDelayAsTextAndReadsItBack) {
  const MacroEvent events[] = {Event(kDown, 0x04, kMacroKey, 0),
                               Event(kUp, 0x02, kMacroMouseButton, 65535),
                               Event(kDown, 200, kMacroMoveHorizontal, 7), Event(kUp, 9, 2, 300)};
  for (const MacroEvent& event : events) {
    const Json::Value object = EventToJson(event);
    ASSERT_TRUE(object["Delay"].isString());
    EXPECT_EQ(object["Delay"].asString(), std::to_string(event.delay));
    EXPECT_EQ(object["Action"].asString(), event.IsDown() ? "down" : "up");
    EXPECT_EQ(object["Button"].asInt(), event.button);
    EXPECT_EQ(object["Type"].asInt(), event.type);
    EXPECT_EQ(object.size(), 4u);
    EXPECT_EQ(EventFromJson(object), event);
  }
}

// Only an "Events" member that is an array counts, and only its object elements become events, so
// the last case yields one.
TEST(MacroEventFileForm, EventsOfDocumentsOfEveryShape) {
  struct Case {
    const char* json;
    std::size_t count;
  };
  const Case cases[] = {
      {R"({"Events":[{"Type":1},{"Type":10}]})", 2},
      {R"({"Events":[]})", 0},
      {R"({"Events":{"0":{"Type":1}}})", 0},
      {R"({"Events":"many"})", 0},
      {R"({"Events":null})", 0},
      {R"({"events":[{"Type":1}]})", 0},
      {R"([{"Type":1}])", 0},
      {R"({"Events":[1,null,"x",[],{"Type":4}]})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(EventsFromDocument(JsonFileStore::ParseJson(c.json), 100).size(), c.count);
  }
}

TEST(MacroEventFileForm, HugeEventArraysAreCutAtTheLimit) {
  Json::Value document;
  Json::Value& list = document["Events"] = Json::arrayValue;
  // Each event's delay is its position, which lets the ends of the result show that order is kept.
  for (int i = 0; i < 5000; ++i) list.append(EventToJson(Event(kDown, 4, kMacroKey, uint16_t(i))));
  const std::vector<MacroEvent> events = EventsFromDocument(document, 4000);
  ASSERT_EQ(events.size(), 4000u);
  EXPECT_EQ(events.front().delay, 0);
  EXPECT_EQ(events.back().delay, 3999);
}

}  // namespace
}  // namespace skarvel

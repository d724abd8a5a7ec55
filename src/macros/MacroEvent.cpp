/*
 * Converts macro events between the struct, the four-byte device form and the JSON object of a
 * macro file, and reads delays leniently from text or numbers. Encoding and decoding both keep
 * only seven kind bits and use bit 7 for a press. A round trip through either form therefore gives
 * back the same event.
 */
#include "macros/MacroEvent.h"

#include <string>

#include "profiles/JsonFileStore.h"

namespace skarvel {
namespace {

constexpr uint16_t kMaxDelay = 65535;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

uint8_t EventCode(const MacroEvent& event) {
  return static_cast<uint8_t>((event.type & 0x7F) | (event.IsDown() ? kMacroDownBit : 0));
}

MacroEventBytes EncodeEvent(const MacroEvent& event) {
  // The delay is stored little-endian: 300 becomes 0x2C, 0x01.
  return {static_cast<uint8_t>(event.delay & 0xFF), static_cast<uint8_t>(event.delay >> 8),
          EventCode(event), event.button};
}

MacroEvent DecodeEvent(const MacroEventBytes& bytes) {
  MacroEvent event;
  event.delay = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  event.type = bytes[2] & 0x7F;
  event.action = (bytes[2] & kMacroDownBit) != 0 ? MacroAction::kDown : MacroAction::kUp;
  event.button = bytes[3];
  return event;
}

uint16_t DelayFromText(std::string_view text) {
  // Reads like a C leading-integer conversion: leading blanks, one sign, then digits up to the
  // first other character; "120ms" gives 120.
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Saturate while reading: a hundred digits must not overflow anything.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    // Clamping to 65536 keeps the next multiply small: 70000 stays at 65536 and returns 65535.
    if (value > kMaxDelay) value = kMaxDelay + 1;
  }
  // Checked after the digits, so "-5" and "-0" both give 0.
  if (negative) return 0;
  return value > kMaxDelay ? kMaxDelay : static_cast<uint16_t>(value);
}

uint16_t DelayFromJson(const Json::Value& value) {
  if (value.isString()) return DelayFromText(value.asString());
  if (value.isBool()) return 0;  // as text "true" or "false": no leading digits
  // Non-negative integers land here before the signed test, so the signed branch below sees only
  // negative ones.
  if (value.isUInt64()) {
    const uint64_t n = value.asUInt64();
    return n > kMaxDelay ? kMaxDelay : static_cast<uint16_t>(n);
  }
  if (value.isInt64()) return 0;  // negative
  if (value.isDouble()) {
    const double d = value.asDouble();
    // NaN fails every comparison and falls to 0 here.
    if (!(d >= 1.0)) return 0;  // negative, below one, or not a number
    // Fractions are cut off: 2.9 gives 2.
    return d >= kMaxDelay ? kMaxDelay : static_cast<uint16_t>(d);
  }
  return 0;
}

Json::Value EventToJson(const MacroEvent& event) {
  Json::Value object(Json::objectValue);
  object["Action"] = event.IsDown() ? "down" : "up";
  object["Button"] = static_cast<Json::UInt>(event.button);
  object["Type"] = static_cast<Json::UInt>(event.type & 0x7F);
  object["Delay"] = std::to_string(event.delay);
  return object;
}

MacroEvent EventFromJson(const Json::Value& object) {
  MacroEvent event;
  event.action = json::AsString(json::Member(object, "Action")) == "down" ? MacroAction::kDown
                                                                          : MacroAction::kUp;
  // Only the low byte is kept: 300 becomes 44.
  event.button = static_cast<uint8_t>(json::AsInt64(json::Member(object, "Button")) & 0xFF);
  event.type = static_cast<uint8_t>(json::AsInt64(json::Member(object, "Type")) & 0x7F);
  event.delay = DelayFromJson(json::Member(object, "Delay"));
  return event;
}

std::vector<MacroEvent> EventsFromDocument(const Json::Value& document, std::size_t maxEvents) {
  const Json::Value& list = json::Member(document, "Events");
  std::vector<MacroEvent> events;
  const Json::ArrayIndex count = json::Size(list);
  // Non-object elements count toward the scan but not toward maxEvents.
  for (Json::ArrayIndex i = 0; i < count && events.size() < maxEvents; ++i) {
    const Json::Value& element = list[i];
    if (element.isObject()) events.push_back(EventFromJson(element));
  }
  return events;
}

}  // namespace skarvel

// One event of a macro, and the two forms it is stored in: the 4-byte form that mice and keyboards
// play from their macro area, and the JSON object of a ".mac" file.
//
// The order of a macro's events is the order of play; each event's delay is the pause after it.
#pragma once

#include <json/json.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace skarvel {

enum class MacroAction : uint8_t {
  kUp = 0,    // release; for moves: to the right or downward
  kDown = 1,  // press; for moves: to the left or upward
};

// Event kinds (the `type` of an event). Kinds 2 and 3 are unnamed mouse events that this program
// never produces; read from a file they are kept as they are.
inline constexpr uint8_t kMacroMouseButton = 1;     // `button` is the button bit
inline constexpr uint8_t kMacroMoveHorizontal = 4;  // `button` is the distance
inline constexpr uint8_t kMacroMoveVertical = 5;    // `button` is the distance
inline constexpr uint8_t kMacroModifierKey = 9;     // `button` is the modifier bit
inline constexpr uint8_t kMacroKey = 10;            // `button` is the keyboard usage

// Bit 7 of an event code marks a press; the low seven bits are the kind.
inline constexpr uint8_t kMacroDownBit = 0x80;

struct MacroEvent {
  MacroAction action = MacroAction::kUp;
  uint8_t button = 0;
  uint8_t type = 0;  // 0-127
  uint16_t delay = 0;

  bool IsDown() const { return action == MacroAction::kDown; }
  friend bool operator==(const MacroEvent&, const MacroEvent&) = default;
};

// The device form: delay low byte, delay high byte, event code, button.
using MacroEventBytes = std::array<uint8_t, 4>;

// `type` with bit 7 set for a press: the code the recorder works with and byte 2 of the device
// form.
uint8_t EventCode(const MacroEvent& event);

MacroEventBytes EncodeEvent(const MacroEvent& event);
MacroEvent DecodeEvent(const MacroEventBytes& bytes);

// --- file form ---

// The "Version" written into every ".mac" file.
inline constexpr int kMacroFileVersion = 64;

// The delay of a file event. Files hold it as decimal text, older or hand-edited ones as a number;
// both are read like a C leading-integer conversion ("120ms" is 120, "abc" is 0), negative values
// become 0 and values above 65534 become 65535.
uint16_t DelayFromJson(const Json::Value& value);
uint16_t DelayFromText(std::string_view text);

// {"Action": "down"/"up", "Button": n, "Type": n, "Delay": "n"}.
Json::Value EventToJson(const MacroEvent& event);
// Never throws: members of the wrong type read as 0 ("up" for "Action"); numbers wider than a
// field keep their low bits.
MacroEvent EventFromJson(const Json::Value& object);

// The "Events" member of a macro or recoil document, in order. Anything that is not an array gives
// no events; elements that are not objects are skipped; at most `maxEvents` are taken, so that a
// hostile file cannot make the editor build millions of rows.
std::vector<MacroEvent> EventsFromDocument(const Json::Value& document, std::size_t maxEvents);

}  // namespace skarvel

// The wire format of the lighting server: the packets any OpenRGB SDK client speaks, as that
// project's public protocol description lays them out. Every packet is a 16-byte header ("ORGB",
// the controller index, the packet ID and the body size, each 32 bits little-endian) and a body.
// Strings are a 16-bit length that counts a terminating NUL, then the bytes and the NUL; colours
// are four bytes: red, green, blue and a spare byte.
//
// The protocol is versioned: a client tells the newest version it speaks, the server answers with
// its own newest (kNewestProtocol), and the client uses the lower of the two. A client that never
// asks speaks version 0. The description of a controller depends on the version the client asks
// it for; the requests the server takes do not, except the mode record (brightness from 3 on).
//
// Pure functions: building replies and reading requests. A reader never reads past the body it
// is handed and returns false for anything that is not a well-formed request of its kind; the
// caller then ignores the packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace skarvel::sdk {

// The newest protocol version served. Version 6, which the description marks as unreleased,
// changes the controller IDs and adds managers no client speaks yet.
inline constexpr uint32_t kNewestProtocol = 5;

inline constexpr std::size_t kHeaderSize = 16;
// The largest body a request may have: a mode record with the longest name and every colour it
// may carry fits with room to spare. A larger packet ends the connection.
inline constexpr uint32_t kMaxRequestBody = 64 * 1024;

namespace PacketId {
constexpr uint32_t kRequestControllerCount = 0;
constexpr uint32_t kRequestControllerData = 1;
constexpr uint32_t kRequestProtocolVersion = 40;
constexpr uint32_t kSetClientName = 50;
constexpr uint32_t kDeviceListUpdated = 100;
constexpr uint32_t kRequestRescanDevices = 140;
constexpr uint32_t kRequestProfileList = 150;
constexpr uint32_t kSaveProfile = 151;
constexpr uint32_t kLoadProfile = 152;
constexpr uint32_t kDeleteProfile = 153;
constexpr uint32_t kRequestPluginList = 200;
constexpr uint32_t kResizeZone = 1000;
constexpr uint32_t kClearSegments = 1001;
constexpr uint32_t kAddSegment = 1002;
constexpr uint32_t kUpdateLeds = 1050;
constexpr uint32_t kUpdateZoneLeds = 1051;
constexpr uint32_t kUpdateSingleLed = 1052;
constexpr uint32_t kSetCustomMode = 1100;
constexpr uint32_t kUpdateMode = 1101;
constexpr uint32_t kSaveMode = 1102;
}  // namespace PacketId

// The controller types of the protocol this system's devices are.
namespace DeviceType {
constexpr int32_t kKeyboard = 5;
constexpr int32_t kMouse = 6;
constexpr int32_t kMousemat = 7;
constexpr int32_t kHeadset = 8;
}  // namespace DeviceType

namespace ZoneType {
constexpr int32_t kSingle = 0;
constexpr int32_t kLinear = 1;
constexpr int32_t kMatrix = 2;
}  // namespace ZoneType

namespace ModeFlag {
constexpr uint32_t kHasSpeed = 1u << 0;
constexpr uint32_t kHasDirectionLR = 1u << 1;
constexpr uint32_t kHasDirectionUD = 1u << 2;
constexpr uint32_t kHasBrightness = 1u << 4;
constexpr uint32_t kHasPerLedColour = 1u << 5;
constexpr uint32_t kHasModeSpecificColour = 1u << 6;
constexpr uint32_t kHasRandomColour = 1u << 7;
constexpr uint32_t kAutomaticSave = 1u << 9;
}  // namespace ModeFlag

namespace ColourMode {
constexpr uint32_t kNone = 0;
constexpr uint32_t kPerLed = 1;
constexpr uint32_t kModeSpecific = 2;
constexpr uint32_t kRandom = 3;
}  // namespace ColourMode

namespace Direction {
constexpr uint32_t kLeft = 0;
constexpr uint32_t kRight = 1;
constexpr uint32_t kUp = 2;
constexpr uint32_t kDown = 3;
}  // namespace Direction

// The controller flag of a device attached to this computer.
inline constexpr uint32_t kControllerLocal = 1u << 0;
// A matrix place without an LED.
inline constexpr uint32_t kNoMatrixLed = 0xFFFFFFFFu;

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Mode {
  std::string name;
  int32_t value = 0;
  uint32_t flags = 0;
  uint32_t speedMin = 0;
  uint32_t speedMax = 0;
  uint32_t brightnessMin = 0;  // from version 3
  uint32_t brightnessMax = 0;
  uint32_t coloursMin = 0;
  uint32_t coloursMax = 0;
  uint32_t speed = 0;
  uint32_t brightness = 0;
  uint32_t direction = 0;
  uint32_t colourMode = ColourMode::kNone;
  std::vector<Colour> colours;

  friend bool operator==(const Mode&, const Mode&) = default;
};

struct Zone {
  std::string name;
  int32_t type = ZoneType::kLinear;
  uint32_t ledCount = 0;  // also its minimum and maximum: no zone can be resized
  // A matrix zone's map, row by row: the zone's LED index at each place, or kNoMatrixLed.
  uint32_t matrixHeight = 0;
  uint32_t matrixWidth = 0;
  std::vector<uint32_t> matrix;
};

struct Controller {
  int32_t type = 0;
  std::string name;
  std::string vendor;  // from version 1
  std::string description;
  std::string version;
  std::string serial;
  std::string location;
  std::vector<Mode> modes;
  int32_t activeMode = 0;
  std::vector<Zone> zones;
  std::vector<std::string> ledNames;  // every zone's LEDs, zone after zone
  std::vector<Colour> colours;        // one per LED
  uint32_t flags = kControllerLocal;  // from version 5
};

// ---- the header ----

struct Header {
  uint32_t controller = 0;
  uint32_t packetId = 0;
  uint32_t size = 0;
};

enum class HeaderCheck {
  kIncomplete,  // fewer than 16 bytes
  kNotOurs,     // the magic is not "ORGB"
  kTooLarge,    // the body is larger than `maxBody`
  kOk,
};

HeaderCheck ReadHeader(std::span<const uint8_t> bytes, Header& header,
                       uint32_t maxBody = kMaxRequestBody);
// A whole packet: the header, then `body`.
std::vector<uint8_t> Packet(uint32_t controller, uint32_t packetId,
                            std::span<const uint8_t> body = {});

// ---- replies ----

// A 32-bit value as a body (the controller count, the protocol version).
std::vector<uint8_t> UInt32Body(uint32_t value);
// The controller's description as version `version` lays it out, its 32-bit total size first.
std::vector<uint8_t> ControllerBody(const Controller& controller, uint32_t version);
// An empty list (profiles, plugins): its 32-bit size, then a 16-bit count of 0.
std::vector<uint8_t> EmptyListBody();

// ---- requests ----

// The version of a protocol-version request or of a controller-data request; none for a body
// that is not one 32-bit value. (A controller-data request without a body asks for version 0.)
std::optional<uint32_t> ReadUInt32Body(std::span<const uint8_t> body);
// A NUL-terminated string body (the client name): the text up to the first NUL, at most
// `maxLength` bytes of it; false without a NUL.
bool ReadStringBody(std::span<const uint8_t> body, std::size_t maxLength, std::string& text);

struct LedUpdate {
  uint32_t zone = 0;  // UpdateZoneLeds only
  std::vector<Colour> colours;
};
bool ReadUpdateLeds(std::span<const uint8_t> body, LedUpdate& update);
bool ReadUpdateZoneLeds(std::span<const uint8_t> body, LedUpdate& update);

struct SingleLed {
  int32_t led = 0;
  Colour colour;
};
bool ReadUpdateSingleLed(std::span<const uint8_t> body, SingleLed& update);

struct ModeUpdate {
  int32_t index = 0;
  Mode mode;
};
// UpdateMode and SaveMode, with the mode record as version `version` lays it out.
bool ReadUpdateMode(std::span<const uint8_t> body, uint32_t version, ModeUpdate& update);

// The mode record as a client sends it (what ReadUpdateMode reads), for tests and the benchmark's
// client.
std::vector<uint8_t> UpdateModeBody(int32_t index, const Mode& mode, uint32_t version);
std::vector<uint8_t> UpdateLedsBody(std::span<const Colour> colours);

}  // namespace skarvel::sdk

// The memory of one emulated product, its byte layouts and its factory contents.
//
// Every block the command set reaches is a byte vector; a product that does not have a block
// (the headset has no key table, only the mouse has a recoil area) holds an empty vector, which
// is also how the firmware knows to reject the commands of that block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/Attachments.h"

namespace skarvel::sim {

enum class Block : int {
  DeviceInfo = 0,  // 34 bytes, read-only
  Config,          // configuration memory: current profile number and the profile blocks
  KeyTable,        // 3 bytes per key slot
  KeyLightMap,     // one light position per key slot (keyboard), read-only
  KeyColors,       // per-key colour pages of 512 bytes (keyboard)
  LightFrame,      // the last streamed light frame (keyboard)
  MacroArea,       // deviceInfo[6] x 128 bytes
  RecoilArea,      // mouse only
  Status,          // 6 status bytes
};
constexpr std::size_t kBlockCount = 9;
constexpr std::size_t IndexOf(Block block) {
  return static_cast<std::size_t>(block);
}

constexpr std::size_t kDeviceInfoSize = 34;
constexpr std::size_t kConfigSize = 1024;
// The key table is one 512-byte page (the protocol addresses key tables by page); the first
// key slots x 3 bytes hold the slots, the rest is spare.
constexpr std::size_t kKeyTablePageSize = 512;
constexpr std::size_t kKeyColorPageSize = 512;
constexpr std::size_t kKeyColorPageCount = 8;
constexpr std::size_t kLightFrameSize = 512;
constexpr std::size_t kMacroUnitSize = 128;
constexpr std::size_t kRecoilAreaSize = 4096;
constexpr std::size_t kStatusSize = 6;
constexpr std::size_t kKeyboardLightCount = 126;  // light positions of the keyboard's keys
constexpr std::size_t kHeadsetLedCount = 13;
constexpr uint8_t kNoLight = 0xFF;  // key light map: the slot's key has no light

// Device information block. Bytes 16 to 33 are reserved (0).
namespace DeviceInfoByte {
constexpr std::size_t kFirmwareVersion = 0;  // 16 bits, BCD: 0x0105 is version 1.05
constexpr std::size_t kProductCode = 2;      // 1 mouse, 2 keyboard, 3 mouse pad, 4 headset
constexpr std::size_t kProfileCount = 3;     // profiles in the configuration memory
constexpr std::size_t kLedCount = 4;
constexpr std::size_t kKeySlots = 5;
constexpr std::size_t kMacroUnits = 6;   // macro area in units of 128 bytes
constexpr std::size_t kRecoilUnits = 7;  // recoil area in units of 128 bytes
constexpr std::size_t kSensorId = 9;     // 16 bits (mouse)
constexpr std::size_t kSensitivityStep = 11;
constexpr std::size_t kSensitivitySteps = 12;   // 16 bits
constexpr std::size_t kLowestSensitivity = 14;  // 16 bits
}  // namespace DeviceInfoByte

namespace StatusByte {
constexpr std::size_t kBattery = 0;  // percent
constexpr std::size_t kPower = 1;    // PowerState
constexpr std::size_t kLink = 3;     // 1 through the receiver, 0 by cable
constexpr std::size_t kPhone = 5;    // phone type; 0 none
}  // namespace StatusByte

namespace PowerState {
constexpr uint8_t kPowered = 0;
constexpr uint8_t kCharging = 1;
constexpr uint8_t kOnBattery = 2;
}  // namespace PowerState

// The first nine bytes of every product's profile block.
namespace ProfileByte {
constexpr std::size_t kProfile = 0;  // in the block at offset 0: the current profile number
constexpr std::size_t kEffect = 1;
constexpr std::size_t kBrightness = 2;
constexpr std::size_t kSpeed = 3;  // stored as 4 - speed
constexpr std::size_t kDirection = 4;
constexpr std::size_t kMultiColor = 5;
constexpr std::size_t kRed = 6;
constexpr std::size_t kGreen = 7;
constexpr std::size_t kBlue = 8;
}  // namespace ProfileByte

namespace MouseProfileByte {
constexpr std::size_t kStride = 128;  // profile p at p x 128
constexpr std::size_t kReportRate = 11;
constexpr std::size_t kActiveStage = 12;
constexpr std::size_t kStages = 14;  // five stages of 9 bytes
constexpr std::size_t kStageSize = 9;
constexpr std::size_t kStageCount = 5;
constexpr std::size_t kScreenFlag = 59;
constexpr std::size_t kScreenWidth = 60;   // 16 bits
constexpr std::size_t kScreenHeight = 62;  // 16 bits
}  // namespace MouseProfileByte

namespace KeyboardProfileByte {
constexpr std::size_t kStride = 25;  // 26-byte blocks, each overlapping the next by one byte
constexpr std::size_t kLedMode = 18;
constexpr std::size_t kWFlag = 19;
constexpr std::size_t kKey6Flag = 20;
constexpr std::size_t kWinFlag = 21;
constexpr std::size_t kPollingRate = 22;
constexpr std::size_t kCustomGroup = 25;
}  // namespace KeyboardProfileByte

// One key-table entry: (type, param1, param2).
struct SlotAssignment {
  uint8_t type = 0;
  uint8_t param1 = 0;
  uint8_t param2 = 0;
  friend constexpr bool operator==(const SlotAssignment&, const SlotAssignment&) = default;
};

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// What sets the products apart, as far as the firmware is concerned.
struct ProductTraits {
  uint8_t productCode;
  uint16_t firmwareVersion;
  uint8_t profileCount;
  uint8_t ledCount;
  uint8_t keySlots;    // 0: no key table
  uint8_t macroUnits;  // 0: no macro area
  bool hasRecoilArea;
  bool hasKeyLighting;  // key light map, colour pages, light frames, RestoreLight
};
const ProductTraits& TraitsOf(Product product);

// The headset's LEDs as its LED reports left them: zone 0x22 first, then zone 0x44.
using HeadsetLedZones = std::array<std::array<Rgb, kHeadsetLedCount>, 2>;

struct DeviceMemory {
  std::array<std::vector<uint8_t>, kBlockCount> blocks;
  HeadsetLedZones headsetLeds{};

  std::vector<uint8_t>& operator[](Block block) { return blocks[IndexOf(block)]; }
  const std::vector<uint8_t>& operator[](Block block) const { return blocks[IndexOf(block)]; }
};

// The memory of a product as it leaves the factory.
DeviceMemory FactoryMemory(Product product);

// The factory assignments of the mouse's 11 logical buttons and of the keyboard's 126 logical
// keys, in logical order.
std::span<const SlotAssignment> MouseButtonDefaults();
std::span<const SlotAssignment> KeyboardKeyDefaults();

}  // namespace skarvel::sim

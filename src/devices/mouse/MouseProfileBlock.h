// The mouse's profile block: the settings one profile keeps in the mouse's configuration memory
// (lighting, report rate, the active stage, five sensitivity stages, the screen size and the
// surface calibration). Profile p lives at offset p x 128; the program writes 66 bytes and reads
// 71 back (the firmware keeps five more bytes of its own behind them). Byte 0 of the block at
// offset 0 is also the mouse's current profile number.
//
//   byte 0        current profile number (the caller's value; 0 in every call)
//   byte 1        light effect: the device code of the effect (modeCodes[SelectItem])
//   byte 2        brightness level (Light)
//   byte 3        4 - Speed
//   byte 4        direction (Fx)
//   byte 5        multi-colour flag
//   bytes 6-8     red, green, blue
//   bytes 9, 10   0
//   byte 11       report-rate index
//   byte 12       active stage
//   byte 13       0
//   bytes 14-58   five stages of 9 bytes: active, XY flag, X low, X high, Y low, Y high, R, G, B
//   byte 59       the caller's second value (1 in every call)
//   bytes 60-63   screen width and height in pixels, 16 bits each, little-endian
//   byte 64, 65   CorrectMinSq and CorrectPixThresh of the selected calibration entry
//
// Pure functions: the device object gathers the records from its profile and hands them in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "profiles/ProfileRecords.h"

namespace skarvel {

namespace MouseBlockByte {
constexpr std::size_t kProfile = 0;
constexpr std::size_t kEffect = 1;
constexpr std::size_t kLight = 2;
constexpr std::size_t kSpeed = 3;  // stored as 4 - Speed
constexpr std::size_t kFx = 4;
constexpr std::size_t kMultiColor = 5;
constexpr std::size_t kRed = 6;
constexpr std::size_t kGreen = 7;
constexpr std::size_t kBlue = 8;
constexpr std::size_t kZero9 = 9;  // cleared again when a block is read back
constexpr std::size_t kZero10 = 10;
constexpr std::size_t kReportRate = 11;
constexpr std::size_t kActiveStage = 12;
constexpr std::size_t kZero13 = 13;
constexpr std::size_t kStages = 14;
constexpr std::size_t kStageSize = 9;
constexpr std::size_t kStageCount = 5;
constexpr std::size_t kSecondValue = 59;
constexpr std::size_t kScreenWidth = 60;   // 16 bits
constexpr std::size_t kScreenHeight = 62;  // 16 bits
constexpr std::size_t kCorrectMinSq = 64;
constexpr std::size_t kCorrectPixThresh = 65;
constexpr std::size_t kWriteSize = 66;  // what the program writes
constexpr std::size_t kReadSize = 71;   // what it reads back
constexpr std::size_t kStride = 128;    // profile p at p x kStride

// Within one stage.
constexpr std::size_t kStageActive = 0;
constexpr std::size_t kStageXY = 1;
constexpr std::size_t kStageDpiX = 2;  // 16 bits
constexpr std::size_t kStageDpiY = 4;  // 16 bits
constexpr std::size_t kStageRed = 6;
constexpr std::size_t kStageGreen = 7;
constexpr std::size_t kStageBlue = 8;

static_assert(kStageBlue + 1 == kStageSize);
static_assert(kStages + kStageCount * kStageSize == kSecondValue);
static_assert(kCorrectPixThresh + 1 == kWriteSize);
static_assert(kWriteSize <= kReadSize && kReadSize <= kStride);
}  // namespace MouseBlockByte

using MouseProfileBlockBytes = std::array<uint8_t, MouseBlockByte::kWriteSize>;
using MouseBlockImage = std::array<uint8_t, MouseBlockByte::kReadSize>;
static_assert(sizeof(MouseProfileBlockBytes) == 66);
static_assert(sizeof(MouseBlockImage) == 71);

// Everything the block is made of.
struct MouseBlockSource {
  LightInfoRecord light;
  MouseSystemStages system;
  int32_t activeStage = 0;
  std::vector<DpiStage> stages;
  std::vector<CorrectInfoEntry> correct;
  int firstValue = 0;   // byte 0
  int secondValue = 1;  // byte 59
  int screenWidth = 0;
  int screenHeight = 0;
};

// The highest effect index the mouse has; a profile's SelectItem above it is sent as effect 0.
inline constexpr uint8_t kMouseLastEffect = 9;

// The device code of effect `selectItem` (above kMouseLastEffect taken as 0). An index the mode
// list has no entry for is sent as itself: the factory lists give every effect its own index as
// its code.
uint8_t MouseEffectCode(uint8_t selectItem, std::span<const int32_t> modeCodes);

// The effect index of a device code: the first index whose code it is, else the code unchanged.
uint8_t MouseEffectIndex(uint8_t code, std::span<const int32_t> modeCodes);

// The 66 bytes to write.
MouseProfileBlockBytes BuildMouseProfileBlock(const MouseBlockSource& source,
                                              std::span<const int32_t> modeCodes);

}  // namespace skarvel

// The keyboard's profile block: what one profile keeps in the keyboard's configuration memory
// (lighting, the keyboard options, the report rate, the custom colour group). Profile p lives at
// offset p x 25 and is 26 bytes long, so each block's last byte is the next block's first; only
// profile 0 is ever written. Byte 0 of the block at offset 0 is the keyboard's current profile
// number.
//
//   byte 0          current profile number (the caller's value; 0 in every call)
//   byte 1          light effect: the device code of the effect; the computer-driven effects
//                   (music and colour data, codes 29 and 30) are written as 254
//   byte 2          brightness level (Light)
//   byte 3          4 - Speed
//   byte 4          direction (Fx)
//   byte 5          multi-colour flag
//   bytes 6-8       red, green, blue
//   bytes 9-15, 17  the firmware's: written back as last read
//   byte 16         0
//   byte 18         ZZCCLedMode (the game mode's key set)
//   byte 19         WFlag
//   byte 20         Key6Flag (6-key rollover)
//   byte 21         WinFlag (Windows-key lock)
//   byte 22         PollingRate (report-rate index)
//   bytes 23, 24    the firmware's: written back as last read
//   byte 25         CustomGroup
//
// Pure functions: the device object hands in the records and the last read block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "profiles/ProfileRecords.h"

namespace skarvel {

namespace KeyboardBlockByte {
constexpr std::size_t kProfile = 0;
constexpr std::size_t kEffect = 1;
constexpr std::size_t kLight = 2;
constexpr std::size_t kSpeed = 3;  // stored as 4 - Speed
constexpr std::size_t kFx = 4;
constexpr std::size_t kMultiColor = 5;
constexpr std::size_t kRed = 6;
constexpr std::size_t kGreen = 7;
constexpr std::size_t kBlue = 8;
constexpr std::size_t kFirmwareFirst = 9;  // 9 to 15 pass through
constexpr std::size_t kFirmwareLast = 15;
constexpr std::size_t kZero16 = 16;
constexpr std::size_t kFirmware17 = 17;
constexpr std::size_t kZZCCLedMode = 18;
constexpr std::size_t kWFlag = 19;
constexpr std::size_t kKey6Flag = 20;
constexpr std::size_t kWinFlag = 21;
constexpr std::size_t kPollingRate = 22;
constexpr std::size_t kFirmware23 = 23;
constexpr std::size_t kFirmware24 = 24;
constexpr std::size_t kCustomGroup = 25;
constexpr std::size_t kSize = 26;
constexpr std::size_t kStride = 25;  // profile p at p x kStride

static_assert(kCustomGroup + 1 == kSize);
static_assert(kStride + 1 == kSize, "successive blocks share one byte");
}  // namespace KeyboardBlockByte

using KeyboardBlock = std::array<uint8_t, KeyboardBlockByte::kSize>;
static_assert(sizeof(KeyboardBlock) == 26);

// The effect byte of a block while the computer renders the lighting (music, colour data).
inline constexpr uint8_t kComputerDrivenEffect = 254;
// The device codes of the two computer-rendered effects, and their effect indices.
inline constexpr int32_t kMusicEffectCode = 29;
inline constexpr int32_t kColourDataEffectCode = 30;

// The device code of effect `selectItem`; codes 29 and 30 become 254. An index the mode list has
// no entry for is sent as itself (the factory lists give every effect its own index as its code).
uint8_t KeyboardEffectCode(uint8_t selectItem, std::span<const int32_t> modeCodes);

// The effect index of a device code: the first index whose code it is, else the code unchanged
// (254 stays 254).
uint8_t KeyboardEffectIndex(uint8_t code, std::span<const int32_t> modeCodes);

// Everything the block is made of besides the bytes it passes through.
struct KeyboardBlockSource {
  LightInfoRecord light;
  KeyboardSystemStages system;
  int firstValue = 0;  // byte 0
};

// The 26 bytes to write: `lastRead` with the bytes of the table above replaced.
KeyboardBlock BuildKeyboardBlock(const KeyboardBlock& lastRead, const KeyboardBlockSource& source,
                                 std::span<const int32_t> modeCodes);

// A block as read back: byte 0 the profile number, the effect translated to its index, byte 16
// cleared (what the device object keeps as its block image).
KeyboardBlock NormaliseKeyboardBlock(const KeyboardBlock& read, uint8_t profile,
                                     std::span<const int32_t> modeCodes);

}  // namespace skarvel

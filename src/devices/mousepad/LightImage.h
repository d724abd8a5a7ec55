// The lighting block of the mouse pad and the headset: 21 bytes in the device's configuration
// memory, written at profile x 64 and read back as 26 bytes at profile x 25.
//
// The device object keeps the same bytes in model terms (the "light image"): the effect as an
// index into the model's mode list and the speed as 0 (slow) to 4 (fast). On the device the effect
// is the mode's own code (the "value" of its entry in "default_light.json") and the speed is
// inverted. These functions turn one form into the other; both directions are pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "profiles/ProfileRecords.h"

namespace skarvel {

namespace LightImageByte {
constexpr std::size_t kProfile = 0;     // the device's current profile number
constexpr std::size_t kEffect = 1;      // model: mode index; device: the mode's code
constexpr std::size_t kLight = 2;       // brightness level 0 to 4
constexpr std::size_t kSpeed = 3;       // model: 0 to 4; device: 4 - speed
constexpr std::size_t kDirection = 4;   // the firmware's; carried as read
constexpr std::size_t kMultiColor = 5;  // 0 or 1
constexpr std::size_t kRed = 6;
constexpr std::size_t kGreen = 7;
constexpr std::size_t kBlue = 8;
constexpr std::size_t kSize = 21;  // bytes 9 to 20 are the firmware's, carried as read
}  // namespace LightImageByte

using LightImage = std::array<uint8_t, LightImageByte::kSize>;
static_assert(sizeof(LightImage) == 21, "the lighting block is 21 bytes");
static_assert(LightImageByte::kBlue < LightImageByte::kSize);

// Where the block lives in the configuration memory.
inline constexpr int kLightBlockWriteStride = 64;  // written at profile x 64
inline constexpr int kLightBlockReadStride = 25;   // read at profile x 25
inline constexpr std::size_t kLightBlockReadSize = 26;
static_assert(kLightBlockReadSize >= LightImageByte::kSize);
// Profile numbers the block can be addressed with; the configuration memory has no more.
inline constexpr int kMaxLightProfile = 255;

// The highest brightness and speed level; a record from a file or a device may carry more.
inline constexpr uint8_t kTopLevel = 4;

// The device's code of mode `effect`. Without a mode list the index is the code; an index past
// the end of the list is taken as mode 0, as the mouse takes an unknown mode.
uint8_t DeviceEffectCode(std::span<const int32_t> modeCodes, uint8_t effect);

// The index of the first mode whose code is `code`; `code` itself when no mode has it.
uint8_t EffectIndexOfCode(std::span<const int32_t> modeCodes, uint8_t code);

// The block to write: the image with the effect translated to its code and the speed inverted.
// A speed above 4 is written as 4.
LightImage LightBlockFromImage(const LightImage& image, std::span<const int32_t> modeCodes);

// The image of a block read back (its first 21 bytes), with `profile` as byte 0. A speed byte
// above 4 reads as speed 0.
LightImage LightImageFromBlock(std::span<const uint8_t, LightImageByte::kSize> block,
                               uint8_t profile, std::span<const int32_t> modeCodes);

// Copies the lighting of a profile record into the image: effect, brightness, speed,
// multi-colour and colour. The other bytes stay as they were.
void PutLightRecord(LightImage& image, const LightInfoRecord& record);

// The record the preview steps run on: what the image holds, with `fx` as the direction (the
// image carries the firmware's byte there, not the profile's direction).
LightInfoRecord PreviewRecordOf(const LightImage& image, uint8_t fx);

}  // namespace skarvel

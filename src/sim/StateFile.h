// Device memory kept between runs (skarvelctl --demo): the blocks that the host or the user can
// change, as one JSON file.
//
//   { "version": 1,
//     "mouse":    { "config": "<hex>", "keyTable": "<hex>", "macroArea": "<hex>", ... },
//     "keyboard": { ... }, "mousePad": { ... }, "headset": { ..., "headsetLeds": "<hex>" } }
//
// Each block is a string of lower-case hexadecimal digit pairs of exactly the block's size. The
// read-only blocks (device information, key light map) are factory data and are not stored.
// Loading is all or nothing: a file that cannot be read, is not JSON, has another version, or
// holds any member of the wrong type or size changes no memory at all. Products and blocks that
// are absent keep their memory; unknown members are ignored.
#pragma once

#include <array>
#include <string>

#include "sim/DeviceMemory.h"

namespace skarvel::sim {

using MemorySet = std::array<DeviceMemory, kProductCount>;  // indexed by Product

constexpr int kStateFileVersion = 1;

std::string EncodeState(const MemorySet& memory);
// Applies the state in `text` to `memory`; false (and `memory` unchanged) when it is not a valid
// state for memory of these sizes.
bool DecodeState(const std::string& text, MemorySet& memory);

// Writes only `path` itself (no temporary file beside it).
bool SaveStateFile(const std::string& path, const MemorySet& memory);
bool LoadStateFile(const std::string& path, MemorySet& memory);

}  // namespace skarvel::sim

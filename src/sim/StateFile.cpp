/*
 * Turns the stored blocks of all four products into one versioned JSON object of hex strings and
 * back. Decoding parses with a nesting limit, checks the version, and decodes each product present
 * into a copy of the memory. It commits that copy only after every member has passed. Loading
 * reads at most one byte more than the size limit, so a larger file is rejected without being read
 * whole.
 */
#include "sim/StateFile.h"

#include <json/json.h>

#include <exception>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/Hex.h"

namespace skarvel::sim {

namespace {

// Far above any real state (about 30 KiB); a bigger file is not ours and is not read whole.
constexpr std::size_t kMaxStateFileSize = 1 << 20;

constexpr const char* kProductKeys[kProductCount] = {"mouse", "keyboard", "mousePad", "headset"};

struct StoredBlock {
  Block block;
  const char* key;
};
constexpr StoredBlock kStoredBlocks[] = {
    {Block::Config, "config"},       {Block::KeyTable, "keyTable"},
    {Block::KeyColors, "keyColors"}, {Block::LightFrame, "lightFrame"},
    {Block::MacroArea, "macroArea"}, {Block::RecoilArea, "recoilArea"},
    {Block::Status, "status"},
};
constexpr const char* kHeadsetLedsKey = "headsetLeds";
// Two zones, three bytes per LED.
constexpr std::size_t kHeadsetLedBytes = 2 * kHeadsetLedCount * 3;

// The bytes of a hexadecimal string of exactly `size` bytes; nothing for any other string.
std::optional<std::vector<uint8_t>> FromHex(const Json::Value& value, std::size_t size) {
  if (!value.isString()) return std::nullopt;
  const std::string text = value.asString();
  // The length check comes first, so a string of the wrong size is rejected before any parsing.
  if (text.size() != size * 2) return std::nullopt;
  return hex::ParseBytes(text);
}

std::vector<uint8_t> LedBytes(const HeadsetLedZones& zones) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kHeadsetLedBytes);
  for (const auto& zone : zones) {
    // The order is zone, then LED, then red, green, blue; LedZones reads the bytes back in the
    // same order.
    for (const Rgb& led : zone) bytes.insert(bytes.end(), {led.red, led.green, led.blue});
  }
  return bytes;
}

HeadsetLedZones LedZones(const std::vector<uint8_t>& bytes) {
  HeadsetLedZones zones{};
  std::size_t at = 0;
  for (auto& zone : zones) {
    for (Rgb& led : zone) {
      // The bytes hold exactly kHeadsetLedBytes, because DecodeProduct only calls this after
      // FromHex has checked that size.
      led = {bytes[at], bytes[at + 1], bytes[at + 2]};
      at += 3;
    }
  }
  return zones;
}

bool DecodeProduct(const Json::Value& stored, Product product, DeviceMemory& memory) {
  if (!stored.isObject()) return false;
  for (const StoredBlock& b : kStoredBlocks) {
    if (!stored.isMember(b.key)) continue;
    // The expected size comes from the memory being loaded, so a file can never resize a block.
    auto bytes = FromHex(stored.get(b.key, Json::Value()), memory[b.block].size());
    if (!bytes) return false;
    memory[b.block] = std::move(*bytes);
  }
  if (product == Product::Headset && stored.isMember(kHeadsetLedsKey)) {
    auto bytes = FromHex(stored.get(kHeadsetLedsKey, Json::Value()), kHeadsetLedBytes);
    if (!bytes) return false;
    memory.headsetLeds = LedZones(*bytes);
  }
  return true;
}

}  // namespace

std::string EncodeState(const MemorySet& memory) {
  Json::Value root(Json::objectValue);
  root["version"] = kStateFileVersion;
  for (Product product : kAllProducts) {
    const DeviceMemory& m = memory[IndexOf(product)];
    Json::Value stored(Json::objectValue);
    for (const StoredBlock& b : kStoredBlocks) {
      const std::vector<uint8_t>& bytes = m[b.block];
      // Empty blocks are left out, and DecodeProduct then leaves them as they are.
      if (!bytes.empty()) stored[b.key] = hex::FormatBytes(bytes);
    }
    if (product == Product::Headset) {
      const std::vector<uint8_t> leds = LedBytes(m.headsetLeds);
      // The headset LEDs are always written, because they are not a block.
      stored[kHeadsetLedsKey] = hex::FormatBytes(leds);
    }
    root[kProductKeys[IndexOf(product)]] = std::move(stored);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  return Json::writeString(writer, root) + "\n";
}

bool DecodeState(const std::string& text, MemorySet& memory) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // Deeper nesting makes jsoncpp throw, which is caught below.
  builder["stackLimit"] = 64;
  Json::Value root;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
  } catch (const std::exception&) {
    return false;  // jsoncpp throws when nesting passes the stack limit
  }
  if (!root.isObject()) return false;
  const Json::Value& version = root.get("version", Json::Value());
  if (!version.isInt() || version.asInt() != kStateFileVersion) return false;
  // Products are decoded into this copy, so a failure partway through leaves `memory` untouched.
  MemorySet loaded = memory;
  for (Product product : kAllProducts) {
    const char* key = kProductKeys[IndexOf(product)];
    if (!root.isMember(key)) continue;
    if (!DecodeProduct(root.get(key, Json::Value()), product, loaded[IndexOf(product)])) {
      return false;
    }
  }
  memory = std::move(loaded);
  return true;
}

bool SaveStateFile(const std::string& path, const MemorySet& memory) {
  const std::string text = EncodeState(memory);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the stream, so a failed write shows up in fail().
  out.close();
  return !out.fail();
}

bool LoadStateFile(const std::string& path, MemorySet& memory) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // One byte over the limit: if a file of 1048577 bytes or more is read, gcount reaches 1048577
  // and the load is refused.
  std::string text(kMaxStateFileSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reaching end of file sets failbit, which is normal here; only bad() means the read itself
  // failed.
  if (in.bad()) return false;
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > kMaxStateFileSize) return false;
  text.resize(got);
  return DecodeState(text, memory);
}

}  // namespace skarvel::sim

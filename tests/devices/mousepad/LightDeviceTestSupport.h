// What the tests of the mouse pad and the headset share besides tests/support/DeviceRig.h: the
// factory data with mode codes of the test's own, and readers of what reached the device's
// configuration memory and the disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"
#include "protocol/CommandFrame.h"
#include "sim/VirtualBus.h"
#include "support/DeviceRig.h"
#include "support/TempDir.h"

namespace skarvel::test {

// A program data folder whose "DefaultData" is the project's, except that the mouse pad's and
// the headset's modes have the device codes 0x20 + index, so that a missing or doubled
// translation between mode index and code shows.
class CodedDataDir {
 public:
  static constexpr int32_t kCodeBase = 0x20;

  CodedDataDir() {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(SKARVEL_PROJECT_DIR) / "DefaultData";
    const fs::path to = dir_.path() / "DefaultData";
    fs::create_directories(to);
    for (const char* name : {"MousePad.Json", "HD.Json", "dulvo_light.config"}) {
      fs::copy_file(from / name, to / name);
    }
    JsonFileStore store;
    Json::Value lights = store.ReadJson((from / "default_light.json").string());
    for (Json::ArrayIndex model : {2u, 3u}) {
      Json::Value& modes = lights["DefaultLightName"][model];
      for (Json::ArrayIndex i = 0; i < modes.size(); ++i) {
        modes[i]["value"] = kCodeBase + static_cast<int32_t>(i);
      }
    }
    EXPECT_EQ(store.WriteJson((to / "default_light.json").string(), lights), 0);
  }
  std::string str() const { return dir_.str(); }

 private:
  TempDir dir_;
};

// The data of every WriteConfig request, with its offset.
struct ConfigWrite {
  uint16_t offset = 0;
  std::vector<uint8_t> data;
};
inline std::vector<ConfigWrite> ConfigWrites(const sim::VirtualBus& bus,
                                             sim::Attachment attachment) {
  std::vector<ConfigWrite> writes;
  for (const auto& report : SentReports(bus, attachment)) {
    if (!IsCommandFrame(report) || report[CommandFrame::Code] != CommandCode::WriteConfig) continue;
    const std::size_t length = report[CommandFrame::Length];
    ConfigWrite write;
    write.offset = static_cast<uint16_t>(report[CommandFrame::OffsetLow] |
                                         report[CommandFrame::OffsetHigh] << 8);
    write.data.assign(report.begin() + CommandFrame::Data,
                      report.begin() + CommandFrame::Data + static_cast<std::ptrdiff_t>(length));
    writes.push_back(write);
  }
  return writes;
}

inline std::vector<uint8_t> ConfigBytes(const sim::VirtualBus& bus, sim::Product product,
                                        std::size_t offset, std::size_t count) {
  return MemoryBytes(bus, product, sim::Block::Config, offset, count);
}

// The whole file, or nothing when it cannot be read.
inline std::optional<std::string> FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "Device"[0] of a profile file of the kind.
inline Json::Value ProfileSection(const std::string& kindName, const std::string& profile) {
  const Json::Value document =
      JsonFileStore().ReadJson(UserDataFolder(kindName) + profile + ".Json");
  return json::Element(json::Member(document, "Device"), 0);
}

}  // namespace skarvel::test

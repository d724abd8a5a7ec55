// A mouse object on the virtual bus with a recording page, its own user data folder and the
// installed factory data, for the mouse tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/mouse/TarvelMouseDevice.h"
#include "macros/MacroLibrary.h"
#include "profiles/JsonFileStore.h"
#include "sim/SimTestSupport.h"
#include "sim/VirtualBus.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

namespace skarvel::test {

// Points the program data folder at `dir` for the lifetime of the object.
class ScopedDataDir {
 public:
  explicit ScopedDataDir(const std::string& dir) {
    if (const char* old = std::getenv("SKARVEL_DATA_DIR")) {
      had_ = true;
      old_ = old;
    }
    setenv("SKARVEL_DATA_DIR", dir.c_str(), 1);
  }
  ~ScopedDataDir() {
    if (had_) {
      setenv("SKARVEL_DATA_DIR", old_.c_str(), 1);
    } else {
      unsetenv("SKARVEL_DATA_DIR");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

// The mouse with its lighting thread's hooks open, so that a test can step the preview itself.
class TestMouse : public CTarvelMouseDevice {
 public:
  using CTarvelMouseDevice::CTarvelMouseDevice;
  ~TestMouse() override { StopThreads(); }
  using CTarvelMouseDevice::LightingInterval;
  using CTarvelMouseDevice::LightingStep;
};

inline constexpr int kScreenW = 2560;
inline constexpr int kScreenH = 1440;
inline constexpr const char* kProfileName = "2024_05_06_07_08_09_010";

class MouseRig {
 public:
  explicit MouseRig(const std::string& dataDir = SKARVEL_PROJECT_DIR, DeviceView* view = nullptr)
      : data_(dataDir), device(bus, view != nullptr ? view : &this->view) {
    device.SetProfileFileName(kProfileName);
  }

  void AttachWired() {
    bus.Plug(sim::Attachment::MouseWired);
    ASSERT_EQ(
        device.commandChannel().wiredInterface().Open(
            sim::test::CommandPath(bus, sim::Attachment::MouseWired), true, true, true, false),
        1);
    device.commandChannel().SetConnectionMode(1);
    device.commandChannel().setOpened(true);
  }
  void AttachReceiver() {
    bus.Plug(sim::Attachment::MouseReceiver);
    ASSERT_EQ(
        device.commandChannel().receiverInterface().Open(
            sim::test::CommandPath(bus, sim::Attachment::MouseReceiver), true, true, true, false),
        1);
    device.commandChannel().SetConnectionMode(2);
    device.commandChannel().setOpened(true);
  }
  std::string NotifyPath(sim::Attachment attachment) const {
    return sim::test::PathWith(bus, attachment, "&col03");
  }

  std::vector<uint8_t> Memory(sim::Block block) const {
    return bus.ReadMemory(sim::Product::Mouse, block);
  }
  // Bytes [offset, offset + n) of a block.
  std::vector<uint8_t> Memory(sim::Block block, std::size_t offset, std::size_t n) const {
    const std::vector<uint8_t> all = Memory(block);
    if (offset + n > all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(offset),
            all.begin() + static_cast<std::ptrdiff_t>(offset + n)};
  }

  // The command codes the host sent since the last ClearFrameLog, in order.
  std::vector<uint8_t> SentCodes() const {
    std::vector<uint8_t> codes;
    for (const sim::FrameRecord& f : bus.FrameLog()) {
      if (f.direction == sim::Direction::ToDevice && f.bytes.size() > 3 && f.bytes[0] == 4) {
        codes.push_back(f.bytes[3]);
      }
    }
    return codes;
  }

  std::string ProfilePath() const { return Folder() + kProfileName + ".Json"; }
  std::string Folder() const { return home.dir().str() + "/data/Skarvel QX400-RGB/mouse/"; }
  Json::Value ProfileSection() const {
    return JsonFileStore().ReadJson(ProfilePath())["Device"][0];
  }

  // Macros named macro_1 ... in the mouse's macro list; macro i plays counts[i] key events whose
  // codes tell the macros apart.
  void MakeMacros(const std::vector<int>& counts) {
    MacroLibrary library;
    library.SetFolder(Folder());
    library.LoadList();
    for (std::size_t i = 0; i < counts.size(); ++i) {
      ASSERT_FALSE(library.CreateMacro().empty());
      ASSERT_TRUE(library.SaveEvents(static_cast<int>(i), MacroEvents(i, counts[i])));
    }
  }
  static std::vector<MacroEvent> MacroEvents(std::size_t macro, int count) {
    std::vector<MacroEvent> events;
    for (int e = 0; e < count; ++e) {
      MacroEvent event;
      event.type = kMacroKey;
      event.action = e % 2 == 0 ? MacroAction::kDown : MacroAction::kUp;
      event.button = static_cast<uint8_t>(0x04 + macro);
      event.delay = static_cast<uint16_t>(10 * macro + e);
      events.push_back(event);
    }
    return events;
  }

  ScopedXdgHome home;

 private:
  ScopedDataDir data_;

 public:
  sim::VirtualBus bus;
  RecordingView view;
  TestMouse device;
};

}  // namespace skarvel::test

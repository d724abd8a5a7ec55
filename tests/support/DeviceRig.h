// What the tests of the device objects share: the program data folder pointed where a test
// wants it, a device's command channel opened on a virtual device, readers of what the host sent
// and of the virtual device's memory, macros in a user data folder, and DeviceRig, a device object
// on the virtual bus with a recording page and a user data folder of its own.
//
// Header only: the helpers need the device objects and the virtual bus, which the tests of the
// device classes link and the other users of tests/support do not.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "devices/TarvelUSBDevice.h"
#include "macros/MacroLibrary.h"
#include "profiles/JsonFileStore.h"
#include "protocol/CommandFrame.h"
#include "sim/SimTestSupport.h"
#include "sim/VirtualBus.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

namespace skarvel::test {

// Points SKARVEL_DATA_DIR (the program data folder with "DefaultData") at `dir` for the lifetime
// of the object and restores the previous value afterwards.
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
  ScopedDataDir(const ScopedDataDir&) = delete;
  ScopedDataDir& operator=(const ScopedDataDir&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// Opens the command channel of `device` on the attachment's command interface (plugged first), as
// the window does: a receiver's through the channel's receiver interface (connection mode 2),
// any other through its wired interface.
inline void AttachCommand(CTarvelUSBDevice& device, sim::VirtualBus& bus,
                          sim::Attachment attachment) {
  if (!bus.IsPlugged(attachment)) bus.Plug(attachment);
  CommandChannel& channel = device.commandChannel();
  const bool receiver = sim::IsReceiver(attachment);
  HidChannel& port = receiver ? channel.receiverInterface() : channel.wiredInterface();
  ASSERT_EQ(port.Open(sim::test::CommandPath(bus, attachment), {.forRead = true, .forWrite = true}), 1);
  channel.SetConnectionMode(receiver ? 2 : 1);
  channel.setOpened(true);
}

// The reports the host sent to an attachment, oldest first.
inline std::vector<std::vector<uint8_t>> SentReports(const sim::VirtualBus& bus,
                                                     sim::Attachment attachment) {
  std::vector<std::vector<uint8_t>> sent;
  for (const sim::FrameRecord& frame : bus.FrameLog()) {
    if (frame.direction == sim::Direction::ToDevice && frame.attachment == attachment) {
      sent.push_back(frame.bytes);
    }
  }
  return sent;
}

inline bool IsCommandFrame(const std::vector<uint8_t>& report) {
  return report.size() == CommandFrame::kSize && report[0] == CommandFrame::kReportId;
}

// The command codes the host sent to an attachment, or to any, in order.
inline std::vector<uint8_t> SentCommands(const sim::VirtualBus& bus, sim::Attachment attachment) {
  std::vector<uint8_t> codes;
  for (const auto& report : SentReports(bus, attachment)) {
    if (IsCommandFrame(report)) codes.push_back(report[CommandFrame::Code]);
  }
  return codes;
}
inline std::vector<uint8_t> SentCommands(const sim::VirtualBus& bus) {
  std::vector<uint8_t> codes;
  for (const sim::FrameRecord& frame : bus.FrameLog()) {
    if (frame.direction == sim::Direction::ToDevice && IsCommandFrame(frame.bytes)) {
      codes.push_back(frame.bytes[CommandFrame::Code]);
    }
  }
  return codes;
}

// Bytes [offset, offset + n) of a memory block of the virtual device; empty when the block is
// shorter.
inline std::vector<uint8_t> MemoryBytes(const sim::VirtualBus& bus, sim::Product product,
                                        sim::Block block, std::size_t offset, std::size_t n) {
  const std::vector<uint8_t> all = bus.ReadMemory(product, block);
  if (offset + n > all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(offset),
          all.begin() + static_cast<std::ptrdiff_t>(offset + n)};
}

// `count` key events of macro `macro`: presses and releases of a key whose code (0x04 + macro)
// and delays tell the macros apart.
inline std::vector<MacroEvent> MacroEvents(std::size_t macro, int count) {
  std::vector<MacroEvent> events;
  for (int e = 0; e < count; ++e) {
    MacroEvent event;
    event.type = kMacroKey;
    event.action = e % 2 == 0 ? MacroAction::kDown : MacroAction::kUp;
    event.button = static_cast<uint8_t>(0x04 + macro);
    event.delay = static_cast<uint16_t>(10 * macro + static_cast<std::size_t>(e));
    events.push_back(event);
  }
  return events;
}

// Macros named macro_1 ... in the macro list of `folder`; macro i plays counts[i] MacroEvents.
inline void MakeMacros(const std::string& folder, const std::vector<int>& counts) {
  std::filesystem::create_directories(folder);
  MacroLibrary library;
  library.SetFolder(folder);
  library.LoadList();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    ASSERT_FALSE(library.CreateMacro().empty());
    ASSERT_TRUE(library.SaveEvents(static_cast<int>(i), MacroEvents(i, counts[i])));
  }
}

// The profile file name every rig's device uses.
inline constexpr const char* kRigProfileName = "2024_05_06_07_08_09_010";

// A device object on the virtual bus with a recording page (or the test's own), a fresh user
// data folder and the factory data of `dataDir` (the project's by default). `Device` is built from
// the bus and the page. The members are public for the tests; they are built in the order
// declared, so the device is destroyed first.
template <typename Device>
class DeviceRig {
 public:
  // `wired` and `receiver` are the product's two attachments; `kindName` names its user data
  // folder and factory profile.
  DeviceRig(sim::Attachment wired, sim::Attachment receiver, std::string_view kindName,
            const std::string& dataDir = SKARVEL_PROJECT_DIR, DeviceView* page = nullptr)
      : wired_(wired),
        receiver_(receiver),
        kindName_(kindName),
        data_(dataDir),
        device(bus, page != nullptr ? page : &view) {
    device.SetProfileFileName(kRigProfileName);
  }

  void AttachWired() { AttachCommand(device, bus, wired_); }
  void AttachReceiver() { AttachCommand(device, bus, receiver_); }
  std::string NotifyPath(sim::Attachment attachment) const {
    return sim::test::PathWith(bus, attachment, "&col03");
  }

  std::vector<uint8_t> Memory(sim::Block block) const {
    return bus.ReadMemory(sim::ProductOf(wired_), block);
  }
  // Bytes [offset, offset + n) of a block; empty when the block is shorter.
  std::vector<uint8_t> Memory(sim::Block block, std::size_t offset, std::size_t n) const {
    return MemoryBytes(bus, sim::ProductOf(wired_), block, offset, n);
  }
  void Poke(sim::Block block, std::size_t offset, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(bus.WriteMemory(sim::ProductOf(wired_), block, offset, bytes));
  }

  // The command codes the host sent since the last ClearFrameLog, in order.
  std::vector<uint8_t> SentCodes() const { return SentCommands(bus); }
  int CountSent(uint8_t code) const {
    int n = 0;
    for (uint8_t c : SentCodes()) n += c == code ? 1 : 0;
    return n;
  }

  std::string Folder() const {
    return home.dir().str() + "/data/Skarvel QX400-RGB/" + kindName_ + "/";
  }
  std::string ProfilePath() const { return Folder() + kRigProfileName + ".Json"; }
  Json::Value ProfileSection() const {
    return JsonFileStore().ReadJson(ProfilePath())["Device"][0];
  }
  // The factory profile with `edit` applied, as the user's current profile file.
  template <typename Edit>
  void WriteProfile(Edit edit) {
    Json::Value document = JsonFileStore().ReadJson(std::string(SKARVEL_PROJECT_DIR) +
                                                    "/DefaultData/" + kindName_ + ".Json");
    ASSERT_TRUE(document["Device"][0].isObject());
    edit(document["Device"][0]);
    std::filesystem::create_directories(Folder());
    ASSERT_EQ(JsonFileStore().WriteJson(ProfilePath(), document), 0);
  }

  // Macros macro_1 ... in the device's macro list (MakeMacros).
  void MakeMacros(const std::vector<int>& counts) { test::MakeMacros(Folder(), counts); }

  ScopedXdgHome home;

 private:
  sim::Attachment wired_;
  sim::Attachment receiver_;
  std::string kindName_;
  ScopedDataDir data_;

 public:
  sim::VirtualBus bus;
  RecordingView view;
  Device device;
};

}  // namespace skarvel::test

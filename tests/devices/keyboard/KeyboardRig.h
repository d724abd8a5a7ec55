// A keyboard object on the virtual bus with a recording page, its own user data folder and the
// installed factory data, for the keyboard tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "devices/keyboard/TarvelKeyboardDevice.h"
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

// A clock the test moves by hand. The keyboard only asks it for the time here: the tests step
// the lighting themselves instead of running the lighting thread.
class HandClock : public LightingClock {
 public:
  time_point Now() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, time_point,
                 const std::function<bool()>& wake) override {
    changed.wait(lock, wake);
  }
  void Advance(std::chrono::milliseconds step) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += step;
  }

 private:
  mutable std::mutex mutex_;
  time_point now_ = time_point{} + std::chrono::hours(1);
};

// The keyboard with the lighting step and the notification handler opened to the tests, and a
// way to wait for the listener without sleeping.
class TestKeyboard : public CTarvelKeyboardDevice {
 public:
  using CTarvelKeyboardDevice::CTarvelKeyboardDevice;
  ~TestKeyboard() override { StopThreads(); }

  // One pass of the lighting thread: the step, then the paint (and the frame).
  void Pass() {
    {
      std::lock_guard<std::recursive_mutex> lock(AnimationLock());
      LightingStep();
    }
    ShowLights();
  }
  int Interval() { return LightingInterval(); }
  void Deliver(uint16_t value, NotifySource source) { OnNotification(value, source); }

  // Waits until the listeners have handed over `count` notifications in all (bounded).
  bool WaitForNotifications(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return delivered_ >= count; });
  }

 protected:
  void OnNotification(uint16_t value, NotifySource source) override {
    CTarvelKeyboardDevice::OnNotification(value, source);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++delivered_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int delivered_ = 0;
};

inline constexpr const char* kProfileName = "2024_05_06_07_08_09_010";

class KeyboardRig {
 public:
  KeyboardRig() : data_(SKARVEL_PROJECT_DIR), device(bus, &view) {
    device.SetProfileFileName(kProfileName);
    device.SetLightingClock(clock);
  }

  void AttachWired() {
    bus.Plug(sim::Attachment::KeyboardWired);
    ASSERT_EQ(
        device.commandChannel().wiredInterface().Open(
            sim::test::CommandPath(bus, sim::Attachment::KeyboardWired), true, true, true, false),
        1);
    device.commandChannel().SetConnectionMode(1);
    device.commandChannel().setOpened(true);
  }
  void AttachReceiver() {
    bus.Plug(sim::Attachment::KeyboardReceiver);
    ASSERT_EQ(device.commandChannel().receiverInterface().Open(
                  sim::test::CommandPath(bus, sim::Attachment::KeyboardReceiver), true, true, true,
                  false),
              1);
    device.commandChannel().SetConnectionMode(2);
    device.commandChannel().setOpened(true);
  }
  std::string NotifyPath(sim::Attachment attachment) const {
    return sim::test::PathWith(bus, attachment, "&col03");
  }

  std::vector<uint8_t> Memory(sim::Block block) const {
    return bus.ReadMemory(sim::Product::Keyboard, block);
  }
  std::vector<uint8_t> Memory(sim::Block block, std::size_t offset, std::size_t n) const {
    const std::vector<uint8_t> all = Memory(block);
    if (offset + n > all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(offset),
            all.begin() + static_cast<std::ptrdiff_t>(offset + n)};
  }
  void Poke(sim::Block block, std::size_t offset, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(bus.WriteMemory(sim::Product::Keyboard, block, offset, bytes));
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
  int CountSent(uint8_t code) const {
    int n = 0;
    for (uint8_t c : SentCodes()) n += c == code ? 1 : 0;
    return n;
  }

  std::string Folder() const { return home.dir().str() + "/data/Skarvel QX400-RGB/keyboard/"; }
  std::string ProfilePath() const { return Folder() + kProfileName + ".Json"; }
  Json::Value ProfileSection() const {
    return JsonFileStore().ReadJson(ProfilePath())["Device"][0];
  }
  // The factory profile with `edit` applied, as the user's current profile file.
  template <typename Edit>
  void WriteProfile(Edit edit) {
    Json::Value document =
        JsonFileStore().ReadJson(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/keyboard.Json");
    ASSERT_TRUE(document["Device"][0].isObject());
    edit(document["Device"][0]);
    std::filesystem::create_directories(Folder());
    ASSERT_EQ(JsonFileStore().WriteJson(ProfilePath(), document), 0);
  }

  // Macros macro_1 ... in the keyboard's macro list; macro i plays counts[i] key events whose
  // codes tell the macros apart.
  void MakeMacros(const std::vector<int>& counts) {
    std::filesystem::create_directories(Folder());
    MacroLibrary library;
    library.SetFolder(Folder());
    library.LoadList();
    for (std::size_t i = 0; i < counts.size(); ++i) {
      ASSERT_FALSE(library.CreateMacro().empty());
      std::vector<MacroEvent> events;
      for (int e = 0; e < counts[i]; ++e) {
        MacroEvent event;
        event.type = kMacroKey;
        event.action = e % 2 == 0 ? MacroAction::kDown : MacroAction::kUp;
        event.button = static_cast<uint8_t>(0x04 + i);
        event.delay = static_cast<uint16_t>(10 * i + static_cast<std::size_t>(e));
        events.push_back(event);
      }
      ASSERT_TRUE(library.SaveEvents(static_cast<int>(i), events));
    }
  }

  ScopedXdgHome home;

 private:
  ScopedDataDir data_;

 public:
  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
  sim::VirtualBus bus;
  RecordingView view;
  TestKeyboard device;
};

}  // namespace skarvel::test

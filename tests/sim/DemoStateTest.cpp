// The demo state file shared by programs running at once: each keeps what it changed and leaves
// what another changed meanwhile, and a reader never finds the file half written.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/AudioProperties.h"
#include "sim/DemoState.h"
#include "support/TempDir.h"

namespace skarvel::sim {
namespace {

using audio::EmulatedAudioConfLib;
using audio::PropertyAccess;
using audio::PropertyValue;

// One program's view: its own virtual devices, started from the file.
struct Program {
  explicit Program(const std::string& path) : file(path) {
    bus.PlugAll();
    EXPECT_TRUE(file.Load(bus));
  }
  VirtualBus bus;
  DemoStateFile file;
};

uint8_t ConfigByte(const std::string& path, Product product, std::size_t offset = 100) {
  VirtualBus bus;
  bus.PlugAll();
  EXPECT_TRUE(bus.LoadState(path));
  return bus.ReadMemory(product, Block::Config).at(offset);
}

void SetVoice(EmulatedAudioConfLib& chip, int voice) {
  chip.Load();
  chip.CreateDeviceList();
  PropertyValue value = PropertyValue::Number(voice);
  chip.PropertyControl(EmulatedAudioConfLib::kHeadsetInput, audio::prop::kMagicVoiceSelection,
                       value, std::nullopt, PropertyAccess::Write);
}

TEST(DemoStateFile, EachRunKeepsWhatItChangedAndLeavesTheOthersChanges) {
  test::TempDir dir;
  const std::string path = (dir / "state.json").string();
  {
    Program first(path);
    ASSERT_TRUE(first.file.Save(first.bus, nullptr));
  }

  // Three programs start from the same file: a window, a script, and one that only watches.
  Program window(path), script(path), watcher(path);
  EmulatedAudioConfLib windowChip, scriptChip;
  window.file.RestoreAudio(windowChip);
  script.file.RestoreAudio(scriptChip);
  ASSERT_TRUE(script.bus.WriteMemory(Product::Keyboard, Block::Config, 100, {0x5A}));
  SetVoice(scriptChip, 2);
  ASSERT_TRUE(script.file.Save(script.bus, &scriptChip));
  // Two changes to one block, at different bytes (two sensitivity stages, say).
  ASSERT_TRUE(script.bus.WriteMemory(Product::Mouse, Block::Config, 101, {0x3C}));
  ASSERT_TRUE(script.file.Save(script.bus, &scriptChip));
  ASSERT_TRUE(window.bus.WriteMemory(Product::Mouse, Block::Config, 100, {0xA5}));
  ASSERT_TRUE(window.file.Save(window.bus, &windowChip));
  ASSERT_TRUE(watcher.file.Save(watcher.bus, nullptr));

  EXPECT_EQ(ConfigByte(path, Product::Keyboard), 0x5A) << "the script's change was lost";
  EXPECT_EQ(ConfigByte(path, Product::Mouse), 0xA5) << "the window's change was lost";
  EXPECT_EQ(ConfigByte(path, Product::Mouse, 101), 0x3C)
      << "the window's block undid the script's byte";
  Program next(path);
  EmulatedAudioConfLib nextChip;
  next.file.RestoreAudio(nextChip);
  PropertyValue voice;
  ASSERT_EQ(nextChip.Peek(EmulatedAudioConfLib::kHeadsetInput, audio::prop::kMagicVoiceSelection,
                          voice),
            audio::AudioResult::kOk);
  int32_t selected = 0;
  ASSERT_TRUE(voice.ToInt(selected));
  EXPECT_EQ(selected, 2) << "the window's unchanged chip undid the script's voice";
}

TEST(DemoStateFile, AReaderNeverFindsTheFileHalfWritten) {
  test::TempDir dir;
  const std::string path = (dir / "state.json").string();
  Program writer(path);
  ASSERT_TRUE(writer.file.Save(writer.bus, nullptr));
  std::atomic<bool> done{false};
  std::thread saving([&] {
    for (int i = 0; i < 150; ++i) {
      writer.bus.WriteMemory(Product::Mouse, Block::Config, 100, {static_cast<uint8_t>(i)});
      writer.file.Save(writer.bus, nullptr);
    }
    done = true;
  });
  int reads = 0;
  while (!done) {
    VirtualBus reader;
    reader.PlugAll();
    ASSERT_TRUE(reader.LoadState(path)) << "after " << reads << " reads";
    ++reads;
  }
  saving.join();
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace skarvel::sim

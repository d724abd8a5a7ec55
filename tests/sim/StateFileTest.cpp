// Device memory saved to and loaded from a file, and files that must not be trusted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SimTestSupport.h"
#include "sim/StateFile.h"
#include "support/TempDir.h"

namespace skarvel::sim::test {
namespace {

// The colours of headset LED zones 0x22 and 0x44 are appended as three-byte entries, so a state
// round trip is checked for LEDs as well as memory blocks.
std::vector<Bytes> AllMemory(const VirtualBus& bus) {
  std::vector<Bytes> all;
  for (Product p : kAllProducts) {
    for (std::size_t b = 0; b < kBlockCount; ++b) all.push_back(bus.ReadMemory(p, Block(b)));
  }
  for (uint8_t zone : {0x22, 0x44}) {
    for (const Rgb& led : bus.HeadsetLeds(zone)) all.push_back({led.red, led.green, led.blue});
  }
  return all;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the text byte for byte. The temporary stream is closed at the end of the
  // statement, so the file is complete before LoadState reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// The result is the hex text of `bytes` equal bytes. Hex(6, 'B') gives twelve 'B' digits, which
// load as six 0xBB bytes.
std::string Hex(std::size_t bytes, char digit = 'a') {
  return std::string(bytes * 2, digit);
}

TEST(SimState, SavedMemoryComesBackInAFreshBus) {
  skarvel::test::TempDir dir;
  const std::string path = (dir / "devices.json").string();
  VirtualBus bus;
  bus.PlugAll();
  Host mouse(bus, Attachment::MouseReceiver);
  Host keyboard(bus, Attachment::KeyboardWired);
  // Writes cover several products and blocks: a configuration range, the recoil and macro areas,
  // the key table and colour page 3. The headset LED is set by output report, and the mouse status
  // directly.
  ASSERT_TRUE(mouse.WriteBlock(0x06, 128, Pattern(66, 1), 24));
  ASSERT_TRUE(mouse.WriteBlock(0x17, 0, Pattern(300, 2), 56));
  ASSERT_TRUE(keyboard.WriteBlock(0x09, 0, Pattern(432, 3), 56));
  ASSERT_TRUE(keyboard.WriteBlock(0x0B, 3 * 512, Pattern(432, 4), 56));
  ASSERT_TRUE(keyboard.WriteBlock(0x15, 0, Pattern(200, 5), 56));
  bus.SetStatus(Product::Mouse, {17, 2, 0, 1, 0, 1});
  auto headset = OpenPath(bus, CommandPath(bus, Attachment::Headset));
  Bytes led(17, 0);
  led[0] = 0xFF;
  led[1] = 0x44;
  led[2] = 0xAD;
  led[4] = 0x99;
  ASSERT_TRUE(headset->SendOutputReport(led.data(), led.size()));
  ASSERT_TRUE(bus.SaveState(path));

  VirtualBus fresh;
  // The fresh bus must differ first, so the equality after loading proves that LoadState restored
  // the state.
  ASSERT_NE(AllMemory(fresh), AllMemory(bus));
  ASSERT_TRUE(fresh.LoadState(path));
  EXPECT_EQ(AllMemory(fresh), AllMemory(bus));
  EXPECT_EQ(fresh.HeadsetLeds(0x44)[7].red, 0x99);
  // Nothing but the named file was written.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "devices.json");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(SimState, AFileWithSomeProductsOrBlocksLeavesTheRestAlone) {
  skarvel::test::TempDir dir;
  const std::string path = (dir / "partial.json").string();
  // A file naming only the mouse pad's status loads. The unknown keys "future" and
  // "headset.unknown" are passed over rather than refused.
  WriteFile(path, R"({"version": 1, "mousePad": {"status": ")" + Hex(6, 'B') +
                      R"("}, "future": [1, 2], "headset": {"unknown": true}})");
  VirtualBus factory;
  VirtualBus bus;
  ASSERT_TRUE(bus.LoadState(path));
  EXPECT_EQ(bus.ReadMemory(Product::MousePad, Block::Status), Bytes(6, 0xBB));
  EXPECT_EQ(bus.ReadMemory(Product::MousePad, Block::Config),
            factory.ReadMemory(Product::MousePad, Block::Config));
  EXPECT_EQ(bus.ReadMemory(Product::Keyboard, Block::KeyTable),
            factory.ReadMemory(Product::Keyboard, Block::KeyTable));
}

TEST(SimState, UnusableFilesAreRefusedAndChangeNoMemory) {
  // 1024 bytes is the configuration block's size. Each bad case below differs from a valid file in
  // one way: a block one byte short (1023), one byte long (49 against the 48-byte mouse key
  // table), 13 digits, or a non-hex digit.
  const std::string goodConfig = Hex(1024, '1');
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "device memory"},
      {"truncated", R"({"version": 1, "mouse": {"config": ")" + goodConfig},
      {"array", "[1]"},
      {"no version", R"({"mouse": {"config": ")" + goodConfig + R"("}})"},
      {"other version", R"({"version": 2, "mouse": {"config": ")" + goodConfig + R"("}})"},
      {"version as text", R"({"version": "1"})"},
      {"product not an object", R"({"version": 1, "keyboard": "all"})"},
      {"block not a string", R"({"version": 1, "mouse": {"keyTable": [1, 2, 3]}})"},
      {"block too short", R"({"version": 1, "mouse": {"config": ")" + Hex(1023) + R"("}})"},
      {"block too long", R"({"version": 1, "mouse": {"keyTable": ")" + Hex(49) + R"("}})"},
      {"odd digit count", R"({"version": 1, "mouse": {"status": "0102030405060"}})"},
      {"not hexadecimal", R"({"version": 1, "mouse": {"status": "01020304050g"}})"},
      {"block the product lacks", R"({"version": 1, "headset": {"keyTable": "000000"}})"},
      // The first product is good; the file is still refused as a whole.
      {"one bad block among good ones", R"({"version": 1, "mouse": {"config": ")" + goodConfig +
                                            R"("}, "keyboard": {"status": "00"}})"},
      {"LED colours of the wrong size", R"({"version": 1, "headset": {"headsetLeds": "00"}})"},
      {"deep nesting", std::string(5000, '[') + std::string(5000, ']')},
      {"too large", R"({"version": 1, "pad": ")" + std::string(2 << 20, 'x') + R"("})"},
  };
  skarvel::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "state.json";
    WriteFile(path, c.text);
    VirtualBus bus;
    const auto before = AllMemory(bus);
    // A fresh bus per case holds factory memory, so any partial load before the refusal would show
    // up in the comparison.
    EXPECT_FALSE(bus.LoadState(path.string()));
    EXPECT_EQ(AllMemory(bus), before);
  }
  VirtualBus bus;
  // A missing file and a folder path are refused like unreadable contents.
  EXPECT_FALSE(bus.LoadState((dir / "missing.json").string()));
  EXPECT_FALSE(bus.LoadState(dir.str()));  // a folder
}

TEST(SimState, SavingToAnUnwritablePlaceFails) {
  skarvel::test::TempDir dir;
  VirtualBus bus;
  EXPECT_FALSE(bus.SaveState((dir / "no-such-folder" / "state.json").string()));
  EXPECT_FALSE(bus.SaveState(dir.str()));
  // No failed save may leave a partial or temporary file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace skarvel::sim::test

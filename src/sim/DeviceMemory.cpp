#include "sim/DeviceMemory.h"

#include <algorithm>

namespace skarvel::sim {

namespace {

// Indexed by Product.
constexpr std::array<ProductTraits, kProductCount> kTraits = {{
    // code, firmware, profiles, LEDs, key slots, macro units, recoil, key lighting
    {1, 0x0105, 8, 15, 16, 8, true, false},     // mouse
    {2, 0x0120, 8, 126, 144, 32, false, true},  // keyboard
    {3, 0x0101, 4, 15, 0, 0, false, false},     // mouse pad
    {4, 0x0100, 4, 13, 0, 0, false, false},     // headset
}};

// Sensor of the mouse and its sensitivity scale: 55 steps of 100 from 200 (the firmware switches
// to steps of 200 above 5000, which puts the top of the scale at 6400).
constexpr uint16_t kMouseSensorId = 0x3325;
constexpr uint8_t kMouseSensitivityStep = 100;
constexpr uint16_t kMouseSensitivitySteps = 55;
constexpr uint16_t kMouseLowestSensitivity = 200;

constexpr SlotAssignment kMouseButtonDefaults[] = {
    {0x10, 0x01, 0},     // 0 left
    {0x10, 0x02, 0},     // 1 right
    {0x10, 0x04, 0},     // 2 middle
    {0x10, 0x10, 0},     // 3 forward
    {0x10, 0x08, 0},     // 4 back
    {0x13, 1, 0},        // 5 stage up
    {0x13, 2, 0},        // 6 stage down
    {0x13, 3, 0},        // 7 stage cycle
    {0xA0, 0x1B, 0},     // 8
    {0x16, 0x90, 0x01},  // 9 sensitivity shift
    {0x14, 0x78, 0x02},  // 10 fire key: interval 120, count 2
};

// The mouse's key table as shipped: which logical button sits in each of the 16 slots. The
// order follows the switch matrix, not the button numbers, so that a host which assumed slot =
// button would go wrong; -1 marks a spare slot, filled from kMouseSpareAssignments in order.
constexpr int8_t kMouseSlotButtons[16] = {2, 0, -1, 1, 4, 3, -1, 7, 5, 6, -1, 10, 8, -1, 9, -1};
// Assignments of the spare slots; none equals a button's factory assignment.
constexpr SlotAssignment kMouseSpareAssignments[] = {
    {0x10, 0x20, 0},     // sixth button code
    {0x00, 0x00, 0},     // disabled
    {0x10, 0x40, 0},     // seventh button code
    {0x20, 0x00, 0x2C},  // keyboard space
    {0x20, 0x01, 0x06},  // left control + C
};

// Keyboard factory assignments: keys sending a keyboard usage, the modifiers (param1 = the
// modifier bit) and the special functions; every other key of the 126 is (0x20, 0, 0).
struct KeyUsage {
  uint8_t key;
  uint8_t usage;
};
constexpr KeyUsage kKeyUsages[] = {
    {0, 0x29},   {1, 0x3A},   {2, 0x3B},   {3, 0x3C},   {4, 0x3D},   {5, 0x3E},   {6, 0x3F},
    {7, 0x40},   {8, 0x41},   {9, 0x42},   {10, 0x43},  {11, 0x44},  {12, 0x45},  {13, 0x46},
    {14, 0x47},  {15, 0x48},  {21, 0x35},  {22, 0x1E},  {23, 0x1F},  {24, 0x20},  {25, 0x21},
    {26, 0x22},  {27, 0x23},  {28, 0x24},  {29, 0x25},  {30, 0x26},  {31, 0x27},  {32, 0x2D},
    {33, 0x2E},  {34, 0x2A},  {35, 0x49},  {36, 0x4A},  {37, 0x4B},  {38, 0x53},  {39, 0x54},
    {40, 0x55},  {41, 0x56},  {42, 0x2B},  {43, 0x14},  {44, 0x1A},  {45, 0x08},  {46, 0x15},
    {47, 0x17},  {48, 0x1C},  {49, 0x18},  {50, 0x0C},  {51, 0x12},  {52, 0x13},  {53, 0x2F},
    {54, 0x30},  {55, 0x32},  {56, 0x4C},  {57, 0x4D},  {58, 0x4E},  {59, 0x5F},  {60, 0x60},
    {61, 0x61},  {62, 0x31},  {63, 0x39},  {64, 0x04},  {65, 0x16},  {66, 0x07},  {67, 0x09},
    {68, 0x0A},  {69, 0x0B},  {70, 0x0D},  {71, 0x0E},  {72, 0x0F},  {73, 0x33},  {74, 0x34},
    {75, 0x28},  {76, 0x5C},  {77, 0x5D},  {78, 0x5E},  {79, 0x8A},  {80, 0x8B},  {81, 0x90},
    {82, 0x91},  {83, 0x88},  {85, 0x1D},  {86, 0x1B},  {87, 0x06},  {88, 0x19},  {89, 0x05},
    {90, 0x11},  {91, 0x10},  {92, 0x36},  {93, 0x37},  {94, 0x38},  {96, 0x52},  {97, 0x59},
    {98, 0x5A},  {99, 0x5B},  {100, 0x87}, {101, 0x89}, {102, 0x64}, {103, 0x85}, {108, 0x2C},
    {111, 0x65}, {113, 0x50}, {114, 0x51}, {115, 0x4F}, {116, 0x62}, {117, 0x63}, {118, 0x58},
    {119, 0x57},
};
constexpr KeyUsage kModifierKeys[] = {{84, 0x02},  {95, 0x20},  {105, 0x01}, {106, 0x08},
                                      {107, 0x04}, {109, 0x40}, {112, 0x10}, {125, 0x80}};
struct SpecialKey {
  uint8_t key;
  SlotAssignment assignment;
};
constexpr SpecialKey kSpecialKeys[] = {
    {16, {0xA0, 0x1B, 0}},  {17, {0xA0, 0x24, 0}},  {110, {0xA0, 0x01, 0}}, {120, {0xD0, 0xA2, 1}},
    {121, {0xD0, 0xA2, 2}}, {122, {0xD0, 0xA2, 3}}, {123, {0xD0, 0xA2, 4}}, {124, {0xD0, 0xA2, 5}},
};

// Spare keyboard slots carry F13 upwards (usage 0x68 on): keys this keyboard does not have, so
// no logical key's factory assignment can be found there.
constexpr uint8_t kKeyboardSpareFirstUsage = 0x68;
// The keyboard's slot order: entry i of the factory list sits in slot (i x 37 + 11) mod 144.
// 37 is prime to 144, so this is a permutation that scatters neighbouring keys.
constexpr std::size_t kKeyboardSlotStep = 37;
constexpr std::size_t kKeyboardSlotStart = 11;

const std::array<SlotAssignment, kKeyboardLightCount>& KeyboardDefaultsTable() {
  static const std::array<SlotAssignment, kKeyboardLightCount> table = [] {
    std::array<SlotAssignment, kKeyboardLightCount> t{};
    t.fill(SlotAssignment{0x20, 0, 0});
    for (const KeyUsage& k : kKeyUsages) t[k.key] = {0x20, 0, k.usage};
    for (const KeyUsage& k : kModifierKeys) t[k.key] = {0x20, k.usage, 0};
    for (const SpecialKey& k : kSpecialKeys) t[k.key] = k.assignment;
    return t;
  }();
  return table;
}

struct Palette {
  uint8_t red, green, blue;
};
// One colour per factory profile (and per stage of the mouse), so profiles are told apart.
constexpr Palette kProfileColours[8] = {
    {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0x80, 0x00}, {0x00, 0xFF, 0xB4}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00},
};

void Put16(std::vector<uint8_t>& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutSlot(std::vector<uint8_t>& table, std::size_t slot, const SlotAssignment& a) {
  table[slot * 3] = a.type;
  table[slot * 3 + 1] = a.param1;
  table[slot * 3 + 2] = a.param2;
}

// The lighting part shared by all profile blocks: brightness 4, middle speed, one colour.
void PutLighting(std::vector<uint8_t>& config, std::size_t base, uint8_t effect, std::size_t p) {
  const Palette& c = kProfileColours[p % std::size(kProfileColours)];
  config[base + ProfileByte::kEffect] = effect;
  config[base + ProfileByte::kBrightness] = 4;
  config[base + ProfileByte::kSpeed] = 4 - 2;
  config[base + ProfileByte::kDirection] = 0;
  config[base + ProfileByte::kMultiColor] = p == 0 ? 1 : 0;
  config[base + ProfileByte::kRed] = c.red;
  config[base + ProfileByte::kGreen] = c.green;
  config[base + ProfileByte::kBlue] = c.blue;
}

std::vector<uint8_t> DeviceInfoOf(Product product) {
  const ProductTraits& t = TraitsOf(product);
  std::vector<uint8_t> info(kDeviceInfoSize, 0);
  Put16(info, DeviceInfoByte::kFirmwareVersion, t.firmwareVersion);
  info[DeviceInfoByte::kProductCode] = t.productCode;
  info[DeviceInfoByte::kProfileCount] = t.profileCount;
  info[DeviceInfoByte::kLedCount] = t.ledCount;
  info[DeviceInfoByte::kKeySlots] = t.keySlots;
  info[DeviceInfoByte::kMacroUnits] = t.macroUnits;
  info[DeviceInfoByte::kRecoilUnits] =
      t.hasRecoilArea ? static_cast<uint8_t>(kRecoilAreaSize / kMacroUnitSize) : 0;
  if (product == Product::Mouse) {
    Put16(info, DeviceInfoByte::kSensorId, kMouseSensorId);
    info[DeviceInfoByte::kSensitivityStep] = kMouseSensitivityStep;
    Put16(info, DeviceInfoByte::kSensitivitySteps, kMouseSensitivitySteps);
    Put16(info, DeviceInfoByte::kLowestSensitivity, kMouseLowestSensitivity);
  }
  return info;
}

std::vector<uint8_t> MouseConfig() {
  // Stage sensitivities as slider steps: 400, 800, 1600, 3200 and 6400 on the sensor's scale.
  constexpr uint16_t kStageSteps[MouseProfileByte::kStageCount] = {2, 6, 14, 30, 55};
  std::vector<uint8_t> config(kConfigSize, 0);
  for (std::size_t p = 0; p < TraitsOf(Product::Mouse).profileCount; ++p) {
    const std::size_t base = p * MouseProfileByte::kStride;
    PutLighting(config, base, 0, p);
    config[base + MouseProfileByte::kReportRate] = 3;
    config[base + MouseProfileByte::kActiveStage] = 1;
    for (std::size_t s = 0; s < MouseProfileByte::kStageCount; ++s) {
      const std::size_t at = base + MouseProfileByte::kStages + s * MouseProfileByte::kStageSize;
      const Palette& c = kProfileColours[s];
      config[at] = 1;      // active
      config[at + 1] = 0;  // X and Y together
      Put16(config, at + 2, kStageSteps[s]);
      Put16(config, at + 4, kStageSteps[s]);
      config[at + 6] = c.red;
      config[at + 7] = c.green;
      config[at + 8] = c.blue;
    }
    config[base + MouseProfileByte::kScreenFlag] = 1;
    Put16(config, base + MouseProfileByte::kScreenWidth, 1920);
    Put16(config, base + MouseProfileByte::kScreenHeight, 1080);
  }
  config[ProfileByte::kProfile] = 0;
  return config;
}

std::vector<uint8_t> KeyboardConfig() {
  std::vector<uint8_t> config(kConfigSize, 0);
  // Ascending, so that where blocks overlap the later block's first byte wins, as it does when
  // the firmware writes them.
  for (std::size_t p = 0; p < TraitsOf(Product::Keyboard).profileCount; ++p) {
    const std::size_t base = p * KeyboardProfileByte::kStride;
    config[base + ProfileByte::kProfile] = 0;
    PutLighting(config, base, 4, p);
    config[base + KeyboardProfileByte::kPollingRate] = 3;
    config[base + KeyboardProfileByte::kCustomGroup] = 0;
  }
  config[ProfileByte::kProfile] = 0;
  return config;
}

// The mouse pad and the headset keep one lighting block, for profile 0 at offset 0.
std::vector<uint8_t> LightingConfig() {
  std::vector<uint8_t> config(kConfigSize, 0);
  PutLighting(config, 0, 1, 0);
  return config;
}

std::vector<uint8_t> MouseKeyTable() {
  std::vector<uint8_t> table(kKeyTablePageSize, 0);
  std::size_t spare = 0;
  for (std::size_t slot = 0; slot < std::size(kMouseSlotButtons); ++slot) {
    const int8_t button = kMouseSlotButtons[slot];
    PutSlot(table, slot,
            button >= 0 ? kMouseButtonDefaults[button] : kMouseSpareAssignments[spare++]);
  }
  return table;
}

// Fills the keyboard's key table and key light map together: each distinct factory assignment
// takes one slot (keys that share an assignment share the slot and the first key's light), then
// the spare slots follow.
void KeyboardKeyTables(std::vector<uint8_t>& table, std::vector<uint8_t>& lightMap) {
  const std::size_t slots = TraitsOf(Product::Keyboard).keySlots;
  struct Entry {
    SlotAssignment assignment;
    uint8_t light;
  };
  std::vector<Entry> entries;
  const auto& defaults = KeyboardDefaultsTable();
  for (std::size_t key = 0; key < defaults.size(); ++key) {
    const bool seen = std::any_of(entries.begin(), entries.end(),
                                  [&](const Entry& e) { return e.assignment == defaults[key]; });
    if (!seen) entries.push_back({defaults[key], static_cast<uint8_t>(key)});
  }
  for (uint8_t usage = kKeyboardSpareFirstUsage; entries.size() < slots; ++usage) {
    entries.push_back({{0x20, 0, usage}, kNoLight});
  }
  table.assign(kKeyTablePageSize, 0);
  lightMap.assign(slots, kNoLight);
  for (std::size_t i = 0; i < slots; ++i) {
    const std::size_t slot = (i * kKeyboardSlotStep + kKeyboardSlotStart) % slots;
    PutSlot(table, slot, entries[i].assignment);
    lightMap[slot] = entries[i].light;
  }
}

// Custom group g starts in one colour on every key light.
std::vector<uint8_t> KeyboardColourPages() {
  std::vector<uint8_t> pages(kKeyColorPageSize * kKeyColorPageCount, 0);
  for (std::size_t g = 0; g < kKeyColorPageCount; ++g) {
    const Palette& c = kProfileColours[g];
    for (std::size_t light = 0; light < kKeyboardLightCount; ++light) {
      const std::size_t at = g * kKeyColorPageSize + light * 3;
      pages[at] = c.red;
      pages[at + 1] = c.green;
      pages[at + 2] = c.blue;
    }
  }
  return pages;
}

// An empty event area: magic 0x55AA, total length 16, no entries.
std::vector<uint8_t> EmptyEventArea(std::size_t size) {
  std::vector<uint8_t> area(size, 0);
  Put16(area, 0, 0x55AA);
  Put16(area, 2, 16);
  return area;
}

}  // namespace

const ProductTraits& TraitsOf(Product product) {
  return kTraits[IndexOf(product)];
}

std::span<const SlotAssignment> MouseButtonDefaults() {
  return kMouseButtonDefaults;
}

std::span<const SlotAssignment> KeyboardKeyDefaults() {
  return KeyboardDefaultsTable();
}

DeviceMemory FactoryMemory(Product product) {
  const ProductTraits& t = TraitsOf(product);
  DeviceMemory m;
  m[Block::DeviceInfo] = DeviceInfoOf(product);
  // Battery-powered products start as if on battery; the bus keeps the power state in step with
  // the cable.
  switch (product) {
    case Product::Mouse:
      m[Block::Config] = MouseConfig();
      m[Block::KeyTable] = MouseKeyTable();
      m[Block::Status] = {80, PowerState::kOnBattery, 0, 1, 0, 0};
      break;
    case Product::Keyboard:
      m[Block::Config] = KeyboardConfig();
      KeyboardKeyTables(m[Block::KeyTable], m[Block::KeyLightMap]);
      m[Block::KeyColors] = KeyboardColourPages();
      m[Block::LightFrame].assign(kLightFrameSize, 0);
      m[Block::Status] = {65, PowerState::kOnBattery, 0, 1, 0, 0};
      break;
    case Product::MousePad:
    case Product::Headset:
      m[Block::Config] = LightingConfig();
      m[Block::Status] = {100, PowerState::kPowered, 0, 0, 0, 0};
      break;
  }
  if (t.macroUnits != 0) m[Block::MacroArea] = EmptyEventArea(t.macroUnits * kMacroUnitSize);
  if (t.hasRecoilArea) m[Block::RecoilArea] = EmptyEventArea(kRecoilAreaSize);
  return m;
}

}  // namespace skarvel::sim

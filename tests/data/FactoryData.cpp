#include "FactoryData.h"

#include <cstdlib>
#include <set>

#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"

namespace skarvel::test {

std::string FactoryPath(const std::string& name) {
  ::setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1);
  return FactoryDataFolder() + name;
}

Json::Value ReadFactory(const std::string& name) {
  return JsonFileStore().ReadJson(FactoryPath(name));
}

const std::vector<std::string>& FactoryFileNames() {
  static const std::vector<std::string> names = {
      "mouse.Json",         "keyboard.Json",      "MousePad.Json",      "HD.Json",
      "default_light.json", "dulvo_light.config", "dulvo_macro.config", "ShootData_0.Shoot",
      "ShootData_1.Shoot",  "ShootData_2.Shoot",  "ShootData_3.Shoot",  "color_option_info.config",
      "AudioFile.json",     "Language.config",
  };
  return names;
}

bool IsJsonInteger(const Json::Value& v) {
  return v.type() == Json::intValue || v.type() == Json::uintValue;
}

::testing::AssertionResult HasExactMembers(const Json::Value& v,
                                           std::initializer_list<const char*> keys) {
  if (!v.isObject()) return ::testing::AssertionFailure() << "not an object: " << v;
  std::set<std::string> expected(keys.begin(), keys.end());
  for (const std::string& name : v.getMemberNames()) {
    if (expected.count(name) == 0) return ::testing::AssertionFailure() << "unknown key " << name;
  }
  for (const std::string& name : expected) {
    if (!v.isMember(name)) return ::testing::AssertionFailure() << "missing key " << name;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsIntIn(const Json::Value& v, int64_t min, int64_t max) {
  if (!IsJsonInteger(v)) return ::testing::AssertionFailure() << "not an integer: " << v;
  if (v.asInt64() < min || v.asInt64() > max) {
    return ::testing::AssertionFailure() << v.asInt64() << " outside " << min << ".." << max;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsIntRecord(const Json::Value& v,
                                       std::initializer_list<IntField> fields) {
  if (!v.isObject()) return ::testing::AssertionFailure() << "not an object: " << v;
  for (const IntField& f : fields) {
    if (!v.isMember(f.key)) return ::testing::AssertionFailure() << "missing key " << f.key;
    ::testing::AssertionResult in = IsIntIn(v[f.key], f.min, f.max);
    if (!in) return ::testing::AssertionFailure() << f.key << ": " << in.message();
  }
  for (const std::string& name : v.getMemberNames()) {
    bool known = false;
    for (const IntField& f : fields) known = known || name == f.key;
    if (!known) return ::testing::AssertionFailure() << "unknown key " << name;
  }
  return ::testing::AssertionSuccess();
}

const std::array<KeyAssignment, kMouseButtons>& MouseButtonDefaults() {
  static const std::array<KeyAssignment, kMouseButtons> table = {{
      {0x10, 0x01, 0},     // left
      {0x10, 0x02, 0},     // right
      {0x10, 0x04, 0},     // middle
      {0x10, 0x10, 0},     // forward
      {0x10, 0x08, 0},     // back
      {0x13, 1, 0},        // next stage up
      {0x13, 2, 0},        // next stage down
      {0x13, 3, 0},        // stage cycle
      {0xA0, 0x1B, 0},     //
      {0x16, 0x90, 0x01},  // sensitivity shift
      {0x14, 0x78, 0x02},  // fire key, interval 120, two clicks
  }};
  return table;
}

namespace {

struct KeyUsage {
  int key;
  uint8_t usage;
};

// Logical keys that send a keyboard usage.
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

// Logical keys that are a modifier alone.
constexpr KeyUsage kKeyModifiers[] = {
    {84, 0x02},  {95, 0x20},  {105, 0x01}, {106, 0x08},
    {107, 0x04}, {109, 0x40}, {112, 0x10}, {125, 0x80},
};

}  // namespace

const std::array<KeyAssignment, kKeyboardKeys>& KeyboardKeyDefaults() {
  static const std::array<KeyAssignment, kKeyboardKeys> table = [] {
    std::array<KeyAssignment, kKeyboardKeys> t;
    t.fill(KeyAssignment{0x20, 0, 0});
    for (const KeyUsage& k : kKeyUsages) t[k.key] = {0x20, 0, k.usage};
    for (const KeyUsage& k : kKeyModifiers) t[k.key] = {0x20, k.usage, 0};
    t[16] = {0xA0, 0x1B, 0};
    t[17] = {0xA0, 0x24, 0};
    t[110] = {0xA0, 0x01, 0};
    for (uint8_t m = 1; m <= 5; ++m) t[119 + m] = {0xD0, 0xA2, m};  // M1 to M5
    return t;
  }();
  return table;
}

}  // namespace skarvel::test

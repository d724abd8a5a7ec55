/*
 * Implements the factory data helpers. FactoryPath points the program's data folder at the project
 * folder before asking for the factory folder, so ReadFactory and the tests read the repository's
 * own copies. The shape checks return gtest assertion results whose message names the first bad
 * key or value, and IsIntRecord reuses IsIntIn for each field. The key default tables give the
 * tests the device layer's own defaults.
 */
#include "FactoryData.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "devices/keyboard/KeyboardKeyDefaults.h"
#include "devices/mouse/MouseButtons.h"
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
  // A function-local static, built once on the first call; the names keep the exact case of the
  // shipped files.
  static const std::vector<std::string> names = {
      "mouse.Json",         "keyboard.Json",      "MousePad.Json",      "HD.Json",
      "default_light.json", "dulvo_light.config", "dulvo_macro.config", "ShootData_0.Shoot",
      "ShootData_1.Shoot",  "ShootData_2.Shoot",  "ShootData_3.Shoot",  "color_option_info.config",
      "AudioFile.json",     "Language.config",
  };
  return names;
}

bool IsJsonInteger(const Json::Value& v) {
  // Only the two integer types pass; a real such as 3.0 or a boolean fails even though asInt64
  // could convert it.
  return v.type() == Json::intValue || v.type() == Json::uintValue;
}

::testing::AssertionResult HasExactMembers(const Json::Value& v,
                                           std::initializer_list<const char*> keys) {
  if (!v.isObject()) return ::testing::AssertionFailure() << "not an object: " << v;
  std::set<std::string> expected(keys.begin(), keys.end());
  // Unknown members are checked before missing ones, so a record with both faults reports the
  // unknown key.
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

// The factory key lists must match what the device objects look the keys up by.
const std::array<KeyAssignment, kMouseButtons>& MouseButtonDefaults() {
  // Ties the shared table's size to kMouseButtons at compile time, so the reference has the
  // declared array type.
  static_assert(skarvel::MouseButtonDefaults.size() == kMouseButtons);
  return skarvel::MouseButtonDefaults;
}

const std::array<KeyAssignment, kKeyboardKeys>& KeyboardKeyDefaults() {
  static const std::array<KeyAssignment, kKeyboardKeys> table = [] {
    std::array<KeyAssignment, kKeyboardKeys> t;
    // Takes the first kKeyboardKeys entries of the device table into a copy built once on the
    // first call.
    std::copy_n(skarvel::KeyboardKeyDefaults.begin(), kKeyboardKeys, t.begin());
    return t;
  }();
  return table;
}

}  // namespace skarvel::test

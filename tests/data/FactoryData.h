// Shared helpers of the factory data tests: where the repository's factory files are, how to read
// them, shape checks for JSON records, and the key defaults the factory key lists must carry.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "keys/KeyAssignment.h"

namespace skarvel::test {

// Points the program data folder at the repository and returns FactoryDataFolder() + name.
std::string FactoryPath(const std::string& name);
// The parsed factory file (null when it cannot be read or parsed).
Json::Value ReadFactory(const std::string& name);

// Every factory file the installation ships.
const std::vector<std::string>& FactoryFileNames();

// True for a value the program's writer stores as a JSON integer (not a real, not a boolean).
bool IsJsonInteger(const Json::Value& v);

// `v` is a JSON integer from `min` to `max`.
::testing::AssertionResult IsIntIn(const Json::Value& v, int64_t min, int64_t max);

struct IntField {
  const char* key;
  int64_t min;
  int64_t max;
};

// `v` is an object whose members are exactly `keys`.
::testing::AssertionResult HasExactMembers(const Json::Value& v,
                                           std::initializer_list<const char*> keys);
// `v` is an object whose members are exactly the fields, each a JSON integer within its range.
::testing::AssertionResult IsIntRecord(const Json::Value& v,
                                       std::initializer_list<IntField> fields);

// What each logical button of the mouse and each logical key of the keyboard does out of the
// factory; key slot discovery finds the keys in the device's key table by these.
inline constexpr int kMouseButtons = 11;
inline constexpr int kKeyboardKeys = 126;
const std::array<KeyAssignment, kMouseButtons>& MouseButtonDefaults();
const std::array<KeyAssignment, kKeyboardKeys>& KeyboardKeyDefaults();

}  // namespace skarvel::test

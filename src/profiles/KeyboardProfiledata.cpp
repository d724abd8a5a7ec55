/*
 * Maps the keyboard part of a profile section between JSON and records. Getters read through
 * section_ with the json accessors and profile_json conversions. Setters write through
 * WritableSection(), reshaping any member of the wrong type first. Every call leaves its value in
 * a member copy. GetCustomColours also writes, filling missing colour slots so that the group is
 * complete afterwards.
 */
#include "profiles/KeyboardProfiledata.h"

#include "profiles/ProfileJson.h"

namespace skarvel {

using namespace profile_json;

namespace {

// Builds the four-key shape that GetCustomColours reads back; it is used both to fill missing
// slots and to store set colours.
Json::Value ColourObject(const CustomKeyColour& c) {
  Json::Value object(Json::objectValue);
  object["Red"] = c.Red;
  object["Green"] = c.Green;
  object["Blue"] = c.Blue;
  object["Alpha"] = c.Alpha;
  return object;
}

}  // namespace

// Without "SystemStages" the fields keep their defaults. A member that is missing or of the wrong
// type reads as 0, and each value is cut to 16 bits, so 70000 reads as 4464.
KeyboardSystemStages CKeyboardProfiledata::GetSystemStages() {
  KeyboardSystemStages v;
  const Json::Value& system = json::Member(section_, "SystemStages");
  if (!system.isNull()) {
    v.Repeat = Word(json::Member(system, "Repeat"));
    v.RepeatDelay = Word(json::Member(system, "RepeatDelay"));
    v.Key6Flag = Word(json::Member(system, "Key6Flag"));
    v.PollingRate = Word(json::Member(system, "PollingRate"));
    v.WFlag = Word(json::Member(system, "WFlag"));
    v.WinFlag = Word(json::Member(system, "WinFlag"));
  }
  systemStages_ = v;
  return v;
}

void CKeyboardProfiledata::SetSystemStages(const KeyboardSystemStages& v) {
  systemStages_ = v;
  Json::Value& system = ObjectMember(WritableSection(), "SystemStages");
  system["Repeat"] = v.Repeat;
  system["RepeatDelay"] = v.RepeatDelay;
  system["Key6Flag"] = v.Key6Flag;
  system["PollingRate"] = v.PollingRate;
  system["WFlag"] = v.WFlag;
  system["WinFlag"] = v.WinFlag;
}

std::vector<CustomKeyColour> CKeyboardProfiledata::GetCustomColours(int32_t group, int32_t count) {
  std::vector<CustomKeyColour> result;
  // An out-of-range request returns empty without touching the section, and it still clears the
  // cached colours.
  if (group < 0 || group > kMaxIndex || count <= 0 || count > kMaxCustomColours) {
    customColours_ = result;
    return result;
  }
  Json::Value& groups =
      ArrayMember(ObjectMember(WritableSection(), "CustomLightMode"), "LightColorInfo");
  // A group of the wrong shape is as good as missing: it is replaced by zero colours.
  Json::Value& colours = ArrayElement(groups, static_cast<Json::ArrayIndex>(group));
  for (int32_t i = 0; i < count; ++i) {
    // Indexing the non-const array appends an element when i equals its size, so slots are added
    // one at a time without gaps. Stored entries past count are left as they are.
    Json::Value& slot = colours[static_cast<Json::ArrayIndex>(i)];
    CustomKeyColour colour;
    if (slot.isObject()) {
      // Each channel is truncated and cut to a byte: 255.9 reads as 255, and 256 reads as 0.
      colour.Red = Byte(json::Member(slot, "Red"));
      colour.Green = Byte(json::Member(slot, "Green"));
      colour.Blue = Byte(json::Member(slot, "Blue"));
      colour.Alpha = Byte(json::Member(slot, "Alpha"));
    } else {
      slot = ColourObject(colour);
    }
    result.push_back(colour);
  }
  customColours_ = result;
  return result;
}

void CKeyboardProfiledata::SetCustomColours(int32_t group,
                                            const std::vector<CustomKeyColour>& colours) {
  customColours_ = colours;
  // The cached copy is replaced even when the request is refused; an empty list writes nothing.
  if (group < 0 || group > kMaxIndex || colours.empty()) return;
  Json::Value& groups =
      ArrayMember(ObjectMember(WritableSection(), "CustomLightMode"), "LightColorInfo");
  Json::Value& stored = ArrayElement(groups, static_cast<Json::ArrayIndex>(group));
  // Only the first kMaxCustomColours colours are written, and stored colours past the list's end
  // keep their values.
  for (std::size_t i = 0; i < colours.size() && i < static_cast<std::size_t>(kMaxCustomColours);
       ++i) {
    stored[static_cast<Json::ArrayIndex>(i)] = ColourObject(colours[i]);
  }
}

int32_t CKeyboardProfiledata::GetCustomGroup() {
  customGroup_ =
      Int32(json::Member(json::Member(section_, "CustomLightMode"), "CustomLightModeGroupIndex"));
  return customGroup_;
}

void CKeyboardProfiledata::SetCustomGroup(int32_t index) {
  customGroup_ = index;
  ObjectMember(WritableSection(), "CustomLightMode")["CustomLightModeGroupIndex"] = index;
}

}  // namespace skarvel

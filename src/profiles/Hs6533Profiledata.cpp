/*
 * Adds headset fields to the shared section. "SystemSetStages" is one object, and equaliser bands
 * are arrays of ten {"value": n} objects in "EQHzValueInfo" (by preset) and "CustomEQHzValueInfo"
 * (by custom number). Names live in "CustomEQNameInfo". Reads go through section_ and writes
 * through WritableSection, so nothing reaches disk until Save.
 */
#include "profiles/Hs6533Profiledata.h"

#include "profiles/ProfileJson.h"

namespace skarvel {

using namespace profile_json;

HeadsetSystemStages CHs6533Profiledata::GetSystemSetStages() {
  HeadsetSystemStages v;
  const Json::Value& stages = json::Member(section_, "SystemSetStages");
  if (!stages.isNull()) {
    v.MagicEnable = Int32(json::Member(stages, "MagicEnable"));
    v.MagicType = Int32(json::Member(stages, "MagicType"));
    v.EqType = Int32(json::Member(stages, "EqType"));
    v.CustomEqSeletIndex = Int32(json::Member(stages, "CustomEqSeletIndex"));
    v.MicInSelect = Int32(json::Member(stages, "MicInSelect"));
    v.MicInValue = Int32(json::Member(stages, "MicInValue"));
    v.MicMoniterSelect = Int32(json::Member(stages, "MicMoniterSelect"));
    v.MicMoniterValue = Int32(json::Member(stages, "MicMoniterValue"));
  }
  systemSetStages_ = v;
  return v;
}

void CHs6533Profiledata::SetSystemSetStages(const HeadsetSystemStages& v) {
  systemSetStages_ = v;
  // Unlike SetLightInfo, the eight keys are assigned on the object ObjectMember returns rather
  // than on a newly built one.
  Json::Value& stages = ObjectMember(WritableSection(), "SystemSetStages");
  stages["MagicEnable"] = v.MagicEnable;
  stages["MagicType"] = v.MagicType;
  stages["EqType"] = v.EqType;
  stages["CustomEqSeletIndex"] = v.CustomEqSeletIndex;
  stages["MicInSelect"] = v.MicInSelect;
  stages["MicInValue"] = v.MicInValue;
  stages["MicMoniterSelect"] = v.MicMoniterSelect;
  stages["MicMoniterValue"] = v.MicMoniterValue;
}

int32_t CHs6533Profiledata::EqPresetIndex(int32_t preset) {
  if (preset == kCustomEqPreset) return -1;
  // Preset numbers double as array positions, so element 0 is never used by a preset: 5 gives 5,
  // 0, 14 and -2 give 1, and 13 gives -1.
  if (preset >= 1 && preset <= 12) return preset;
  return 1;
}

std::vector<int32_t> CHs6533Profiledata::ReadBands(const char* key, Json::ArrayIndex index) {
  std::vector<int32_t> bands;
  const Json::Value& stored = json::Element(json::Member(section_, key), index);
  // Exactly kBandCount elements are read whatever the stored length; a band missing from a shorter
  // array is read from Element's null.
  if (stored.isArray()) {
    for (int b = 0; b < kBandCount; ++b) {
      bands.push_back(Int32(json::Member(json::Element(stored, b), "value")));
    }
  } else {
    // Nothing stored for this equaliser yet: zero bands, kept so that the file gets the shape.
    Json::Value& filled = ArrayElement(ArrayMember(WritableSection(), key), index);
    for (int b = 0; b < kBandCount; ++b) {
      ObjectElement(filled, b)["value"] = 0;
      bands.push_back(0);
    }
  }
  bands_ = bands;
  return bands;
}

void CHs6533Profiledata::WriteBands(const char* key, Json::ArrayIndex index, const Bands& bands) {
  Json::Value& stored = ArrayElement(ArrayMember(WritableSection(), key), index);
  // Only the "value" key of each band object is assigned.
  for (int b = 0; b < kBandCount; ++b) ObjectElement(stored, b)["value"] = bands[b];
  bands_.assign(bands.begin(), bands.end());
}

std::vector<int32_t> CHs6533Profiledata::GetEqBands(int32_t preset) {
  const int32_t index = EqPresetIndex(preset);
  if (index < 0) return {};
  return ReadBands("EQHzValueInfo", static_cast<Json::ArrayIndex>(index));
}

void CHs6533Profiledata::SetEqBands(int32_t preset, const Bands& bands) {
  const int32_t index = EqPresetIndex(preset);
  if (index < 0) return;
  WriteBands("EQHzValueInfo", static_cast<Json::ArrayIndex>(index), bands);
}

std::vector<int32_t> CHs6533Profiledata::GetCustomEqBands(int32_t number) {
  // Numbers 0 to kMaxIndex (255) are accepted; 256 or -1 give an empty list and leave section_
  // untouched.
  if (number < 0 || number > kMaxIndex) return {};
  return ReadBands("CustomEQHzValueInfo", static_cast<Json::ArrayIndex>(number));
}

void CHs6533Profiledata::SetCustomEqBands(int32_t number, const Bands& bands) {
  if (number < 0 || number > kMaxIndex) return;
  WriteBands("CustomEQHzValueInfo", static_cast<Json::ArrayIndex>(number), bands);
}

std::vector<std::string> CHs6533Profiledata::GetCustomEqNames() {
  const Json::Value& list = json::Member(section_, "CustomEQNameInfo");
  std::vector<std::string> names;
  for (Json::ArrayIndex i = 0; i < json::Size(list); ++i) {
    // An entry that is not an object or has no "Name" gives AsString's fallback, so the result
    // holds one name per stored entry.
    names.push_back(json::AsString(json::Member(list[i], "Name")));
  }
  return names;
}

void CHs6533Profiledata::SetCustomEqNames(const std::vector<std::string>& names) {
  // The list is built fresh, so any other key an old entry held is dropped.
  Json::Value list(Json::arrayValue);
  for (const std::string& name : names) {
    Json::Value entry(Json::objectValue);
    entry["Name"] = name;
    list.append(entry);
  }
  WritableSection()["CustomEQNameInfo"] = list;
}

}  // namespace skarvel

/*
 * Fills a device page's mode, area, preset and macro name lists from up to three JSON files,
 * skipping each file whose path is empty. ModelArray picks the array for the device's model out of
 * a per-model member. ReadNames and the mode loop replace a list only when that array exists.
 */
#include "lighting/LightLists.h"

namespace skarvel {
namespace {

// The array at doc[member][modelIndex]; null unless it is an array.
const Json::Value& ModelArray(const Json::Value& doc, const char* member, int modelIndex) {
  // A static value, so the returned reference outlives the call.
  static const Json::Value null;
  if (modelIndex < 0) return null;
  const Json::Value& perModel =
      json::Element(json::Member(doc, member), static_cast<Json::ArrayIndex>(modelIndex));
  return perModel.isArray() ? perModel : null;
}

// Every element's `key` text, in order; an element without it gives an empty name so that the
// positions of the others stay what the file says.
bool ReadNames(const Json::Value& entries, const char* key, std::vector<std::string>& names) {
  if (!entries.isArray()) return false;
  // Cleared only after the shape check, so a wrong-shaped entry leaves the old names in place.
  names.clear();
  for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
    names.push_back(json::AsString(json::Member(entries[i], key)));
  }
  return true;
}

}  // namespace

void ReadLightLists(const LightFilePaths& paths, int modelIndex, DeviceLightLists& lists,
                    const JsonFileStore& store) {
  if (!paths.defaultLight.empty()) {
    // Each file is parsed once, and its document serves every list it feeds.
    const Json::Value doc = store.ReadJson(paths.defaultLight);
    const Json::Value& modes = ModelArray(doc, "DefaultLightName", modelIndex);
    if (modes.isArray()) {
      lists.modes.clear();
      for (Json::ArrayIndex i = 0; i < modes.size(); ++i) {
        const Json::Value& entry = modes[i];
        lists.modes.push_back(LightMode{json::AsString(json::Member(entry, "LightName")),
                                        json::AsBool(json::Member(entry, "visible")),
                                        json::AsInt(json::Member(entry, "value"))});
      }
    }
    ReadNames(ModelArray(doc, "AreaLightName", modelIndex), "LightName", lists.areaNames);
  }
  if (!paths.presetList.empty()) {
    const Json::Value doc = store.ReadJson(paths.presetList);
    ReadNames(ModelArray(doc, "LightInfo", modelIndex), "LightName", lists.presetNames);
  }
  if (!paths.macroList.empty()) {
    const Json::Value doc = store.ReadJson(paths.macroList);
    // Macro names come from one top-level array rather than a per-model one, so modelIndex plays
    // no part here.
    ReadNames(json::Member(doc, "MacroInfo"), "MacroName", lists.macroNames);
  }
}

int FindModeByCode(const std::vector<LightMode>& modes, int32_t code) {
  // Linear scan; when codes are duplicated, the lowest index wins.
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].value == code) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace skarvel

// The lists a device page builds its lighting choices from: the light modes of the device's model
// (from the factory file "default_light.json"), the names of its light areas, the names of the
// user's light presets (from "dulvo_light.config") and the names of its macros (for key lists).
//
// Files are read once per device page. A file or an entry that is missing or of the wrong shape
// leaves the list it would have filled as it was; nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/JsonFileStore.h"

namespace skarvel {

inline constexpr std::string_view kDefaultLightFileName = "default_light.json";
inline constexpr std::string_view kLightPresetFileName = "dulvo_light.config";

// The per-model index of the light files' arrays.
inline constexpr int kLightModelKeyboard = 0;
inline constexpr int kLightModelMouse = 1;
inline constexpr int kLightModelMousePad = 2;
inline constexpr int kLightModelHeadset = 3;

// One entry of a model's mode list. Its position in the list is the mode index that profiles
// store; `value` is the device's own code for the mode.
struct LightMode {
  std::string name;  // language key
  bool visible = false;
  int32_t value = 0;

  friend bool operator==(const LightMode&, const LightMode&) = default;
};

struct DeviceLightLists {
  std::vector<LightMode> modes;
  std::vector<std::string> areaNames;
  std::vector<std::string> presetNames;
  std::vector<std::string> macroNames;
};

// Where the files of one device page are: "default_light.json" in the factory data folder,
// "dulvo_light.config" in the kind's user data folder, and the macro list file the kind reads
// names from ("macro.config" or "dulvo_macro.config" in the user data folder). An empty path is
// skipped.
struct LightFilePaths {
  std::string defaultLight;
  std::string presetList;
  std::string macroList;
};

// Fills `lists` from the files for `modelIndex`.
void ReadLightLists(const LightFilePaths& paths, int modelIndex, DeviceLightLists& lists,
                    const JsonFileStore& store = JsonFileStore());

// The index of the first mode whose device code is `code`, or -1.
int FindModeByCode(const std::vector<LightMode>& modes, int32_t code);

}  // namespace skarvel

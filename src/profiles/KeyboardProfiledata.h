// The profile of a keyboard: the common profile plus the keyboard options and the custom per-key
// colour groups.
#pragma once

#include <cstdint>
#include <vector>

#include "profiles/BasicProfiledata.h"

namespace skarvel {

class CKeyboardProfiledata : public CBasicProfiledata {
 public:
  // Colours of one group asked for at once; a keyboard has far fewer keys.
  static constexpr int32_t kMaxCustomColours = 1024;

  KeyboardSystemStages GetSystemStages();
  void SetSystemStages(const KeyboardSystemStages& values);

  // The first `count` colours of custom group `group`. Missing groups and entries are filled with
  // zero colours in the section in memory (they reach the file with the next Save). Empty for a
  // group or count out of range.
  std::vector<CustomKeyColour> GetCustomColours(int32_t group, int32_t count);
  // Writes colour i of the group for every element i.
  void SetCustomColours(int32_t group, const std::vector<CustomKeyColour>& colours);
  // 0 when the section has no group index.
  int32_t GetCustomGroup();
  void SetCustomGroup(int32_t index);

 private:
  KeyboardSystemStages systemStages_;
  std::vector<CustomKeyColour> customColours_;
  int32_t customGroup_ = 0;
};

}  // namespace skarvel

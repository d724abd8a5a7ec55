// The profile of the CM6533 headset: the common profile plus the audio settings and the
// equaliser bands of the twelve presets and of the user's custom equalisers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "profiles/BasicProfiledata.h"

namespace skarvel {

class CHs6533Profiledata : public CBasicProfiledata {
 public:
  static constexpr int kBandCount = 10;
  // The preset number that means "the selected custom equaliser": it has no bands of its own.
  static constexpr int32_t kCustomEqPreset = 13;
  using Bands = std::array<int32_t, kBandCount>;

  HeadsetSystemStages GetSystemSetStages();
  void SetSystemSetStages(const HeadsetSystemStages& values);

  // The ten bands of an equaliser preset: 1 to 12 are themselves, 0 and anything above 13 read
  // preset 1, and 13 gives an empty list and touches nothing. A preset without stored bands gets
  // zero bands in the section in memory.
  std::vector<int32_t> GetEqBands(int32_t preset);
  void SetEqBands(int32_t preset, const Bands& bands);
  // The ten bands of custom equaliser `number` (empty for a number out of range), zero-filled the
  // same way.
  std::vector<int32_t> GetCustomEqBands(int32_t number);
  void SetCustomEqBands(int32_t number, const Bands& bands);
  std::vector<std::string> GetCustomEqNames();
  // Replaces the whole name list.
  void SetCustomEqNames(const std::vector<std::string>& names);

  // The array index a preset number is stored at, or -1 for the custom preset.
  static int32_t EqPresetIndex(int32_t preset);

 private:
  std::vector<int32_t> ReadBands(const char* key, Json::ArrayIndex index);
  void WriteBands(const char* key, Json::ArrayIndex index, const Bands& bands);

  HeadsetSystemStages systemSetStages_;
  std::vector<int32_t> bands_;
};

}  // namespace skarvel

// The profile of a mouse: the common profile plus sensitivity stages, the active stage, pointer
// and report-rate settings and the surface calibration entries.
#pragma once

#include <cstdint>
#include <vector>

#include "profiles/BasicProfiledata.h"

namespace skarvel {

class CMouseProfiledata : public CBasicProfiledata {
 public:
  // Stages read from one file; the stage index fits in a byte on the device.
  static constexpr Json::ArrayIndex kMaxDpiStages = 255;

  // Reads "DPIStages" (and the active stage from its "StageActive") into the stage list position
  // by position: a read stage replaces the one at its position or is appended, stages beyond the
  // read ones keep their values, so the list never shrinks here. Returns the whole list.
  std::vector<DpiStage> GetDpiStages();
  // Replaces the stage list and writes the seven keys of every stage; stored stages beyond the
  // list's length stay as they are.
  void SetDpiStages(const std::vector<DpiStage>& stages);
  // The active stage as last read or set; no file access.
  int32_t GetActiveStage() const { return activeStage_; }
  void SetActiveStage(int32_t index);

  // "SystemStages" and the report-rate index of "ReportStages"; all 0 without "SystemStages".
  MouseSystemStages GetMouseSystemStages();
  void SetMouseSystemStages(const MouseSystemStages& values);

  std::vector<CorrectInfoEntry> GetCorrectInfo();

 private:
  std::vector<DpiStage> dpiStages_;
  int32_t activeStage_ = 0;
  MouseSystemStages systemStages_;
  std::vector<CorrectInfoEntry> correctInfo_;
};

}  // namespace skarvel

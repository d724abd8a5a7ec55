/*
 * Maps the mouse part of a profile section between JSON and records, in the same way as the
 * keyboard profile. Reads go through section_ and the json accessors, writes go through
 * WritableSection(), and each call leaves its result in a member copy. On read, the stage list is
 * merged position by position into the cached list rather than replaced, so GetDpiStages and
 * SetDpiStages together decide what dpiStages_ holds.
 */
#include "profiles/MouseProfiledata.h"

#include <algorithm>

#include "profiles/ProfileJson.h"

namespace skarvel {

using namespace profile_json;

std::vector<DpiStage> CMouseProfiledata::GetDpiStages() {
  const Json::Value& dpi = json::Member(section_, "DPIStages");
  if (!dpi.isNull()) {
    // A "DPIStages" without "StageActive" sets the active stage to 0; a missing "DPIStages" leaves
    // the active stage as it was.
    activeStage_ = Int32(json::Member(dpi, "StageActive"));
    const Json::Value& stages = json::Member(dpi, "StageDPIs");
    // At most kMaxDpiStages (255) elements are read. Size is 0 when "StageDPIs" is not an array,
    // so in that case no cached stage changes.
    const Json::ArrayIndex count = std::min(json::Size(stages), kMaxDpiStages);
    for (Json::ArrayIndex j = 0; j < count; ++j) {
      const Json::Value& s = stages[j];
      DpiStage stage;
      // An element that is not an object reads as an all-zero stage, and each value is cut to its
      // field's width.
      stage.StageActive = Byte(json::Member(s, "StageActive"));
      stage.StageXY = Byte(json::Member(s, "StageXY"));
      stage.StageDPIX = Word(json::Member(s, "StageDPIX"));
      stage.StageDPIY = Word(json::Member(s, "StageDPIY"));
      stage.StageColorR = Byte(json::Member(s, "StageColorR"));
      stage.StageColorG = Byte(json::Member(s, "StageColorG"));
      stage.StageColorB = Byte(json::Member(s, "StageColorB"));
      if (j < dpiStages_.size()) {
        dpiStages_[j] = stage;
      } else {
        dpiStages_.push_back(stage);
      }
    }
  }
  return dpiStages_;
}

void CMouseProfiledata::SetDpiStages(const std::vector<DpiStage>& stages) {
  dpiStages_ = stages;
  // An empty list clears the cached stages but leaves the section unchanged.
  if (stages.empty()) return;
  Json::Value& list = ArrayMember(ObjectMember(WritableSection(), "DPIStages"), "StageDPIs");
  for (std::size_t i = 0; i < stages.size() && i < kMaxDpiStages; ++i) {
    const DpiStage& s = stages[i];
    // ObjectElement keeps any other keys already stored in the element, and it first turns an
    // element that is not an object into an empty object.
    Json::Value& e = ObjectElement(list, static_cast<Json::ArrayIndex>(i));
    e["StageActive"] = s.StageActive;
    e["StageXY"] = s.StageXY;
    e["StageDPIX"] = s.StageDPIX;
    e["StageDPIY"] = s.StageDPIY;
    e["StageColorR"] = s.StageColorR;
    e["StageColorG"] = s.StageColorG;
    e["StageColorB"] = s.StageColorB;
  }
}

void CMouseProfiledata::SetActiveStage(int32_t index) {
  activeStage_ = index;
  ObjectMember(WritableSection(), "DPIStages")["StageActive"] = index;
}

MouseSystemStages CMouseProfiledata::GetMouseSystemStages() {
  MouseSystemStages v;
  const Json::Value& system = json::Member(section_, "SystemStages");
  if (!system.isNull()) {
    v.DoubleClickTime = Word(json::Member(system, "DoubleClickTime"));
    v.MouseSpeed = Word(json::Member(system, "MouseSpeed"));
    v.PointerPrecision = Word(json::Member(system, "PointerPrecision"));
    v.ScorllPage = Word(json::Member(system, "ScorllPage"));
    v.WheelScorlllinse = Word(json::Member(system, "WheelScorlllinse"));
    // The report rate is read only together with "SystemStages"; without it, ReportStage keeps its
    // default.
    const Json::Value& report = json::Member(section_, "ReportStages");
    if (!report.isNull()) v.ReportStage = Word(json::Member(report, "StageActive"));
  }
  systemStages_ = v;
  return v;
}

void CMouseProfiledata::SetMouseSystemStages(const MouseSystemStages& v) {
  systemStages_ = v;
  Json::Value& system = ObjectMember(WritableSection(), "SystemStages");
  system["DoubleClickTime"] = v.DoubleClickTime;
  system["MouseSpeed"] = v.MouseSpeed;
  system["PointerPrecision"] = v.PointerPrecision;
  system["ScorllPage"] = v.ScorllPage;
  system["WheelScorlllinse"] = v.WheelScorlllinse;
  // The report rate goes to its own "ReportStages" object, the same place GetMouseSystemStages
  // reads it from.
  ObjectMember(WritableSection(), "ReportStages")["StageActive"] = v.ReportStage;
}

std::vector<CorrectInfoEntry> CMouseProfiledata::GetCorrectInfo() {
  const Json::Value& list = json::Member(section_, "CorrectInfo");
  std::vector<CorrectInfoEntry> result;
  // Every element is read, with no cap. An element that is not an object gives an entry of zeros
  // with an empty name.
  for (Json::ArrayIndex i = 0; i < json::Size(list); ++i) {
    const Json::Value& e = list[i];
    CorrectInfoEntry entry;
    entry.CorrectPixThresh = Byte(json::Member(e, "CorrectPixThresh"));
    entry.CorrectMinSq = Byte(json::Member(e, "CorrectMinSq"));
    entry.CorrectSelect = Byte(json::Member(e, "CorrectSelect"));
    entry.CorrectName = json::AsString(json::Member(e, "CorrectName"));
    result.push_back(std::move(entry));
  }
  correctInfo_ = result;
  return result;
}

}  // namespace skarvel

// The sensitivity stages, report rate and pointer settings: the page's stage controls and the
// store-and-send and store-only operations of the window's events and the command-line tool.
#include <algorithm>

#include "devices/mouse/MouseControls.h"
#include "devices/mouse/TarvelMouseDevice.h"

namespace skarvel {

namespace {

// Accepts stage indices 0 to kMouseStageCount - 1 (0 to 4). Every stage operation below checks
// this before it indexes dpiStages_ or touches the page.
bool ValidStage(int stage) {
  return stage >= 0 && stage < kMouseStageCount;
}

// Clamps before narrowing so out-of-range input saturates instead of wrapping: -3 becomes 0 and
// 70000 becomes 65535, where a plain cast would give 4464.
uint16_t Clamp16(int value) {
  return static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
}

}  // namespace

// ---- conversions and the page's stage controls ----

int CTarvelMouseDevice::SensitivityForSlider(int slider) const {
  // Qualified with skarvel:: because an unqualified call inside the class would find this member
  // again rather than the namespace function.
  return skarvel::SensitivityForSlider(Scale(), slider);
}

int CTarvelMouseDevice::SliderForSensitivity(int typed) const {
  return skarvel::SliderForSensitivity(Scale(), typed);
}

int CTarvelMouseDevice::ClampSlider(int value) const {
  const SensitivityScale scale = Scale();
  // A scale with no steps (0 or negative) bounds the slider at 0xFFFF instead, the widest value
  // the 16-bit StageDPIX cast keeps. With 100 steps, 130 becomes 100 and -5 becomes 0.
  const int maximum = scale.steps > 0 ? scale.steps : 0xFFFF;
  return std::clamp(value, 0, maximum);
}

int CTarvelMouseDevice::StageSliderValue(int stage) const {
  return View().GetValue(ControlRef{PageControl::kStageSlider, stage});
}

int CTarvelMouseDevice::StageValueFromEdit(int stage) const {
  // The edit holds a sensitivity, not a slider position, so it is converted back to slider units;
  // callers clamp the result afterwards.
  const std::string text = View().GetText(ControlRef{PageControl::kStageEdit, stage});
  return SliderForSensitivity(TypedSensitivity(text));
}

void CTarvelMouseDevice::SetStage(int stage, int value) {
  // Slider and edit are written together so the edit always shows the sensitivity of the slider's
  // position.
  View().SetValue(ControlRef{PageControl::kStageSlider, stage}, value);
  View().SetText(ControlRef{PageControl::kStageEdit, stage},
                 std::to_string(SensitivityForSlider(value)));
}

bool CTarvelMouseDevice::StageEnabled(int stage) const {
  return View().IsSelected(ControlRef{PageControl::kStageEnable, stage});
}

uint32_t CTarvelMouseDevice::StageColour(int stage) const {
  return View().GetColour(ControlRef{PageControl::kStageColour, stage});
}

void CTarvelMouseDevice::MarkSelectedStage(int stage) {
  // Marks exactly one option; a stage outside 0 to 4 leaves every option unmarked.
  for (int i = 0; i < kMouseStageCount; ++i) {
    View().SetSelected(ControlRef{PageControl::kStageSelect, i}, i == stage, false);
  }
}

void CTarvelMouseDevice::SelectStage(int stage) {
  // An invalid stage changes neither the profile nor the page.
  if (!ValidStage(stage)) return;
  profile_.SetActiveStage(stage);
  MarkSelectedStage(stage);
}

void CTarvelMouseDevice::SelectReportRate(int index) {
  // An out-of-range index marks option 0 on the page only; the model is not touched here.
  const int shown = index >= 0 && index < kMouseReportRateCount ? index : 0;
  for (int i = 0; i < kMouseReportRateCount; ++i) {
    View().SetSelected(ControlRef{PageControl::kReportRate, i}, i == shown, false);
  }
}

// The last enabled stage's check is disabled so that it cannot be switched off; once two stages
// are on, every check is usable again.
void CTarvelMouseDevice::UpdateStageChecks() {
  // Example: stages 0 and 3 checked gives selected 2, so all checks are usable; unchecking 3 gives
  // selected 1, so only stage 0's check is disabled and unchecked ones stay usable.
  DeviceView& view = View();
  int selected = 0;
  for (int i = 0; i < kMouseStageCount; ++i) {
    if (view.IsSelected(ControlRef{PageControl::kStageEnable, i})) ++selected;
  }
  for (int i = 0; i < kMouseStageCount; ++i) {
    const ControlRef check{PageControl::kStageEnable, i};
    view.SetEnabled(check, selected != 1 || !view.IsSelected(check));
  }
}

void CTarvelMouseDevice::ShowStageEnabled(int stage, bool on) {
  // The recount must follow, because this check's state has just changed.
  View().SetEnabled(ControlRef{PageControl::kStageRow, stage}, on);
  View().SetSelected(ControlRef{PageControl::kStageEnable, stage}, on, false);
  UpdateStageChecks();
}

void CTarvelMouseDevice::ShowSettingsPage(int page) {
  DeviceView& view = View();
  int pages = 0;
  // Counts settings options from index 0 until the first missing one or kMaxSettingsPages, so a
  // gap ends the count.
  while (pages < MouseControl::kMaxSettingsPages &&
         view.HasControl(ControlRef{PageControl::kSettingsOption, pages})) {
    ++pages;
  }
  const int shown = page >= 0 && page < pages ? page : 0;
  view.SelectTab(ControlRef{PageControl::kSettingsTabs}, shown);
  view.SetSelected(ControlRef{PageControl::kSettingsOption, shown}, true, false);
}

void CTarvelMouseDevice::ShowScrollSetting(bool page, int lines) {
  View().SetSelected(ControlRef{PageControl::kScrollPage}, page, false);
  View().SetValue(ControlRef{PageControl::kScrollSpeed}, lines);
}

// ---- store-and-send ----

void CTarvelMouseDevice::ExtendStages(int stage) {
  // Grows dpiStages_ so that index `stage` exists, default-constructing new entries; it never
  // shrinks. Size 3 with stage 4 becomes size 5.
  const std::size_t wanted = static_cast<std::size_t>(stage) + 1;
  if (dpiStages_.size() < wanted) dpiStages_.resize(wanted);
}

SettingResult CTarvelMouseDevice::ChangeStageValue(int stage, int sliderValue, int screenWidth,
                                                   int screenHeight) {
  // An empty SettingResult means nothing was shown, stored or sent.
  if (!ValidStage(stage) || !EnsureProfileLoaded()) return {};
  // Order: clamp, show, update the model, copy it into the profile, then save and write the block.
  const int value = ClampSlider(sliderValue);
  SetStage(stage, value);
  ExtendStages(stage);
  dpiStages_[static_cast<std::size_t>(stage)].StageDPIX = static_cast<uint16_t>(value);
  profile_.SetDpiStages(dpiStages_);
  return StoreAndSend(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
}

SettingResult CTarvelMouseDevice::ChangeStageSensitivity(int stage, int typed, int screenWidth,
                                                         int screenHeight) {
  // Goes through ChangeStageValue, so a typed value gets the same clamping as a slider.
  return ChangeStageValue(stage, SliderForSensitivity(typed), screenWidth, screenHeight);
}

SettingResult CTarvelMouseDevice::ChangeStageEnabled(int stage, bool on, int screenWidth,
                                                     int screenHeight) {
  if (!ValidStage(stage) || !EnsureProfileLoaded()) return {};
  ExtendStages(stage);
  // The refusal is judged on the model's StageActive flags, not on the page's checks.
  if (!on) {
    int othersOn = 0;
    for (int i = 0; i < kMouseStageCount && static_cast<std::size_t>(i) < dpiStages_.size(); ++i) {
      if (i != stage && dpiStages_[static_cast<std::size_t>(i)].StageActive != 0) ++othersOn;
    }
    // Example: only stage 2 active and stage 2 switched off gives othersOn 0, so the check is
    // shown on again and nothing is stored.
    if (othersOn == 0) {
      ShowStageEnabled(stage, true);
      return {};
    }
  }
  ShowStageEnabled(stage, on);
  dpiStages_[static_cast<std::size_t>(stage)].StageActive = on ? 1 : 0;
  profile_.SetDpiStages(dpiStages_);
  return StoreAndSend(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
}

SettingResult CTarvelMouseDevice::ChangeStageColour(int stage, uint32_t colour, int screenWidth,
                                                    int screenHeight) {
  if (!ValidStage(stage) || !EnsureProfileLoaded()) return {};
  ExtendStages(stage);
  DpiStage& s = dpiStages_[static_cast<std::size_t>(stage)];
  // The casts keep one byte each: 0x12FF8040 gives R 0xFF, G 0x80, B 0x40; the top byte is
  // dropped.
  s.StageColorR = static_cast<uint8_t>(colour >> 16);
  s.StageColorG = static_cast<uint8_t>(colour >> 8);
  s.StageColorB = static_cast<uint8_t>(colour);
  // The swatch is repainted from the stored stage, so the page shows what the model holds.
  View().SetColour(ControlRef{PageControl::kStageColour, stage}, MouseControl::StageArgb(s));
  profile_.SetDpiStages(dpiStages_);
  return StoreAndSend(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
}

SettingResult CTarvelMouseDevice::ChangeActiveStage(int stage, int screenWidth, int screenHeight) {
  if (!ValidStage(stage) || !EnsureProfileLoaded()) return {};
  SelectStage(stage);
  ExtendStages(stage);
  // The page's sliders are what the user sees; an owner without them keeps the model's values.
  for (int i = 0; i < kMouseStageCount; ++i) {
    if (!View().HasControl(ControlRef{PageControl::kStageSlider, i})) continue;
    const int value = ClampSlider(StageSliderValue(i));
    SetStage(i, value);
    // Needed per stage because i can exceed the selected stage that was extended above.
    ExtendStages(i);
    dpiStages_[static_cast<std::size_t>(i)].StageDPIX = static_cast<uint16_t>(value);
  }
  profile_.SetDpiStages(dpiStages_);
  return StoreAndSend(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
}

SettingResult CTarvelMouseDevice::ChangeReportRate(int index, int screenWidth, int screenHeight) {
  // The index is checked before the page or model change; ReportStage stores the index itself.
  if (index < 0 || index >= kMouseReportRateCount || !EnsureProfileLoaded()) return {};
  SelectReportRate(index);
  systemStages_.ReportStage = static_cast<uint16_t>(index);
  profile_.SetMouseSystemStages(systemStages_);
  return StoreAndSend(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
}

// ---- store-only ----

SettingResult CTarvelMouseDevice::StoreMouseSpeed(int value) {
  if (!EnsureProfileLoaded()) return {};
  // Store-only: the model and profile file change, and nothing is written to the mouse.
  systemStages_.MouseSpeed = Clamp16(value);
  profile_.SetMouseSystemStages(systemStages_);
  return StoreOnly();
}

SettingResult CTarvelMouseDevice::StorePointerPrecision(bool on) {
  if (!EnsureProfileLoaded()) return {};
  systemStages_.PointerPrecision = on ? 1 : 0;
  profile_.SetMouseSystemStages(systemStages_);
  return StoreOnly();
}

SettingResult CTarvelMouseDevice::StoreScrollSetting(bool page, int lines) {
  if (!EnsureProfileLoaded()) return {};
  // The page gets the values first; the model keeps the line count clamped to 0 to 65535.
  ShowScrollSetting(page, lines);
  systemStages_.ScorllPage = page ? 1 : 0;
  systemStages_.WheelScorlllinse = Clamp16(lines);
  profile_.SetMouseSystemStages(systemStages_);
  return StoreOnly();
}

SettingResult CTarvelMouseDevice::StoreDoubleClickTime(int value) {
  if (!EnsureProfileLoaded()) return {};
  systemStages_.DoubleClickTime = Clamp16(value);
  profile_.SetMouseSystemStages(systemStages_);
  return StoreOnly();
}

}  // namespace skarvel

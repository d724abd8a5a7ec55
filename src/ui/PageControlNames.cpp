/*
 * Turns a PageControl reference into the name its control has in the skin's layouts. The table
 * holds one entry per enumerator, and its order is checked when the code is compiled, so
 * ControlName can index the table directly by the enum's value instead of searching it. For an
 * indexed control, ControlName appends the index to the stored prefix.
 */
#include "ui/PageControlNames.h"

#include <array>
#include <string_view>
#include <utility>

namespace skarvel::ui {
namespace {

using enum PageControl;

// In the order of PageControl.
constexpr std::pair<PageControl, std::string_view> kNames[] = {
    {kFunctionTabs, "device_function_switch"},
    {kKeyFunctionTabs, "device_key_function_switch"},
    {kLeds, "light_"},
    {kSecondLeds, "light_0_"},
    {kLogo, "logo"},
    {kKeyButton, "key_"},
    {kReportRate, "polling_rate_option_"},
    {kStageSlider, "DPI_slider_"},
    {kStageEdit, "DPI_edit_"},
    {kStageEnable, "DPI_enable_check_"},
    {kStageSelect, "DPI_select_check_"},
    {kStageColour, "DPI_color_option_"},
    {kStageRow, "DPI_layout_"},
    {kSettingsOption, "mouse_device_seting_option_"},
    {kSettingsTabs, "mouse_device_seting_switch"},
    {kPointerSpeed, "pointer_speed_slider"},
    {kPointerPrecision, "pointer_precision_check"},
    {kScrollSpeed, "scroll_speed_slider"},
    {kScrollPage, "scrolls_page_check"},
    {kDoubleClick, "double_click_slider"},
    {kWinLock, "winlockflag_option"},
    {kWFlag, "wflag_option"},
    {kKey6, "6flag_option"},
    {kRepeatRate, "repeat_rate_slider"},
    {kRepeatDelay, "repeat_delay_check_"},
    {kRepeatDelayLabel, "repeat_delay_time_label1"},
    {kRepeatTryOut, "repeat_input_richedit"},
    {kEqPreset, "6533_eq_option_"},
    {kCustomEqRow, "custom_eq_option_layout"},
    {kEqBand, "6533_eq_hz_slider_"},
    {kCustomEqName, "custom_eq_name_edit"},
    {kCustomEqList, "custom_eq_name_combo"},
    {kMicOn, "6533_MicIn_option"},
    {kMicLevel, "6533_MicIn_slider"},
    {kMonitorOn, "6533_MicMoniter_option"},
    {kMonitorLevel, "6533_MicMoniter_slider"},
    {kVoiceChanger, "magic_enable_option"},
    {kVoiceRow, "magic_option_layout"},
    {kVoice, "magic_option_"},
};

// True only when entry i holds the enumerator whose value is i, and when the table ends at kVoice.
// ControlName depends on both facts, because it treats the enum's value as a position in kNames.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (static_cast<std::size_t>(kNames[i].first) != i) return false;
  }
  return static_cast<std::size_t>(kVoice) + 1 == std::size(kNames);
}
static_assert(InOrder(), "one name per PageControl, in its order");

}  // namespace

std::string ControlName(ControlRef control) {
  // The id becomes an array position with no search, which is only correct because the
  // static_assert above holds.
  std::string name(kNames[static_cast<std::size_t>(control.id)].second);
  // A negative index marks a control that is not indexed, whose name is used as it stands:
  // {kPointerSpeed, -1} gives "pointer_speed_slider", while {kLeds, 0} gives "light_0".
  if (control.index >= 0) name += std::to_string(control.index);
  return name;
}

}  // namespace skarvel::ui

// The names of the mouse page's controls the device object reaches through its view. Indexed
// controls are the prefix followed by the decimal index ("DPI_slider_" + 2 is "DPI_slider_2").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "profiles/ProfileRecords.h"

namespace skarvel::MouseControl {

inline constexpr std::string_view kStageSlider = "DPI_slider_";
inline constexpr std::string_view kStageEdit = "DPI_edit_";
inline constexpr std::string_view kStageEnable = "DPI_enable_check_";
inline constexpr std::string_view kStageSelect = "DPI_select_check_";
inline constexpr std::string_view kStageColour = "DPI_color_option_";
inline constexpr std::string_view kStageLayout = "DPI_layout_";
inline constexpr std::string_view kReportRate = "polling_rate_option_";
inline constexpr std::string_view kSettingsOption = "mouse_device_seting_option_";
// The tab layout of the mouse's settings pages.
inline constexpr std::string_view kSettingsTabs = "mouse_device_seting_switch";
inline constexpr int kMaxSettingsPages = 8;

inline constexpr std::string_view kPointerSpeed = "pointer_speed_slider";
inline constexpr std::string_view kPointerPrecision = "pointer_precision_check";
inline constexpr std::string_view kScrollSpeed = "scroll_speed_slider";
inline constexpr std::string_view kScrollPage = "scrolls_page_check";
inline constexpr std::string_view kDoubleClick = "double_click_slider";

inline constexpr std::string_view kLedPrefix = "light_";
inline constexpr std::string_view kSecondLedPrefix = "light_0_";
inline constexpr std::string_view kLogo = "logo";

inline std::string Indexed(std::string_view prefix, int index) {
  return std::string(prefix) + std::to_string(index);
}

// A stage's colour as the colour button shows it: opaque 0xFFRRGGBB.
constexpr uint32_t StageArgb(const DpiStage& stage) {
  return 0xFF000000u | (uint32_t{stage.StageColorR} << 16) | (uint32_t{stage.StageColorG} << 8) |
         uint32_t{stage.StageColorB};
}

}  // namespace skarvel::MouseControl

// The controls of a device page that a device object reaches through its view, named by what
// they are. The window maps each to the skin's control (ui/PageControlNames); the device layer
// never knows a skin name. Indexed controls (a stage's slider, a report rate option, an LED
// button) carry their index; the others carry none.
#pragma once

#include <cstdint>

namespace skarvel {

enum class PageControl : uint8_t {
  // Every device.
  kFunctionTabs,     // the tab layout of the function pages
  kKeyFunctionTabs,  // the tab layout inside it that holds the key, macro and recoil pages
  kLeds,             // the LED buttons of the device picture, indexed
  kSecondLeds,       // a second view of the same LEDs (the mouse), indexed
  kLogo,             // the mouse's logo, painted like an LED
  kKeyButton,        // a key of the keyboard picture, indexed
  kReportRate,       // a report rate option, indexed
  // Mouse: sensitivity stages, indexed by stage.
  kStageSlider,
  kStageEdit,
  kStageEnable,
  kStageSelect,
  kStageColour,
  kStageRow,  // the row holding one stage's controls
  // Mouse: the desktop's pointer settings.
  kSettingsOption,  // the option of one settings page, indexed
  kSettingsTabs,
  kPointerSpeed,
  kPointerPrecision,
  kScrollSpeed,
  kScrollPage,
  kDoubleClick,
  // Keyboard options.
  kWinLock,
  kWFlag,
  kKey6,
  kRepeatRate,
  kRepeatDelay,  // a repeat delay option, indexed
  kRepeatDelayLabel,
  kRepeatTryOut,  // the field to try the repeat in
  // Headset audio.
  kEqPreset,  // an equaliser preset option, indexed 1 to 13
  kCustomEqRow,
  kEqBand,  // a band slider, indexed 0 to 9
  kCustomEqName,
  kCustomEqList,  // the names of the saved custom equalisers
  kMicOn,
  kMicLevel,
  kMonitorOn,
  kMonitorLevel,
  kVoiceChanger,
  kVoiceRow,
  kVoice,  // a voice option, indexed 1 to 4
};

struct ControlRef {
  PageControl id;
  int index = -1;  // -1: the control is not one of a row

  friend bool operator==(const ControlRef&, const ControlRef&) = default;
};

}  // namespace skarvel

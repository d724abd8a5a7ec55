// The fixed records that a profile converts to and from its JSON section. Device code, panels and
// the key, light and macro models receive them by value and own their copies.
//
// Field names follow the keys they are stored under. Text is UTF-8 throughout.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "keys/KeyAssignment.h"

namespace skarvel {

// "LightInfo". The spare bytes live only in memory: they are never written to a file and read back
// as 0.
struct LightInfoRecord {
  uint8_t SelectItem = 0;
  uint8_t Light = 0;
  uint8_t Speed = 0;
  uint8_t Fx = 0;
  uint8_t MultiColor = 0;  // 0 or 1
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  std::array<uint8_t, 3> spare{};
  uint8_t ZZCCLedMode = 0;
  uint8_t CustomGroup = 0;
  uint8_t OldLedmode = 0;

  friend bool operator==(const LightInfoRecord&, const LightInfoRecord&) = default;
};

// "AudioLightInfo", the settings of the music-driven light.
struct AudioLightInfoRecord {
  uint8_t AudioMode = 0;
  uint8_t BkColorR = 0;
  uint8_t BkColorG = 0;
  uint8_t BkColorB = 0;
  uint8_t FgColorR = 0;
  uint8_t FgColorG = 0;
  uint8_t FgColorB = 0;
  uint8_t SevenColorFlags = 0;  // stored as "7ColorFlags"; 0 or 1
  uint8_t ColorTypeFlags = 0;   // 0 or 1

  friend bool operator==(const AudioLightInfoRecord&, const AudioLightInfoRecord&) = default;
};

// One element of "LightList". `valid` is 0 for an element that was not an object (null in the
// factory files); every other field is then 0.
struct LightListEntry {
  uint8_t LEDREGMode = 0;
  uint8_t LEDBrightness = 0;
  uint8_t LEDSpeed = 0;
  uint8_t LEDDirection = 0;   // 0 or 1
  uint8_t LEDMultiColor = 0;  // 0 or 1
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t valid = 0;

  friend bool operator==(const LightListEntry&, const LightListEntry&) = default;
};

// One step of a light effect file ("LEDEffectList").
struct LedEffectStep {
  uint8_t LEDREGMode = 0;
  uint8_t LEDBrightness = 0;
  uint8_t LEDSpeed = 0;
  uint8_t LEDDirection = 0;
  uint8_t LEDMultiColor = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  int32_t Time = 0;
  int32_t Cyle = 0;

  friend bool operator==(const LedEffectStep&, const LedEffectStep&) = default;
};

// One element of "KeyList": the key's position in the list, what it does now and what it did in
// the factory profile. Only `current` is ever written back.
struct KeyAssignmentEntry {
  uint16_t keyIndex = 0;
  KeyAssignment current;
  KeyAssignment defaultAssignment;

  friend bool operator==(const KeyAssignmentEntry&, const KeyAssignmentEntry&) = default;
};

// One sensitivity stage of a mouse ("DPIStages"/"StageDPIs"[i]).
struct DpiStage {
  uint8_t StageActive = 0;
  uint8_t StageXY = 0;
  uint16_t StageDPIX = 0;
  uint16_t StageDPIY = 0;
  uint8_t StageColorR = 0;
  uint8_t StageColorG = 0;
  uint8_t StageColorB = 0;

  friend bool operator==(const DpiStage&, const DpiStage&) = default;
};

// Keyboard "SystemStages".
struct KeyboardSystemStages {
  uint16_t Repeat = 0;
  uint16_t RepeatDelay = 0;
  uint16_t Key6Flag = 0;
  uint16_t PollingRate = 0;
  uint16_t WFlag = 0;
  uint16_t WinFlag = 0;

  friend bool operator==(const KeyboardSystemStages&, const KeyboardSystemStages&) = default;
};

// Mouse "SystemStages" and the report-rate index kept in "ReportStages"/"StageActive".
struct MouseSystemStages {
  uint16_t DoubleClickTime = 0;
  uint16_t MouseSpeed = 0;
  uint16_t PointerPrecision = 0;
  uint16_t ScorllPage = 0;
  uint16_t WheelScorlllinse = 0;
  uint16_t ReportStage = 0;

  friend bool operator==(const MouseSystemStages&, const MouseSystemStages&) = default;
};

// Headset "SystemSetStages".
struct HeadsetSystemStages {
  int32_t MagicEnable = 0;
  int32_t MagicType = 0;
  int32_t EqType = 0;
  int32_t CustomEqSeletIndex = 0;
  int32_t MicInSelect = 0;
  int32_t MicInValue = 0;
  int32_t MicMoniterSelect = 0;
  int32_t MicMoniterValue = 0;

  friend bool operator==(const HeadsetSystemStages&, const HeadsetSystemStages&) = default;
};

// One surface calibration entry of a mouse ("CorrectInfo"[i]).
struct CorrectInfoEntry {
  uint8_t CorrectPixThresh = 0;
  uint8_t CorrectMinSq = 0;
  uint8_t CorrectSelect = 0;
  std::string CorrectName;

  friend bool operator==(const CorrectInfoEntry&, const CorrectInfoEntry&) = default;
};

// One key colour of a keyboard's custom light group.
struct CustomKeyColour {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Alpha = 0;

  friend bool operator==(const CustomKeyColour&, const CustomKeyColour&) = default;
};

// One entry of the user's light preset list: the effect file's name stem and the shown name.
struct LightPreset {
  std::string Guid;
  std::string LightName;

  friend bool operator==(const LightPreset&, const LightPreset&) = default;
};

}  // namespace skarvel

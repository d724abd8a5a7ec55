// The mouse's sensitivity scale and the conversions between a stage's slider position (what the
// profile stores as StageDPIX and the mouse receives) and the counts-per-inch value the page
// shows and the user types.
//
// The scale comes from the device-information block: the sensor, the counts per slider step, the
// number of steps (the slider maximum) and the lowest value. One sensor (0x3325) takes steps of
// 200 above slider position 48.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace skarvel {

inline constexpr uint16_t kSensor3325 = 0x3325;
// Slider position above which the 0x3325 sensor moves in steps of kCoarseStep.
inline constexpr int kCoarseFrom = 48;
inline constexpr int kCoarseStep = 200;

struct SensitivityScale {
  uint16_t sensorId = 0;
  uint8_t step = 0;    // counts per slider step
  uint16_t steps = 0;  // slider maximum
  uint16_t lowest = 0;

  friend bool operator==(const SensitivityScale&, const SensitivityScale&) = default;
};

// The scale a device-information block describes (bytes 9 to 15).
SensitivityScale ScaleFromDeviceInfo(const std::array<uint8_t, 34>& deviceInfo);

// The value shown for slider position `slider`.
int SensitivityForSlider(const SensitivityScale& scale, int slider);

// The slider position for a typed value: a value below the lowest counts as the lowest, the
// result is cut to the slider's range (0 to steps) once the scale is known, and a scale without a
// step gives 0. For the 0x3325 sensor the coarse range is the exact inverse of
// SensitivityForSlider, so a value the page shows gives back its own slider position.
int SliderForSensitivity(const SensitivityScale& scale, int typed);

// The value in an edit's text: leading decimal digits, an empty or non-numeric text counts as 0,
// a number too large for an int as the largest int.
int TypedSensitivity(std::string_view text);

}  // namespace skarvel

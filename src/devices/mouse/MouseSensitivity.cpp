/*
 * Converts between a stage's slider position and the counts-per-inch value shown, using a scale
 * read from the device-information block. It also parses the number typed into an edit. For the
 * 0x3325 sensor both directions switch to steps of 200 above position 48, measured from the same
 * CoarseBase.
 */
#include "devices/mouse/MouseSensitivity.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "devices/TarvelUSBDevice.h"

namespace skarvel {

namespace {

// Little-endian: the low byte comes first.
uint16_t Read16(const std::array<uint8_t, 34>& info, std::size_t offset) {
  return static_cast<uint16_t>(info[offset] | (info[offset + 1] << 8));
}

// The value shown at the first coarse position; above it the 0x3325 sensor counts in 200s.
int64_t CoarseBase(const SensitivityScale& s) {
  // For example, step 50 and lowest 100 give 50 x 48 + 100 = 2500.
  return int64_t{s.step} * kCoarseFrom + s.lowest;
}

}  // namespace

SensitivityScale ScaleFromDeviceInfo(const std::array<uint8_t, 34>& info) {
  SensitivityScale scale;
  scale.sensorId = Read16(info, DeviceInfoByte::kSensorId);
  scale.step = info[DeviceInfoByte::kSensitivityStep];
  scale.steps = Read16(info, DeviceInfoByte::kSensitivitySteps);
  scale.lowest = Read16(info, DeviceInfoByte::kLowestSensitivity);
  return scale;
}

int SensitivityForSlider(const SensitivityScale& s, int slider) {
  const int64_t v = slider;
  int64_t shown;
  if (s.sensorId == kSensor3325 && v > kCoarseFrom) {
    // s x 48 + v x 200 + m - 9600
    shown = CoarseBase(s) + (v - kCoarseFrom) * kCoarseStep;
  } else {
    // Linear case: with step 50 and lowest 100, slider 10 shows 600. The 64-bit sum is clamped
    // into int range.
    shown = v * s.step + s.lowest;
  }
  return static_cast<int>(std::clamp<int64_t>(shown, INT_MIN, INT_MAX));
}

int SliderForSensitivity(const SensitivityScale& s, int typed) {
  if (s.step == 0) return 0;  // no scale read yet
  // A value below the lowest counts as the lowest, so the differences below are never negative.
  const int64_t x = std::max<int64_t>(typed, s.lowest);
  int64_t slider;
  if (s.sensorId == kSensor3325 && x > CoarseBase(s)) {
    // Inverse of the coarse formula: 2900 gives (2900 - 2500) / 200 + 48 = 50. Division rounds
    // down, so 2950 also gives 50.
    slider = (x - CoarseBase(s)) / kCoarseStep + kCoarseFrom;
  } else {
    // Rounds down: 620 with step 50 and lowest 100 gives 10.
    slider = (x - s.lowest) / s.step;
  }
  if (s.steps > 0) slider = std::min<int64_t>(slider, s.steps);
  return static_cast<int>(std::clamp<int64_t>(slider, 0, INT_MAX));
}

int TypedSensitivity(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int64_t value = 0;
  // Stops at the first non-digit, so " 12ab" gives 12. Capping at INT_MAX on every digit keeps the
  // sum from overflowing.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}

}  // namespace skarvel

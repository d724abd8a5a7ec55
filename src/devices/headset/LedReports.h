// The headset's LED output reports: 17 bytes each, sent with the HID set-output-report call on the
// headset's interface. Twelve reports carry one colour frame: for each of the two zones (0x22 and
// 0x44, which receive the same colours) the red, green and blue values of LEDs 0-6 and of LEDs
// 7-12.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/LedColour.h"

namespace skarvel {

namespace LedReportByte {
constexpr std::size_t kReportId = 0;  // 0xFF
constexpr std::size_t kZone = 1;      // 0x22 or 0x44
constexpr std::size_t kPart = 2;      // which component of which LEDs
constexpr std::size_t kValues = 4;    // seven values (LEDs 0-6) or six (LEDs 7-12)
// A part of LEDs 7-12 has six values; the seventh byte keeps what the report before it held.
constexpr std::size_t kCarried = 10;
constexpr std::size_t kSize = 17;  // bytes 3 and 11 to 16 are 0
}  // namespace LedReportByte

using LedReport = std::array<uint8_t, LedReportByte::kSize>;
static_assert(sizeof(LedReport) == 17, "an LED report is 17 bytes");
static_assert(LedReportByte::kCarried < LedReportByte::kSize);

inline constexpr uint8_t kLedReportId = 0xFF;
inline constexpr std::size_t kHeadsetLedCount = 13;
inline constexpr std::size_t kLedReportsPerFrame = 12;
// The brightest value an LED is sent: the LEDs are driven no harder than this.
inline constexpr uint8_t kLedValueCap = 0xF7;

// One LED component as sent: component x brightness / 256, at most kLedValueCap.
constexpr uint8_t LedValue(uint8_t component, uint8_t brightness) {
  const unsigned value = unsigned{component} * brightness / 256u;
  return static_cast<uint8_t>(value < kLedValueCap ? value : kLedValueCap);
}

// The twelve reports of one frame, in the order they are sent: zone 0x22 red 0-6, zone 0x22 red
// 7-12, zone 0x44 red 0-6, zone 0x44 red 7-12, then the same for green and for blue. LEDs beyond
// `leds` are dark.
std::array<LedReport, kLedReportsPerFrame> BuildLedReports(std::span<const LedColour> leds);

}  // namespace skarvel

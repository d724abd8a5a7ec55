#include "devices/headset/LedReports.h"

namespace skarvel {

namespace {

constexpr uint8_t kZones[] = {0x22, 0x44};
constexpr std::size_t kFirstHalf = 7;  // LEDs 0-6; LEDs 7-12 make the second half

// The part codes of each component: {LEDs 0-6, LEDs 7-12}.
struct ComponentParts {
  uint8_t LedColour::*component;
  uint8_t firstHalf;
  uint8_t secondHalf;
};
constexpr ComponentParts kComponents[] = {
    {&LedColour::red, 0xAA, 0xAD},
    {&LedColour::green, 0xAB, 0xAE},
    {&LedColour::blue, 0xAC, 0xAF},
};

}  // namespace

std::array<LedReport, kLedReportsPerFrame> BuildLedReports(std::span<const LedColour> leds) {
  std::array<std::array<uint8_t, kHeadsetLedCount>, 3> values{};
  for (std::size_t c = 0; c < std::size(kComponents); ++c) {
    for (std::size_t i = 0; i < kHeadsetLedCount && i < leds.size(); ++i) {
      values[c][i] = LedValue(leds[i].*kComponents[c].component, leds[i].brightness);
    }
  }

  // One buffer refilled for every report, so that what a short part does not overwrite is the
  // previous report's.
  std::array<LedReport, kLedReportsPerFrame> reports{};
  LedReport buffer{};
  buffer[LedReportByte::kReportId] = kLedReportId;
  std::size_t next = 0;
  for (std::size_t c = 0; c < std::size(kComponents); ++c) {
    for (uint8_t zone : kZones) {
      buffer[LedReportByte::kZone] = zone;
      buffer[LedReportByte::kPart] = kComponents[c].firstHalf;
      for (std::size_t i = 0; i < kFirstHalf; ++i) {
        buffer[LedReportByte::kValues + i] = values[c][i];
      }
      reports[next++] = buffer;

      buffer[LedReportByte::kPart] = kComponents[c].secondHalf;
      for (std::size_t i = kFirstHalf; i < kHeadsetLedCount; ++i) {
        buffer[LedReportByte::kValues + i - kFirstHalf] = values[c][i];
      }
      reports[next++] = buffer;
    }
  }
  return reports;
}

}  // namespace skarvel

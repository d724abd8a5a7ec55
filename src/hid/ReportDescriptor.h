// Our own HID report-descriptor parser and the report field decoding built on it.
//
// ParseReportDescriptor() turns the raw descriptor of one USB HID interface into its top-level
// (application) collections, each with the report IDs it uses, the byte length of its input,
// output and feature reports (report ID byte included, as the HID class driver counts them) and
// its button and value capabilities. The Extract functions decode one field of a received report.
// Everything here is pure: no I/O, no state, safe on any input (a malformed descriptor yields
// ok == false, never a crash).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skarvel::hid {

enum class ReportType : int { Input = 0, Output = 1, Feature = 2 };
constexpr int kReportTypeCount = 3;

// A field whose usages are switched on or off: an array (selector) field, where each of the
// reportCount slots holds the index of a usage that is on, or a variable field of one-bit
// controls with logical range 0..1. A single usage appears as usageMin == usageMax.
struct HidButtonCaps {
  uint16_t usagePage = 0;
  uint8_t reportId = 0;     // 0 when the interface uses no report IDs
  bool isRange = false;     // the usages came from Usage Minimum/Maximum
  uint16_t usageMin = 0;
  uint16_t usageMax = 0;
  bool isArray = false;     // array field; otherwise one bit per usage
  uint32_t bitOffset = 0;   // first bit of the field, counted from the byte after the report ID
  uint16_t reportSize = 0;  // bits per slot
  uint16_t reportCount = 0; // slots
  int32_t logicalMin = 0;
  int32_t logicalMax = 0;
};

// A field of values. A range capability holds one slot per usage (slot k is usageMin + k); a
// capability with a single usage holds reportCount slots of that usage (the first is decoded).
struct HidValueCaps {
  uint16_t usagePage = 0;
  uint8_t reportId = 0;
  bool isRange = false;
  uint16_t usageMin = 0;
  uint16_t usageMax = 0;
  uint32_t bitOffset = 0;
  uint16_t reportSize = 0;
  uint16_t reportCount = 0;
  int32_t logicalMin = 0;
  int32_t logicalMax = 0;
  int32_t physicalMin = 0;
  int32_t physicalMax = 0;
  bool hasNull = false;  // the field's Null State bit
};

// One top-level collection of an interface.
struct HidCollection {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  // Report IDs that carry at least one field of this collection, ascending; empty when the
  // interface uses no report IDs.
  std::vector<uint8_t> reportIds;
  // Longest report of each type in bytes, report ID byte included (an interface without report
  // IDs still counts one byte for it); 0 when the collection has no report of that type.
  std::array<uint16_t, kReportTypeCount> reportLength{};
  std::array<std::vector<HidButtonCaps>, kReportTypeCount> buttonCaps;
  std::array<std::vector<HidValueCaps>, kReportTypeCount> valueCaps;
  uint16_t linkCollectionNodes = 0;  // this collection and every collection nested in it
};

struct ParsedReportDescriptor {
  bool ok = false;
  std::string error;  // why parsing failed, for diagnostics
  std::vector<HidCollection> collections;  // in descriptor order
  bool usesReportIds = false;
};

ParsedReportDescriptor ParseReportDescriptor(const uint8_t* data, std::size_t size);

// Most usages of `usagePage` that can be on at once in reports of `type` of the collection: the
// slot count of its array fields plus the usage count of its one-bit fields on that page.
uint32_t MaxUsageListLength(const HidCollection& collection, ReportType type, uint16_t usagePage);

// Report buffers passed to the functions below start with the report ID byte (0 without IDs);
// field bits start at byte 1. A report too short for the field, or of another report ID, fails.

// Appends the usages that are on in the field, in report order.
bool ExtractUsages(const HidButtonCaps& caps, const uint8_t* report, std::size_t length,
                   std::vector<uint16_t>& usages);

// Reads the raw (unsigned, not sign-extended) value of `usage` from the field.
bool ExtractValue(const HidValueCaps& caps, uint16_t usage, const uint8_t* report,
                  std::size_t length, uint32_t& raw);

// Scales a raw value into the physical range (sign-extended when the logical minimum is
// negative); fails when the raw value lies outside the logical range or the ranges are empty.
bool ScaleValue(const HidValueCaps& caps, uint32_t raw, int32_t& scaled);

}  // namespace skarvel::hid

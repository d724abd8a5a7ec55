// The report descriptor parser on any bytes, and on every descriptor it accepts, the field
// decoding the HID layer runs on each received report.
//
// Input: a little-endian 16-bit descriptor length, the descriptor, then bytes that fill the
// reports to decode. An input too short for its length is a descriptor alone.
//
// Besides "no crash, no undefined behaviour", what the parser reports must hold together: every
// field fits in the report length given for its type, its usages decode to usages of its range,
// and a scaled value lies in its physical range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "hid/ReportDescriptor.h"

namespace skarvel::fuzz {
namespace {

using hid::HidButtonCaps;
using hid::HidCollection;
using hid::HidValueCaps;
using hid::ReportType;

// Usages tried per value field: a range can name 65536 usages.
constexpr uint32_t kMaxUsagesTried = 64;

class ReportFiller {
 public:
  ReportFiller(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // A report of `length` bytes (at least 1) for `reportId`, its field bits taken from the input.
  std::vector<uint8_t> Make(uint8_t reportId, std::size_t length) {
    std::vector<uint8_t> report(std::max<std::size_t>(length, 1));
    report[0] = reportId;
    for (std::size_t i = 1; i < report.size() && size_ > 0; ++i) {
      report[i] = data_[next_++ % size_];
    }
    return report;
  }
  uint32_t Raw() {
    uint32_t raw = 0;
    for (int i = 0; i < 4 && size_ > 0; ++i) raw = (raw << 8) | data_[next_++ % size_];
    return raw;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

void CheckScaled(const HidValueCaps& caps, int32_t scaled) {
  int64_t low = caps.physicalMin;
  int64_t high = caps.physicalMax;
  if (low == 0 && high == 0) {
    low = caps.logicalMin;
    high = caps.logicalMax;
  }
  SKARVEL_FUZZ_CHECK(scaled >= low && scaled <= high, "scaled value outside the physical range");
}

void DecodeButtons(const HidButtonCaps& caps, uint16_t reportLength, ReportFiller& filler) {
  SKARVEL_FUZZ_CHECK(caps.usageMin <= caps.usageMax, "button usage range runs backwards");
  for (const std::size_t length : {std::size_t{reportLength}, std::size_t{reportLength} / 2}) {
    const std::vector<uint8_t> report = filler.Make(caps.reportId, length);
    std::vector<uint16_t> usages;
    const bool ok = hid::ExtractUsages(caps, report.data(), report.size(), usages);
    const bool decodable = !caps.isArray || (caps.reportSize >= 1 && caps.reportSize <= 32);
    if (length == reportLength && decodable) {
      SKARVEL_FUZZ_CHECK(ok, "a button field does not fit the report length of its type");
    }
    for (uint16_t usage : usages) {
      SKARVEL_FUZZ_CHECK(usage >= caps.usageMin && usage <= caps.usageMax,
                         "a decoded usage lies outside its field's usages");
    }
  }
}

void DecodeValues(const HidValueCaps& caps, uint16_t reportLength, ReportFiller& filler) {
  SKARVEL_FUZZ_CHECK(caps.usageMin <= caps.usageMax, "value usage range runs backwards");
  const std::vector<uint8_t> report = filler.Make(caps.reportId, reportLength);
  const std::vector<uint8_t> shorter = filler.Make(caps.reportId, reportLength / 2);
  const uint32_t last = std::min<uint32_t>(caps.usageMax, caps.usageMin + kMaxUsagesTried - 1);
  for (uint32_t usage = caps.usageMin; usage <= last; ++usage) {
    uint32_t raw = 0;
    const bool ok =
        hid::ExtractValue(caps, static_cast<uint16_t>(usage), report.data(), report.size(), raw);
    if (caps.reportSize >= 1 && caps.reportSize <= 32 && caps.reportCount > 0) {
      SKARVEL_FUZZ_CHECK(ok, "a value field does not fit the report length of its type");
    }
    int32_t scaled = 0;
    if (ok && hid::ScaleValue(caps, raw, scaled)) CheckScaled(caps, scaled);
    hid::ExtractValue(caps, static_cast<uint16_t>(usage), shorter.data(), shorter.size(), raw);
  }
  int32_t scaled = 0;
  if (hid::ScaleValue(caps, filler.Raw(), scaled)) CheckScaled(caps, scaled);
}

void DecodeCollection(const HidCollection& collection, ReportFiller& filler) {
  for (int type = 0; type < hid::kReportTypeCount; ++type) {
    const uint16_t length = collection.reportLength[type];
    for (const HidButtonCaps& caps : collection.buttonCaps[type]) {
      hid::MaxUsageListLength(collection, static_cast<ReportType>(type), caps.usagePage);
      DecodeButtons(caps, length, filler);
    }
    for (const HidValueCaps& caps : collection.valueCaps[type]) {
      DecodeValues(caps, length, filler);
    }
  }
}

}  // namespace
}  // namespace skarvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace skarvel::fuzz;
  std::size_t descriptorSize = size;
  const uint8_t* descriptor = data;
  if (size >= 2) {
    const std::size_t wanted = data[0] | (std::size_t{data[1]} << 8);
    if (wanted <= size - 2) {
      descriptor = data + 2;
      descriptorSize = wanted;
    }
  }
  const uint8_t* rest = descriptor + descriptorSize;
  const std::size_t restSize = static_cast<std::size_t>(data + size - rest);

  const skarvel::hid::ParsedReportDescriptor parsed =
      skarvel::hid::ParseReportDescriptor(descriptor, descriptorSize);
  if (!parsed.ok) {
    SKARVEL_FUZZ_CHECK(parsed.collections.empty(), "a refused descriptor still has collections");
    return 0;
  }
  SKARVEL_FUZZ_CHECK(!parsed.collections.empty(), "an accepted descriptor has no collection");
  ReportFiller filler(rest, restSize);
  for (const skarvel::hid::HidCollection& collection : parsed.collections) {
    SKARVEL_FUZZ_CHECK(parsed.usesReportIds || collection.reportIds.empty(),
                       "report IDs listed for a descriptor without report IDs");
    DecodeCollection(collection, filler);
  }
  return 0;
}

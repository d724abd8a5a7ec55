#include "hid/ReportDescriptor.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace skarvel::hid {

namespace {

// Limits that keep a hostile descriptor from costing unbounded time or memory. Real interfaces
// stay far below each of them.
constexpr uint32_t kMaxReportBits = 65536;       // 8 KiB reports; hidraw moves at most 16 KiB
constexpr uint32_t kMaxFieldDimension = 0xFFFF;  // Report Size and Report Count of one field
constexpr std::size_t kMaxPushDepth = 32;
constexpr std::size_t kMaxCollectionDepth = 64;
constexpr std::size_t kMaxUsagesPerItem = 4096;

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

namespace MainTag {
constexpr uint8_t Input = 0x8;
constexpr uint8_t Output = 0x9;
constexpr uint8_t Collection = 0xA;
constexpr uint8_t Feature = 0xB;
constexpr uint8_t EndCollection = 0xC;
}  // namespace MainTag

namespace GlobalTag {
constexpr uint8_t UsagePage = 0x0;
constexpr uint8_t LogicalMinimum = 0x1;
constexpr uint8_t LogicalMaximum = 0x2;
constexpr uint8_t PhysicalMinimum = 0x3;
constexpr uint8_t PhysicalMaximum = 0x4;
constexpr uint8_t ReportSize = 0x7;
constexpr uint8_t ReportId = 0x8;
constexpr uint8_t ReportCount = 0x9;
constexpr uint8_t Push = 0xA;
constexpr uint8_t Pop = 0xB;
// Unit Exponent (0x5) and Unit (0x6) do not enter the capabilities we report.
}  // namespace GlobalTag

namespace LocalTag {
constexpr uint8_t Usage = 0x0;
constexpr uint8_t UsageMinimum = 0x1;
constexpr uint8_t UsageMaximum = 0x2;
constexpr uint8_t Delimiter = 0xA;
// Designator and String items describe nothing we decode.
}  // namespace LocalTag

// Bits of the data of an Input, Output or Feature item.
constexpr uint32_t kFlagConstant = 1u << 0;
constexpr uint32_t kFlagVariable = 1u << 1;
constexpr uint32_t kFlagNullState = 1u << 6;

constexpr uint8_t kLongItemPrefix = 0xFE;

int32_t SignExtend(uint32_t value, std::size_t bytes) {
  switch (bytes) {
    case 1:
      return static_cast<int8_t>(value);
    case 2:
      return static_cast<int16_t>(value);
    case 4:
      return static_cast<int32_t>(value);
    default:
      return 0;
  }
}

struct GlobalState {
  uint16_t usagePage = 0;
  int32_t logicalMin = 0;
  int32_t logicalMax = 0;
  // Logical Maximum as written, for descriptors that mean 0xFF where the sign says -1.
  uint32_t logicalMaxRaw = 0;
  int32_t physicalMin = 0;
  int32_t physicalMax = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

// One entry of the local usage list: a single usage, or a Usage Minimum/Maximum range. A usage
// written with one or two bytes takes its page from the Usage Page in force at the main item.
struct UsageEntry {
  uint32_t min = 0;
  uint32_t max = 0;
  bool minExtended = false;  // four-byte usage: page in the high 16 bits
  bool maxExtended = false;
  bool isRange = false;
};

struct LocalState {
  std::vector<UsageEntry> usages;
  std::optional<std::pair<uint32_t, bool>> pendingMin;  // value, extended
  std::optional<std::pair<uint32_t, bool>> pendingMax;
  int delimiterDepth = 0;
  bool delimiterSetTaken = false;  // the first usage of the open delimiter set was kept

  void Clear() { *this = LocalState{}; }
};

struct ResolvedUsage {
  uint16_t page = 0;
  uint16_t min = 0;
  uint16_t max = 0;
  bool isRange = false;
  uint32_t Count() const { return static_cast<uint32_t>(max) - min + 1; }
};

struct ReportKey {
  int type;
  uint8_t id;
  bool operator<(const ReportKey& other) const {
    return type != other.type ? type < other.type : id < other.id;
  }
};

class Parser {
 public:
  Parser(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  ParsedReportDescriptor Run() {
    ParsedReportDescriptor result;
    if (data_ == nullptr && size_ != 0) return Fail(result, "no descriptor data");
    std::size_t pos = 0;
    while (pos < size_) {
      const uint8_t prefix = data_[pos];
      if (prefix == kLongItemPrefix) {
        // Long items carry vendor data that no parser interprets: skip them whole.
        if (size_ - pos < 3) return Fail(result, "truncated long item");
        const std::size_t dataSize = data_[pos + 1];
        if (size_ - pos - 3 < dataSize) return Fail(result, "truncated long item");
        pos += 3 + dataSize;
        continue;
      }
      static constexpr std::size_t kSizes[4] = {0, 1, 2, 4};
      const std::size_t dataSize = kSizes[prefix & 0x3];
      if (size_ - pos - 1 < dataSize) return Fail(result, "truncated item");
      uint32_t value = 0;
      for (std::size_t i = 0; i < dataSize; ++i) {
        value |= static_cast<uint32_t>(data_[pos + 1 + i]) << (8 * i);
      }
      const auto type = static_cast<ItemType>((prefix >> 2) & 0x3);
      const uint8_t tag = prefix >> 4;
      bool good = true;
      switch (type) {
        case kMain:
          good = OnMain(tag, value);
          break;
        case kGlobal:
          good = OnGlobal(tag, value, dataSize);
          break;
        case kLocal:
          good = OnLocal(tag, value, dataSize);
          break;
        case kReserved:
          break;  // reserved for future items: nothing to learn from them
      }
      if (!good) return Fail(result, error_);
      pos += 1 + dataSize;
    }
    if (!collectionStack_.empty()) return Fail(result, "collection not closed");
    if (localState_.delimiterDepth != 0) return Fail(result, "delimiter set not closed");
    if (collections_.empty()) return Fail(result, "no top-level collection");
    if (usesReportIds_ && usedReportZero_) {
      return Fail(result, "fields without a report ID in a descriptor that uses report IDs");
    }
    Finish(result);
    return result;
  }

 private:
  ParsedReportDescriptor& Fail(ParsedReportDescriptor& result, std::string error) {
    result = ParsedReportDescriptor{};
    result.error = std::move(error);
    return result;
  }

  bool Error(std::string text) {
    error_ = std::move(text);
    return false;
  }

  bool OnGlobal(uint8_t tag, uint32_t value, std::size_t dataSize) {
    switch (tag) {
      case GlobalTag::UsagePage:
        global_.usagePage = static_cast<uint16_t>(value);
        break;
      case GlobalTag::LogicalMinimum:
        global_.logicalMin = SignExtend(value, dataSize);
        break;
      case GlobalTag::LogicalMaximum:
        global_.logicalMax = SignExtend(value, dataSize);
        global_.logicalMaxRaw = value;
        break;
      case GlobalTag::PhysicalMinimum:
        global_.physicalMin = SignExtend(value, dataSize);
        break;
      case GlobalTag::PhysicalMaximum:
        global_.physicalMax = SignExtend(value, dataSize);
        break;
      case GlobalTag::ReportSize:
        global_.reportSize = value;
        break;
      case GlobalTag::ReportCount:
        global_.reportCount = value;
        break;
      case GlobalTag::ReportId:
        if (value == 0 || value > 0xFF) return Error("report ID out of range 1..255");
        global_.reportId = static_cast<uint8_t>(value);
        usesReportIds_ = true;
        break;
      case GlobalTag::Push:
        if (globalStack_.size() >= kMaxPushDepth) return Error("too many nested Push items");
        globalStack_.push_back(global_);
        break;
      case GlobalTag::Pop:
        if (globalStack_.empty()) return Error("Pop without Push");
        global_ = globalStack_.back();
        globalStack_.pop_back();
        break;
      default:
        break;
    }
    return true;
  }

  bool OnLocal(uint8_t tag, uint32_t value, std::size_t dataSize) {
    LocalState& local = localState_;
    const bool extended = dataSize == 4;
    switch (tag) {
      case LocalTag::Usage:
        return AddUsage(UsageEntry{value, value, extended, extended, false});
      case LocalTag::UsageMinimum:
        local.pendingMin = std::make_pair(value, extended);
        return CompleteRange();
      case LocalTag::UsageMaximum:
        local.pendingMax = std::make_pair(value, extended);
        return CompleteRange();
      case LocalTag::Delimiter:
        if (value == 1) {
          if (local.delimiterDepth != 0) return Error("nested delimiter set");
          local.delimiterDepth = 1;
          local.delimiterSetTaken = false;
        } else if (value == 0) {
          if (local.delimiterDepth == 0) return Error("delimiter close without open");
          local.delimiterDepth = 0;
        } else {
          return Error("bad delimiter value");
        }
        return true;
      default:
        return true;
    }
  }

  bool CompleteRange() {
    LocalState& local = localState_;
    if (!local.pendingMin || !local.pendingMax) return true;
    const UsageEntry entry{local.pendingMin->first, local.pendingMax->first,
                           local.pendingMin->second, local.pendingMax->second, true};
    local.pendingMin.reset();
    local.pendingMax.reset();
    return AddUsage(entry);
  }

  bool AddUsage(const UsageEntry& entry) {
    LocalState& local = localState_;
    // Inside a delimiter set the usages are aliases of one control; the first one names it.
    if (local.delimiterDepth != 0) {
      if (local.delimiterSetTaken) return true;
      local.delimiterSetTaken = true;
    }
    if (local.usages.size() >= kMaxUsagesPerItem) return Error("too many usages for one item");
    local.usages.push_back(entry);
    return true;
  }

  // Applies the current Usage Page to the usages of the local list and drops ranges that run
  // backwards or cross a page.
  std::vector<ResolvedUsage> ResolveUsages() {
    LocalState& local = localState_;
    // A Usage Minimum or Maximum without its partner still names one usage.
    if (local.pendingMin) {
      AddUsage(UsageEntry{local.pendingMin->first, local.pendingMin->first,
                          local.pendingMin->second, local.pendingMin->second, false});
    } else if (local.pendingMax) {
      AddUsage(UsageEntry{local.pendingMax->first, local.pendingMax->first,
                          local.pendingMax->second, local.pendingMax->second, false});
    }
    local.pendingMin.reset();
    local.pendingMax.reset();

    std::vector<ResolvedUsage> resolved;
    resolved.reserve(local.usages.size());
    for (const UsageEntry& entry : local.usages) {
      const uint16_t page =
          entry.minExtended ? static_cast<uint16_t>(entry.min >> 16) : global_.usagePage;
      const uint16_t maxPage =
          entry.maxExtended ? static_cast<uint16_t>(entry.max >> 16) : global_.usagePage;
      ResolvedUsage usage;
      usage.page = page;
      usage.min = static_cast<uint16_t>(entry.min);
      usage.max = static_cast<uint16_t>(entry.max);
      usage.isRange = entry.isRange;
      if (entry.isRange && (maxPage != page || usage.max < usage.min)) continue;
      resolved.push_back(usage);
    }
    return resolved;
  }

  bool OnMain(uint8_t tag, uint32_t value) {
    if (localState_.delimiterDepth != 0) return Error("main item inside a delimiter set");
    bool good = true;
    switch (tag) {
      case MainTag::Input:
        good = AddField(ReportType::Input, value);
        break;
      case MainTag::Output:
        good = AddField(ReportType::Output, value);
        break;
      case MainTag::Feature:
        good = AddField(ReportType::Feature, value);
        break;
      case MainTag::Collection:
        good = OpenCollection();
        break;
      case MainTag::EndCollection:
        if (collectionStack_.empty()) return Error("End Collection without Collection");
        collectionStack_.pop_back();
        break;
      default:
        break;
    }
    localState_.Clear();
    return good;
  }

  bool OpenCollection() {
    if (collectionStack_.size() >= kMaxCollectionDepth) return Error("collections nested too deep");
    const std::vector<ResolvedUsage> usages = ResolveUsages();
    if (collectionStack_.empty()) {
      HidCollection collection;
      if (!usages.empty()) {
        collection.usagePage = usages.front().page;
        collection.usage = usages.front().min;
      }
      collection.linkCollectionNodes = 1;
      collections_.push_back(std::move(collection));
      reportsOf_.emplace_back();
    } else {
      HidCollection& top = collections_.back();
      if (top.linkCollectionNodes < 0xFFFF) ++top.linkCollectionNodes;
    }
    collectionStack_.push_back(collections_.size() - 1);
    return true;
  }

  bool AddField(ReportType type, uint32_t flags) {
    const uint32_t size = global_.reportSize;
    const uint32_t count = global_.reportCount;
    if (size == 0 || count == 0) return true;  // occupies no bits
    if (size > kMaxFieldDimension || count > kMaxFieldDimension) {
      return Error("report size or count too large");
    }
    const int typeIndex = static_cast<int>(type);
    const ReportKey key{typeIndex, global_.reportId};
    uint32_t& position = reportBits_[key];
    const uint64_t fieldBits = static_cast<uint64_t>(size) * count;
    if (position + fieldBits > kMaxReportBits) return Error("report too long");
    const uint32_t bitOffset = position;
    position += static_cast<uint32_t>(fieldBits);
    if (global_.reportId == 0) usedReportZero_ = true;

    // Fields outside every collection take room in their report but belong to no collection.
    if (collectionStack_.empty()) return true;
    const std::size_t owner = collectionStack_.front();
    reportsOf_[owner].insert(key);
    if (flags & kFlagConstant) return true;

    const std::vector<ResolvedUsage> usages = ResolveUsages();
    if (usages.empty()) return true;

    int32_t logicalMin = global_.logicalMin;
    int32_t logicalMax = global_.logicalMax;
    // A Logical Maximum of 0xFF written in one byte reads as -1; with a non-negative minimum the
    // author meant the unsigned number (the only reading that gives a non-empty range).
    if (logicalMin >= 0 && logicalMax < 0 && global_.logicalMaxRaw <= INT32_MAX) {
      logicalMax = static_cast<int32_t>(global_.logicalMaxRaw);
    }

    HidCollection& collection = collections_[owner];
    FieldShape shape{
        global_.reportId, bitOffset, static_cast<uint16_t>(size), static_cast<uint16_t>(count),
        logicalMin,       logicalMax};
    if (!(flags & kFlagVariable)) {
      AddArrayCaps(collection.buttonCaps[typeIndex], shape, usages);
    } else if (size == 1 && logicalMin == 0 && logicalMax == 1) {
      SplitVariableSlots(collection.buttonCaps[typeIndex], shape, usages);
    } else {
      AddValueCaps(collection.valueCaps[typeIndex], shape, usages, (flags & kFlagNullState) != 0);
    }
    return true;
  }

  struct FieldShape {
    uint8_t reportId;
    uint32_t bitOffset;
    uint16_t size;
    uint16_t count;
    int32_t logicalMin;
    int32_t logicalMax;
  };

  // An array field: every slot holds a selector; the usages of the list are numbered from the
  // logical minimum on, so each capability gets the sub-range of logical values that select its
  // usages (usage = usageMin + value - logicalMin holds for every capability).
  // The fields both kinds of capability share.
  template <typename Caps>
  static Caps MakeCaps(const ResolvedUsage& usage, const FieldShape& shape, uint32_t bitOffset,
                       uint16_t slots) {
    Caps cap;
    cap.usagePage = usage.page;
    cap.reportId = shape.reportId;
    cap.isRange = usage.isRange;
    cap.usageMin = usage.min;
    cap.usageMax = usage.max;
    cap.bitOffset = bitOffset;
    cap.reportSize = shape.size;
    cap.reportCount = slots;
    cap.logicalMin = shape.logicalMin;
    cap.logicalMax = shape.logicalMax;
    return cap;
  }

  static void AddArrayCaps(std::vector<HidButtonCaps>& caps, const FieldShape& shape,
                           const std::vector<ResolvedUsage>& usages) {
    int64_t first = shape.logicalMin;
    for (const ResolvedUsage& usage : usages) {
      if (first > shape.logicalMax) break;
      HidButtonCaps cap = MakeCaps<HidButtonCaps>(usage, shape, shape.bitOffset, shape.count);
      cap.isArray = true;
      cap.logicalMin = static_cast<int32_t>(first);
      cap.logicalMax =
          static_cast<int32_t>(std::min<int64_t>(first + usage.Count() - 1, shape.logicalMax));
      caps.push_back(cap);
      first += usage.Count();
    }
  }

  // Splits the slots of a variable field over the usage list: a range takes one slot per usage,
  // a single usage one slot, and the last entry also takes every slot left over.
  template <typename Caps>
  static void SplitVariableSlots(std::vector<Caps>& caps, const FieldShape& shape,
                                 const std::vector<ResolvedUsage>& usages) {
    uint32_t slot = 0;
    for (std::size_t i = 0; i < usages.size() && slot < shape.count; ++i) {
      ResolvedUsage usage = usages[i];
      const uint32_t left = shape.count - slot;
      const uint32_t used = std::min(usage.Count(), left);
      // A range longer than the field keeps only the usages that have a slot.
      usage.max = static_cast<uint16_t>(usage.min + used - 1);
      const bool last = i + 1 == usages.size();
      const uint32_t slots = last ? left : used;
      caps.push_back(MakeCaps<Caps>(usage, shape, shape.bitOffset + slot * shape.size,
                                    static_cast<uint16_t>(slots)));
      slot += slots;
    }
  }

  void AddValueCaps(std::vector<HidValueCaps>& caps, const FieldShape& shape,
                    const std::vector<ResolvedUsage>& usages, bool hasNull) const {
    const std::size_t first = caps.size();
    SplitVariableSlots(caps, shape, usages);
    for (std::size_t i = first; i < caps.size(); ++i) {
      caps[i].physicalMin = global_.physicalMin;
      caps[i].physicalMax = global_.physicalMax;
      caps[i].hasNull = hasNull;
    }
  }

  void Finish(ParsedReportDescriptor& result) {
    for (std::size_t i = 0; i < collections_.size(); ++i) {
      HidCollection& collection = collections_[i];
      for (const ReportKey& key : reportsOf_[i]) {
        const uint32_t bits = reportBits_[key];
        const auto bytes = static_cast<uint16_t>((bits + 7) / 8 + 1);
        uint16_t& length = collection.reportLength[key.type];
        length = std::max(length, bytes);
        if (usesReportIds_) collection.reportIds.push_back(key.id);
      }
      std::sort(collection.reportIds.begin(), collection.reportIds.end());
      collection.reportIds.erase(
          std::unique(collection.reportIds.begin(), collection.reportIds.end()),
          collection.reportIds.end());
    }
    result.ok = true;
    result.usesReportIds = usesReportIds_;
    result.collections = std::move(collections_);
  }

  const uint8_t* data_;
  std::size_t size_;
  std::string error_;
  GlobalState global_;
  std::vector<GlobalState> globalStack_;
  LocalState localState_;
  std::vector<std::size_t> collectionStack_;  // index of the top-level collection per level
  std::vector<HidCollection> collections_;
  std::vector<std::set<ReportKey>> reportsOf_;  // reports each top-level collection takes part in
  std::map<ReportKey, uint32_t> reportBits_;    // bit length of every report so far
  bool usesReportIds_ = false;
  bool usedReportZero_ = false;
};

// Reads `bits` (1..32) bits starting at field bit `bitOffset` of a report whose field bits start
// at byte 1, least significant bit first.
bool ReadBits(const uint8_t* report, std::size_t length, uint64_t bitOffset, uint32_t bits,
              uint32_t& value) {
  if (report == nullptr || bits == 0 || bits > 32) return false;
  const uint64_t endBit = bitOffset + bits;
  if (length == 0 || (endBit + 7) / 8 > length - 1) return false;
  uint64_t accumulator = 0;
  const uint64_t firstByte = bitOffset / 8;
  const uint64_t lastByte = (endBit - 1) / 8;
  for (uint64_t byte = lastByte + 1; byte-- > firstByte;) {
    accumulator = (accumulator << 8) | report[1 + byte];
  }
  accumulator >>= bitOffset % 8;
  value = static_cast<uint32_t>(accumulator & ((uint64_t{1} << bits) - 1));
  return true;
}

int64_t SignedFieldValue(uint32_t raw, uint32_t bits, bool isSigned) {
  if (!isSigned) return raw;
  if (bits >= 32) return static_cast<int32_t>(raw);
  const uint32_t signBit = 1u << (bits - 1);
  return (raw & signBit) ? static_cast<int64_t>(raw) - (int64_t{1} << bits) : raw;
}

bool FieldFits(uint32_t bitOffset, uint16_t reportSize, uint16_t reportCount, std::size_t length) {
  const uint64_t endBit = bitOffset + static_cast<uint64_t>(reportSize) * reportCount;
  return length > 0 && (endBit + 7) / 8 <= length - 1;
}

}  // namespace

ParsedReportDescriptor ParseReportDescriptor(const uint8_t* data, std::size_t size) {
  return Parser(data, size).Run();
}

uint32_t MaxUsageListLength(const HidCollection& collection, ReportType type, uint16_t usagePage) {
  const int typeIndex = static_cast<int>(type);
  if (typeIndex < 0 || typeIndex >= kReportTypeCount) return 0;
  uint32_t total = 0;
  // The capabilities of one array field share its slots; count each field once per page.
  std::set<std::pair<uint8_t, uint32_t>> arraysCounted;
  for (const HidButtonCaps& caps : collection.buttonCaps[typeIndex]) {
    if (caps.usagePage != usagePage) continue;
    if (caps.isArray && !arraysCounted.insert({caps.reportId, caps.bitOffset}).second) continue;
    total += caps.reportCount;
  }
  return total;
}

bool ExtractUsages(const HidButtonCaps& caps, const uint8_t* report, std::size_t length,
                   std::vector<uint16_t>& usages) {
  if (report == nullptr || length == 0 || report[0] != caps.reportId) return false;
  if (!FieldFits(caps.bitOffset, caps.reportSize, caps.reportCount, length)) return false;
  if (caps.isArray) {
    if (caps.reportSize == 0 || caps.reportSize > 32) return false;
    for (uint32_t slot = 0; slot < caps.reportCount; ++slot) {
      uint32_t raw = 0;
      ReadBits(report, length, caps.bitOffset + uint64_t{slot} * caps.reportSize, caps.reportSize,
               raw);
      const int64_t value = SignedFieldValue(raw, caps.reportSize, caps.logicalMin < 0);
      if (value < caps.logicalMin || value > caps.logicalMax) continue;
      const int64_t usage = caps.usageMin + (value - caps.logicalMin);
      if (usage == 0 || usage > caps.usageMax) continue;
      usages.push_back(static_cast<uint16_t>(usage));
    }
    return true;
  }
  for (uint32_t slot = 0; slot < caps.reportCount; ++slot) {
    uint32_t bit = 0;
    ReadBits(report, length, caps.bitOffset + uint64_t{slot} * caps.reportSize, 1, bit);
    if (bit == 0) continue;
    // Slots past the end of the usage range repeat its last usage.
    const uint32_t usage = std::min<uint32_t>(caps.usageMin + slot, caps.usageMax);
    usages.push_back(static_cast<uint16_t>(usage));
  }
  return true;
}

bool ExtractValue(const HidValueCaps& caps, uint16_t usage, const uint8_t* report,
                  std::size_t length, uint32_t& raw) {
  if (report == nullptr || length == 0 || report[0] != caps.reportId) return false;
  if (usage < caps.usageMin || usage > caps.usageMax || caps.reportCount == 0) return false;
  const uint32_t slot = caps.isRange ? usage - caps.usageMin : 0;
  if (slot >= caps.reportCount) return false;
  return ReadBits(report, length, caps.bitOffset + uint64_t{slot} * caps.reportSize,
                  caps.reportSize, raw);
}

bool ScaleValue(const HidValueCaps& caps, uint32_t raw, int32_t& scaled) {
  if (caps.reportSize == 0 || caps.reportSize > 32) return false;
  if (caps.logicalMax <= caps.logicalMin) return false;
  // Without physical extents the physical range is the logical one.
  int64_t physicalMin = caps.physicalMin;
  int64_t physicalMax = caps.physicalMax;
  if (physicalMin == 0 && physicalMax == 0) {
    physicalMin = caps.logicalMin;
    physicalMax = caps.logicalMax;
  }
  if (physicalMax <= physicalMin) return false;
  const int64_t value = SignedFieldValue(raw, caps.reportSize, caps.logicalMin < 0);
  if (value < caps.logicalMin || value > caps.logicalMax) return false;
  const int64_t logicalSpan = int64_t{caps.logicalMax} - caps.logicalMin;
  const int64_t physicalSpan = physicalMax - physicalMin;
  // Each factor needs up to 33 bits, so the product may not fit in 64.
  const __int128 offset =
      static_cast<__int128>(value - caps.logicalMin) * physicalSpan / logicalSpan;
  scaled = static_cast<int32_t>(physicalMin + static_cast<int64_t>(offset));
  return true;
}

}  // namespace skarvel::hid

/*
 * Opens one top-level collection of a HID node and moves its reports. Open parses the node's
 * report descriptor and picks out the collection named by the path's "&col" number. It then builds
 * the capabilities, buffers and data items into an OpenState and publishes that state under
 * mutex_. Read, Write and the decoders each take their own shared_ptr to that state. Close swaps
 * the state out and cancels the handle, so a blocked reader is released while the memory it uses
 * stays alive. UnpackInputReport fills the input data items that inputDataItems and
 * FirstInputUsage later copy out under decodeMutex.
 */
#include "hid/HidChannel.h"

#include <algorithm>
#include <chrono>

#include "hid/InterfacePath.h"

namespace skarvel {

using hid::ReportType;

// Everything that exists only while the channel is open. Readers hold their own reference, so a
// Close from another thread never frees what a waiting Read still uses.
struct HidChannel::OpenState {
  std::shared_ptr<hid::HidHandle> handle;
  hid::HidAttributes attributes;
  hid::HidCollection collection;
  bool usesReportIds = false;
  HidCaps caps;
  // There is one entry per report type, indexed by ReportType; index 0 serves as input throughout
  // this file.
  std::array<std::vector<uint8_t>, hid::kReportTypeCount> reportBuffer;
  std::array<std::vector<HidDataItem>, hid::kReportTypeCount> dataItems;
  std::mutex decodeMutex;  // guards dataItems and the input report buffer during an unpack

  // When the interface has no report IDs, every report belongs to this collection. Otherwise
  // binary_search needs collection.reportIds to be in ascending order.
  bool OwnsReport(uint8_t reportId) const {
    if (!usesReportIds) return true;
    return std::binary_search(collection.reportIds.begin(), collection.reportIds.end(), reportId);
  }
};

namespace {

// Builds one button item per button capability, with a usage list sized by the parser's maximum
// list length. It also builds one value item per usage of each value capability. For example, a
// value range 0x30..0x32 gives three items, all with the same capsIndex.
std::vector<HidDataItem> BuildItems(const hid::HidCollection& collection, ReportType type) {
  const int t = static_cast<int>(type);
  std::vector<HidDataItem> items;
  const auto& buttons = collection.buttonCaps[t];
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    HidDataItem item;
    item.isButtonData = true;
    item.usagePage = buttons[i].usagePage;
    item.reportId = buttons[i].reportId;
    item.usageMin = buttons[i].usageMin;
    item.usageMax = buttons[i].usageMax;
    item.maxUsageLength = hid::MaxUsageListLength(collection, type, buttons[i].usagePage);
    item.usages.assign(item.maxUsageLength, 0);
    item.capsIndex = i;
    items.push_back(std::move(item));
  }
  const auto& values = collection.valueCaps[t];
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& caps = values[i];
    const uint32_t last = caps.isRange ? caps.usageMax : caps.usageMin;
    for (uint32_t usage = caps.usageMin; usage <= last; ++usage) {
      HidDataItem item;
      item.usagePage = caps.usagePage;
      item.reportId = caps.reportId;
      item.usage = static_cast<uint16_t>(usage);
      item.capsIndex = i;
      items.push_back(std::move(item));
    }
  }
  return items;
}

// Counts each button usage, each usage of a value range, and 1 for a single value. For example,
// buttons 1..8 plus one value give 9. The count is capped at 0xFFFF so it fits the uint16_t field.
uint16_t CountDataIndices(const hid::HidCollection& collection, int t) {
  std::size_t count = 0;
  for (const auto& b : collection.buttonCaps[t]) count += b.usageMax - b.usageMin + 1u;
  for (const auto& v : collection.valueCaps[t])
    count += v.isRange ? v.usageMax - v.usageMin + 1u : 1u;
  return static_cast<uint16_t>(std::min<std::size_t>(count, 0xFFFF));
}

// The result is clamped at 0 once the deadline has passed. duration_cast truncates, so 0.9 ms left
// reads as 0.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

HidChannel::HidChannel(hid::HidBackend& backend) : backend_(backend) {}

HidChannel::~HidChannel() {
  Close();
}

// The list and cursor are reset first, so a failed enumeration leaves an empty list.
bool HidChannel::EnumerateInterfaces() {
  pathList_.clear();
  pathCursor_ = 0;
  if (!backend_.Enumerate(pathList_)) {
    pathList_.clear();
    return false;
  }
  return true;
}

// Each listed path is returned once, in backend order; after that the result is nullopt until the
// next enumeration.
std::optional<std::string> HidChannel::NextInterfacePath() {
  if (pathCursor_ >= pathList_.size()) return std::nullopt;
  return pathList_[pathCursor_++];
}

void HidChannel::ClearInterfaceList() {
  pathList_.clear();
  pathCursor_ = 0;
}

std::shared_ptr<HidChannel::OpenState> HidChannel::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

bool HidChannel::IsOpen() const {
  return State() != nullptr;
}

void HidChannel::Close() {
  std::shared_ptr<OpenState> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The state is taken out under the lock but cancelled outside it, so a Read blocked on the
    // handle never holds up this thread.
    old.swap(state_);
  }
  // Release a thread waiting in Read or Write; the handle closes when its last user lets go.
  if (old && old->handle) old->handle->Cancel();
}

int HidChannel::Open(const std::string& path, hid::OpenOptions options) {
  // The path and options are recorded before any failure can happen, so that Reopen retries the
  // same target even when this open fails.
  Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
    devicePath_ = path;
    const hid::InterfacePath parsedPath = hid::InterfacePath::Parse(path);
    interfaceNumber_ = parsedPath.interfaceNumber;
    collectionNumber_ = parsedPath.collectionNumber;
  }
  // An empty path only clears the channel and its recorded target.
  if (path.empty()) return 0;

  std::shared_ptr<hid::HidHandle> handle = backend_.Open(path, options);
  if (!handle) return 0;
  const std::vector<uint8_t> descriptor = handle->ReportDescriptor();
  hid::ParsedReportDescriptor parsed =
      hid::ParseReportDescriptor(descriptor.data(), descriptor.size());
  const uint16_t number = hid::InterfacePath::Parse(path).collectionNumber;
  // The collection tag is 1-based and 0 means no tag. For example, "&col02" selects
  // collections[1], and a path without the tag selects collections[0].
  const std::size_t index = number == 0 ? 0 : number - 1u;
  if (!parsed.ok || index >= parsed.collections.size()) return 0;

  auto state = std::make_shared<OpenState>();
  state->handle = std::move(handle);
  state->attributes = state->handle->Attributes();
  state->collection = std::move(parsed.collections[index]);
  state->usesReportIds = parsed.usesReportIds;
  const hid::HidCollection& c = state->collection;
  HidCaps& caps = state->caps;
  caps.usage = c.usage;
  caps.usagePage = c.usagePage;
  // reportLength is ordered input, output, feature.
  caps.inputReportLength = c.reportLength[0];
  caps.outputReportLength = c.reportLength[1];
  caps.featureReportLength = c.reportLength[2];
  caps.numberLinkCollectionNodes = c.linkCollectionNodes;
  for (int t = 0; t < hid::kReportTypeCount; ++t) {
    caps.numberButtonCaps[t] = static_cast<uint16_t>(c.buttonCaps[t].size());
    caps.numberValueCaps[t] = static_cast<uint16_t>(c.valueCaps[t].size());
    caps.numberDataIndices[t] = CountDataIndices(c, t);
    state->reportBuffer[t].assign(c.reportLength[t], 0);
    state->dataItems[t] = BuildItems(c, static_cast<ReportType>(t));
  }

  // The state is published only when it is fully built, so no reader ever sees it half filled.
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = std::move(state);
  return 1;
}

int HidChannel::Reopen() {
  std::string path;
  hid::OpenOptions options;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path = devicePath_;
    options = options_;
  }
  return Open(path, options);
}

int HidChannel::Read(uint8_t* buffer, std::size_t length, uint32_t* transferred, int timeoutMs) {
  return Transfer(false, buffer, nullptr, length, transferred, timeoutMs);
}

int HidChannel::Write(const uint8_t* buffer, std::size_t length, uint32_t* transferred,
                      int timeoutMs) {
  return Transfer(true, nullptr, buffer, length, transferred, timeoutMs);
}

int HidChannel::Transfer(bool write, uint8_t* readBuffer, const uint8_t* writeBuffer,
                         std::size_t length, uint32_t* transferred, int timeoutMs) {
  // The transferred count is zeroed first, so every failure path reports 0 bytes.
  if (transferred != nullptr) *transferred = 0;
  const std::shared_ptr<OpenState> state = State();
  if (!state || length == 0) return 0;
  hid::HidHandle& handle = *state->handle;
  const std::shared_ptr<hid::ReportTrace> trace = backend_.Trace();

  if (write) {
    // Without report IDs the node takes the report without its leading 0 byte.
    const std::size_t skip = state->usesReportIds ? 0 : 1;
    if (length <= skip) return 0;
    const int n = handle.Write(writeBuffer + skip, length - skip, timeoutMs);
    if (n <= 0) return 0;
    if (transferred != nullptr) *transferred = static_cast<uint32_t>(n + skip);
    if (trace) trace->OnReport(true, writeBuffer, length);
    return 1;
  }

  const bool infinite = timeoutMs < 0;
  // The deadline is fixed once, so reports skipped for other collections use up the same time-out
  // rather than restarting it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
  // Large enough for any report the kernel delivers; reports of other collections are read
  // whole and passed over.
  uint8_t report[4097];
  for (;;) {
    // A timeoutMs of 0 gives a single poll.
    const int wait = infinite ? hid::kInfinite : RemainingMs(deadline);
    int n;
    if (state->usesReportIds) {
      n = handle.Read(report, sizeof report, wait);
    } else {
      // Without report IDs, a 0 is put in front of the report so that callers always see byte 0 as
      // the ID. The count is raised by one to include that byte.
      report[0] = 0;
      n = handle.Read(report + 1, sizeof report - 1, wait);
      if (n > 0) ++n;
    }
    if (n <= 0) return 0;
    if (state->OwnsReport(report[0])) {
      // A longer report is cut to `length`, while the trace still gets the full report.
      const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(n), length);
      std::copy(report, report + copied, readBuffer);
      if (transferred != nullptr) *transferred = static_cast<uint32_t>(copied);
      if (trace) trace->OnReport(false, report, static_cast<std::size_t>(n));
      return 1;
    }
    // An unowned report leads to another read with whatever time remains. For example, with a 100
    // ms limit and a foreign report at 30 ms, the next read waits about 70 ms.
    if (!infinite && RemainingMs(deadline) == 0) return 0;
  }
}

int HidChannel::DrainInput() {
  const std::shared_ptr<OpenState> state = State();
  if (!state) return 0;
  uint8_t report[4097];
  int drained = 0;
  // Bounded: a device that floods reports cannot hold the caller here.
  while (drained < 256 && state->handle->Read(report, sizeof report, 0) > 0) ++drained;
  return drained;
}

bool HidChannel::SendOutputReport(const uint8_t* buffer, std::size_t length) {
  const std::shared_ptr<OpenState> state = State();
  if (!state || buffer == nullptr || length == 0) return false;
  if (!state->handle->SendOutputReport(buffer, length)) return false;
  // Only a report the handle accepted is traced.
  if (const auto trace = backend_.Trace()) trace->OnReport(true, buffer, length);
  return true;
}

int HidChannel::UnpackInputReport(const uint8_t* report, std::size_t length) {
  const std::shared_ptr<OpenState> state = State();
  if (!state || report == nullptr || length == 0) return 0;
  const int input = static_cast<int>(ReportType::Input);
  const hid::HidCollection& c = state->collection;
  std::lock_guard<std::mutex> lock(state->decodeMutex);
  std::vector<uint16_t> on;
  for (HidDataItem& item : state->dataItems[input]) {
    // Items of other report IDs keep the values from earlier unpacks.
    if (item.reportId != report[0]) continue;
    if (item.isButtonData) {
      // Every usage of the page that is on in this report, as the parser's usage list gives it.
      on.clear();
      bool ok = true;
      for (const auto& caps : c.buttonCaps[input]) {
        if (caps.usagePage == item.usagePage && caps.reportId == report[0]) {
          ok = hid::ExtractUsages(caps, report, length, on) && ok;
        }
      }
      item.status = ok ? HidItemStatus::kSuccess : HidItemStatus::kInvalidReport;
      std::size_t kept = 0;
      for (uint16_t usage : on) {
        // Usages beyond maxUsageLength are dropped, and usages outside this item's own range are
        // skipped.
        if (kept >= item.maxUsageLength) break;
        if (usage >= item.usageMin && usage <= item.usageMax) item.usages[kept++] = usage;
      }
      // A 0 ends a partial list; a full list has no terminator.
      if (kept < item.maxUsageLength) item.usages[kept] = 0;
    } else {
      const hid::HidValueCaps& caps = c.valueCaps[input][item.capsIndex];
      uint32_t raw = 0;
      if (!hid::ExtractValue(caps, item.usage, report, length, raw)) {
        item.status = HidItemStatus::kInvalidReport;
        // Returning here leaves the later items and the report buffer as they were before this
        // call.
        return 0;
      }
      item.value = raw;
      item.status = HidItemStatus::kSuccess;
      int32_t scaled = 0;
      if (hid::ScaleValue(caps, raw, scaled)) {
        item.scaledValue = scaled;
      } else {
        // The raw value is kept; only the scaled value is left unchanged.
        item.status = HidItemStatus::kValueOutOfRange;
      }
    }
    item.isDataSet = true;
  }
  auto& buffer = state->reportBuffer[input];
  // A report shorter than the buffer overwrites only its first bytes, and a longer one is cut to
  // the buffer's size.
  std::copy(report, report + std::min(length, buffer.size()), buffer.begin());
  return 1;
}

hid::HidAttributes HidChannel::attributes() const {
  const auto state = State();
  return state ? state->attributes : hid::HidAttributes{};
}

HidCaps HidChannel::caps() const {
  const auto state = State();
  return state ? state->caps : HidCaps{};
}

std::vector<uint8_t> HidChannel::inputReportBuffer() const {
  const auto state = State();
  if (!state) return {};
  std::lock_guard<std::mutex> lock(state->decodeMutex);
  return state->reportBuffer[0];
}

std::vector<HidDataItem> HidChannel::inputDataItems() const {
  const auto state = State();
  if (!state) return {};
  std::lock_guard<std::mutex> lock(state->decodeMutex);
  return state->dataItems[0];
}

uint16_t HidChannel::FirstInputUsage() const {
  const auto state = State();
  if (!state) return 0;
  std::lock_guard<std::mutex> lock(state->decodeMutex);
  const auto& items = state->dataItems[0];
  if (items.empty()) return 0;
  const HidDataItem& first = items.front();
  // An empty usage list, or one whose first entry is the 0 terminator, gives 0. A value item gives
  // the low 16 bits of its raw value.
  if (first.isButtonData) return first.usages.empty() ? 0 : first.usages.front();
  return static_cast<uint16_t>(first.value);
}

// These accessors keep the last target after a Close, which is what Reopen relies on.
std::string HidChannel::devicePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return devicePath_;
}

uint32_t HidChannel::interfaceNumber() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return interfaceNumber_;
}

uint32_t HidChannel::collectionNumber() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return collectionNumber_;
}

hid::OpenOptions HidChannel::options() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

}  // namespace skarvel

// HidChannel: the program's only way to a HID interface.
//
// One object lists the interface paths of the machine (discovery keeps one for that), opens one
// interface (one top-level collection) by path, learns its attributes and report capabilities,
// and moves reports with time-outs. Its reads deliver only the reports of its own collection.
//
// Threads: a channel is used by one thread at a time, with one exception: while one thread waits
// in Read or Write, another may call Close or Open, which releases the waiting thread at once (the
// call returns 0). Accessors return copies, so they are safe in that pattern too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hid/HidBackend.h"
#include "hid/ReportDescriptor.h"

namespace skarvel {

// What decoding one item of a report came to.
enum class HidItemStatus {
  kSuccess,
  kInvalidReport,     // the report does not hold the item's bits
  kValueOutOfRange,   // read, but outside the logical range, so not scaled
};

// One decoded element of an input report: a button item per button capability, a value item per
// usage of each value capability.
struct HidDataItem {
  bool isButtonData = false;
  uint16_t usagePage = 0;
  HidItemStatus status = HidItemStatus::kSuccess;
  uint32_t reportId = 0;
  bool isDataSet = false;
  // Button items.
  uint32_t usageMin = 0;
  uint32_t usageMax = 0;
  uint32_t maxUsageLength = 0;
  std::vector<uint16_t> usages;  // on-usages in report order, then a 0 when fewer than the most
  // Value items.
  uint16_t usage = 0;
  uint32_t value = 0;
  int32_t scaledValue = 0;
  // The capability the item came from (index into the collection's input caps of its kind).
  std::size_t capsIndex = 0;
};

struct HidCaps {
  uint16_t usage = 0;
  uint16_t usagePage = 0;
  uint16_t inputReportLength = 0;
  uint16_t outputReportLength = 0;
  uint16_t featureReportLength = 0;
  uint16_t numberLinkCollectionNodes = 0;
  std::array<uint16_t, hid::kReportTypeCount> numberButtonCaps{};
  std::array<uint16_t, hid::kReportTypeCount> numberValueCaps{};
  std::array<uint16_t, hid::kReportTypeCount> numberDataIndices{};
};

class HidChannel {
 public:
  explicit HidChannel(hid::HidBackend& backend);
  ~HidChannel();
  HidChannel(const HidChannel&) = delete;
  HidChannel& operator=(const HidChannel&) = delete;

  // Enumeration, independent of the open state.
  bool EnumerateInterfaces();
  std::optional<std::string> NextInterfacePath();
  void ClearInterfaceList();
  std::size_t pathCount() const { return pathList_.size(); }

  // Closes first; returns 1 when the interface is open and its capabilities are known, else 0.
  int Open(const std::string& path, hid::OpenOptions options);
  // Re-opens the last path with the last options.
  int Reopen();
  void Close();
  bool IsOpen() const;

  // Reads one input report of this collection (byte 0 the report ID, 0 for an interface without
  // IDs) into `buffer`; reports of other collections are passed over. timeoutMs may be
  // hid::kInfinite. 1 on success, 0 on time-out, failure or Close.
  int Read(uint8_t* buffer, std::size_t length, uint32_t* transferred, int timeoutMs);
  // Writes one output report (byte 0 the report ID). 1 on success, else 0.
  int Write(const uint8_t* buffer, std::size_t length, uint32_t* transferred, int timeoutMs);
  // Sends one output report through the control pipe.
  bool SendOutputReport(const uint8_t* buffer, std::size_t length);
  // Discards the input reports already waiting; returns how many there were.
  int DrainInput();

  // Decodes a report into the input data items; 1, or 0 when a value cannot be decoded.
  int UnpackInputReport(const uint8_t* report, std::size_t length);

  hid::HidAttributes attributes() const;
  HidCaps caps() const;
  std::vector<uint8_t> inputReportBuffer() const;
  std::vector<HidDataItem> inputDataItems() const;
  // The first usage of the first input item after the last unpack (0 when there is none): what
  // the notification listeners take from a consumer-control report.
  uint16_t FirstInputUsage() const;
  std::string devicePath() const;
  uint32_t interfaceNumber() const;
  uint32_t collectionNumber() const;
  hid::OpenOptions options() const;

 private:
  struct OpenState;
  int Transfer(bool write, uint8_t* readBuffer, const uint8_t* writeBuffer, std::size_t length,
               uint32_t* transferred, int timeoutMs);
  std::shared_ptr<OpenState> State() const;

  hid::HidBackend& backend_;
  std::vector<std::string> pathList_;
  std::size_t pathCursor_ = 0;

  mutable std::mutex mutex_;  // guards everything below
  std::shared_ptr<OpenState> state_;
  std::string devicePath_;
  hid::OpenOptions options_;
  uint32_t interfaceNumber_ = 0;
  uint32_t collectionNumber_ = 0;
};

}  // namespace skarvel

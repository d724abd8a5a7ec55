// A scripted HID backend for tests of the layers above HID: one vendor interface (report ID 4,
// 64-byte reports) whose answers a test decides report by report.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hid/HidBackend.h"

namespace skarvel::test {

using Report = std::vector<uint8_t>;

class FakeHidBackend : public hid::HidBackend {
 public:
  static constexpr const char* kPath = "/fake/hidraw0&vid_05ac&pid_024f&mi_01";

  // Decides what the device answers to each written report: replies to queue (possibly none).
  std::function<std::vector<Report>(const Report& written)> onWrite;
  // Makes writes fail when set.
  bool failWrites = false;
  // The report descriptor of the interface (the vendor collection unless a test sets another).
  std::vector<uint8_t> descriptor = VendorDescriptor();

  bool Enumerate(std::vector<std::string>& paths) override;
  std::unique_ptr<hid::HidHandle> Open(const std::string& path,
                                       const hid::OpenOptions& options) override;

  // Queues an input report as if the device had sent it on its own.
  void Push(const Report& report);
  std::vector<Report> Written() const;
  int ReadCalls() const;
  // Blocks until some thread waits in Read (bounded: false after 5 s).
  bool WaitForBlockedReader();

  // The descriptor of the vendor collection the fake interface offers.
  static std::vector<uint8_t> VendorDescriptor();

 private:
  friend class FakeHandle;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Report> input_;
  std::vector<Report> written_;
  int readCalls_ = 0;
  int blockedReaders_ = 0;
  uint64_t cancelGeneration_ = 0;
};

// A reply frame: report ID 4, the code, status and data, as the device would send it.
Report MakeReply(uint8_t code, uint8_t status = 0, const std::vector<uint8_t>& data = {});

}  // namespace skarvel::test

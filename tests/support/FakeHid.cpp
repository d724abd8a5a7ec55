/*
 * Fakes one HID interface in memory: FakeHidBackend offers a single path, and each FakeHandle
 * opened on it works on the backend's shared queues under the backend's one mutex. Each accepted
 * write is recorded and handed to the test's onWrite script, whose replies join the input queue
 * that Read drains in order, together with reports a test pushes. The condition variable changed_
 * wakes readers on new input or a cancel, and wakes WaitForBlockedReader once a reader starts
 * waiting.
 */
#include "support/FakeHid.h"

#include <algorithm>
#include <chrono>

namespace skarvel::test {

class FakeHandle : public hid::HidHandle {
 public:
  explicit FakeHandle(FakeHidBackend& owner) : owner_(owner) {}

  hid::HidAttributes Attributes() const override { return {0x05AC, 0x024F, 0x0100}; }
  std::vector<uint8_t> ReportDescriptor() const override {
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    return owner_.descriptor;
  }

  // The reader is counted and notified before it waits, so WaitForBlockedReader returns as soon as
  // a thread is inside Read. A negative timeout waits with no bound. A cancel wins over queued
  // input and gives kFailed; an empty queue after the wait gives kTimedOut. A longer report is cut
  // to `length` and the rest is lost, e.g. 64 bytes into a 10-byte buffer returns 10.
  int Read(uint8_t* buffer, std::size_t length, int timeoutMs) override {
    std::unique_lock<std::mutex> lock(owner_.mutex_);
    ++owner_.readCalls_;
    ++owner_.blockedReaders_;
    owner_.changed_.notify_all();
    auto ready = [&] { return cancelled_ || !owner_.input_.empty(); };
    if (timeoutMs < 0) {
      owner_.changed_.wait(lock, ready);
    } else {
      owner_.changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    --owner_.blockedReaders_;
    if (cancelled_) return hid::kFailed;
    if (owner_.input_.empty()) return hid::kTimedOut;
    Report report = std::move(owner_.input_.front());
    owner_.input_.pop_front();
    const std::size_t n = std::min(length, report.size());
    std::copy_n(report.begin(), n, buffer);
    return static_cast<int>(n);
  }

  int Write(const uint8_t* buffer, std::size_t length, int /*timeoutMs*/) override {
    Report written(buffer, buffer + length);
    std::function<std::vector<Report>(const Report&)> answer;
    {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      // A cancelled handle or failWrites rejects the report before it is recorded, so Written
      // holds only accepted reports.
      if (cancelled_ || owner_.failWrites) return hid::kFailed;
      owner_.written_.push_back(written);
      answer = owner_.onWrite;
    }
    // The answer may block (a test holding a reply back), so it runs without the lock.
    std::vector<Report> replies = answer ? answer(written) : std::vector<Report>{};
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    for (auto& reply : replies) owner_.input_.push_back(std::move(reply));
    owner_.changed_.notify_all();
    return static_cast<int>(length);
  }

  bool SendOutputReport(const uint8_t* buffer, std::size_t length) override {
    // Write ignores the timeout; a zero-length write returns 0 and so counts as a failure here.
    return Write(buffer, length, 1000) > 0;
  }

  // The flag is this handle's alone, but notify_all wakes readers of every handle; the others
  // recheck their predicate and wait again.
  void Cancel() override {
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    cancelled_ = true;
    owner_.changed_.notify_all();
  }

 private:
  FakeHidBackend& owner_;
  bool cancelled_ = false;
};

bool FakeHidBackend::Enumerate(std::vector<std::string>& paths) {
  paths = {kPath};
  return true;
}

std::unique_ptr<hid::HidHandle> FakeHidBackend::Open(const std::string& path,
                                                     const hid::OpenOptions&) {
  if (path != kPath) return nullptr;
  // The handle keeps a reference to this backend, so the backend must outlive every handle it
  // opens.
  return std::make_unique<FakeHandle>(*this);
}

void FakeHidBackend::Push(const Report& report) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_.push_back(report);
  changed_.notify_all();
}

std::vector<Report> FakeHidBackend::Written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

int FakeHidBackend::ReadCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readCalls_;
}

bool FakeHidBackend::WaitForBlockedReader() {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return blockedReaders_ > 0; });
}

std::vector<uint8_t> FakeHidBackend::VendorDescriptor() {
  return {
      0x06, 0x1C, 0xFF,  // Usage Page (0xFF1C)
      0x09, 0x92,        // Usage (0x92)
      0xA1, 0x01,        // Collection (Application)
      0x85, 0x04,        //   Report ID (4)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x75, 0x08,        //   Report Size (8)
      0x95, 0x3F,        //   Report Count (63)
      0x09, 0x01,        //   Usage (1)
      0x81, 0x02,        //   Input (Data, Variable, Absolute)
      0x09, 0x02,        //   Usage (2)
      0x91, 0x02,        //   Output (Data, Variable, Absolute)
      0xC0,              // End Collection
  };
}

// Byte 0 holds the report ID, 3 the code, 4 the data length, 7 the status, and the data starts at
// 8. Since 8 + 56 fills all 64 bytes, longer data is cut: 60 bytes give length 56 and lose the
// last 4.
Report MakeReply(uint8_t code, uint8_t status, const std::vector<uint8_t>& data) {
  Report reply(64, 0);
  reply[0] = 4;
  reply[3] = code;
  reply[4] = static_cast<uint8_t>(std::min<std::size_t>(data.size(), 56));
  reply[7] = status;
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 56), reply.begin() + 8);
  return reply;
}

}  // namespace skarvel::test

// The contract between HidChannel and the system below it: a hidraw backend for real devices
// (LinuxHidBackend) and the virtual bus of the built-in device emulator (sim::VirtualBus).
//
// A backend lists interface paths, one per top-level collection, in the form
//   <node>&vid_VVVV&pid_PPPP&mi_NN[&colNN]
// (lower-case hexadecimal; "&col" with a 1-based two-digit collection number only when the USB
// interface has more than one top-level collection), and opens the node behind a path. A node is
// a whole USB HID interface: its handle delivers the input reports of every collection, and
// HidChannel picks out those of its own collection.
//
// Threads: Enumerate and Open may be called from any thread. One thread may wait in
// HidHandle::Read or Write while another calls Cancel; everything else on a handle is called by
// one thread at a time. The backend must outlive every handle it opened.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Threads.h"

namespace skarvel::hid {

struct HidAttributes {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
};

// How an interface is opened: neither read nor write gives its attributes and descriptor only.
// Every handle supports time-outs and cancelling; hidraw has no exclusive open.
struct OpenOptions {
  bool forRead = false;
  bool forWrite = false;
};

// Result of HidHandle::Read and Write when no report moved.
constexpr int kTimedOut = 0;
constexpr int kFailed = -1;    // error, device gone, or handle cancelled
constexpr int kInfinite = -1;  // time-out value: wait until a report comes or Cancel

// One opened node. Destroying it closes the node.
class HidHandle {
 public:
  virtual ~HidHandle() = default;

  virtual HidAttributes Attributes() const = 0;
  // The raw report descriptor of the whole USB interface.
  virtual std::vector<uint8_t> ReportDescriptor() const = 0;

  // Waits up to timeoutMs (kInfinite: no limit) for one input report of any collection and copies
  // at most `length` bytes of it. Reports of an interface with report IDs start with the ID; of an
  // interface without IDs, with the first data byte. Returns the byte count, kTimedOut or kFailed.
  virtual int Read(uint8_t* buffer, std::size_t length, int timeoutMs) = 0;
  // Writes one output report through the interrupt pipe (byte 0 is the report ID, or the first
  // data byte without IDs), waiting up to timeoutMs. Returns the byte count, kTimedOut or kFailed.
  virtual int Write(const uint8_t* buffer, std::size_t length, int timeoutMs) = 0;
  // Sends one output report through the control pipe (SET_REPORT); byte 0 is the report ID.
  virtual bool SendOutputReport(const uint8_t* buffer, std::size_t length) = 0;

  // Releases a thread waiting in Read or Write at once (it returns kFailed); every later Read and
  // Write fails too. Safe from any thread, also while another thread is inside Read or Write.
  virtual void Cancel() = 0;
};

// Observer of every report a HidChannel moves, for the --trace option of the tools.
class ReportTrace {
 public:
  virtual ~ReportTrace() = default;
  // `sent` is true for a report written to a device, false for one received from it.
  virtual void OnReport(bool sent, const uint8_t* report, std::size_t length) = 0;
};

// What came and went since a change watch last told.
struct InterfaceChanges {
  // The nodes that went away (the node part of their paths); interfaces of other nodes that
  // were there before are still there.
  std::vector<std::string> removedNodes;
};

// Tells of nodes that come and go, so that discovery looks at the interfaces only when something
// changed instead of on a timer.
class ChangeWatch {
 public:
  virtual ~ChangeWatch() = default;
  // Waits until nodes came or went since the watch was made or last told (true, with the nodes
  // that went added to `changes`), or until `stop` is set or `timeoutMs` has passed (false).
  // kInfinite waits without a time-out.
  virtual bool Wait(int timeoutMs, const StopEvent& stop, InterfaceChanges& changes) = 0;
};

// A change watch its backend feeds: Notify records a change, Wait takes what was recorded.
class QueuedChangeWatch : public ChangeWatch {
 public:
  // A node came (`removedNode` empty) or went.
  void Notify(const std::string& removedNode);
  bool Wait(int timeoutMs, const StopEvent& stop, InterfaceChanges& changes) override;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
  std::vector<std::string> removed_;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;

  // Replaces `paths` with the paths of every present interface, in a stable order. False when
  // the system cannot be asked; `paths` is then empty.
  virtual bool Enumerate(std::vector<std::string>& paths) = 0;

  // Opens the node behind `path` (only the part before the first '&' names the node). With
  // neither forRead nor forWrite the handle serves Attributes and ReportDescriptor only, and the
  // open succeeds wherever the node exists. nullptr when the node is gone or cannot be opened.
  virtual std::unique_ptr<HidHandle> Open(const std::string& path, const OpenOptions& options) = 0;

  // A watch over the nodes; nullptr when this backend cannot tell (discovery then looks on a
  // timer).
  virtual std::unique_ptr<ChangeWatch> WatchChanges() { return nullptr; }

  // The lock file a program holds for each exchange with the node behind `path` (see
  // ExchangeLock); empty when programs cannot share the node (every program has its own).
  virtual std::string ExchangeLockPath(const std::string& /*path*/) const { return {}; }

  // The trace every channel on this backend reports to (none by default).
  void SetTrace(std::shared_ptr<ReportTrace> trace) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    trace_ = std::move(trace);
  }
  std::shared_ptr<ReportTrace> Trace() const {
    std::lock_guard<std::mutex> lock(traceMutex_);
    return trace_;
  }

 private:
  mutable std::mutex traceMutex_;
  std::shared_ptr<ReportTrace> trace_;
};

}  // namespace skarvel::hid

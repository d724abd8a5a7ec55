#include "devices/catalogue/DiscoveryThread.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/Diagnostics.h"

namespace skarvel {

DiscoveryThread::DiscoveryThread(hid::HidBackend& backend, MessageSink& sink)
    : backend_(backend), sink_(sink), scanner_(backend) {}

DiscoveryThread::~DiscoveryThread() {
  thread_.Stop();
}

void DiscoveryThread::Start() {
  thread_.Stop();
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    finished_ = false;
    enumerationFailed_ = false;
  }
  thread_.Start([this](const StopEvent& stop) { Run(stop); });
}

StopResult DiscoveryThread::Stop(std::chrono::milliseconds timeout) {
  return thread_.Stop(timeout);
}

bool DiscoveryThread::Finished() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return finished_;
}

bool DiscoveryThread::WaitFinished(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(stateMutex_);
  return finishedChanged_.wait_for(lock, timeout, [this] { return finished_; });
}

bool DiscoveryThread::EnumerationFailed() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return enumerationFailed_;
}

void DiscoveryThread::MarkFinished(bool enumerationFailed) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  finished_ = true;
  enumerationFailed_ = enumerationFailed;
  finishedChanged_.notify_all();
}

void DiscoveryThread::Run(const StopEvent& stop) {
  // The window learns of each change while the thread stands still, so that its handlers see the
  // slots exactly as reported; a send the window has not taken up by the time of stopping is
  // dropped, and the pass in hand ends.
  const auto arrived = [&](int slot) { sink_.Send(Msg::InterfaceArrived, slot, 0, &stop); };
  const auto lost = [&](int slot) { sink_.Send(Msg::InterfaceLost, slot, 0, &stop); };
  bool activated = false;
  // Made before the first scan, so that nothing that comes or goes from then on is missed.
  std::unique_ptr<hid::ChangeWatch> watch = backend_.WatchChanges();
  std::optional<hid::InterfaceChanges> changes;  // none: every claimed slot is checked
  std::chrono::milliseconds retry = kScanInterval;
  for (;;) {
    if (stop.IsSet()) break;
    // With every slot claimed a scan could find nothing, so only the presence check runs.
    if (!scanner_.AllSlotsTaken()) {
      if (!scanner_.Scan(arrived, &stop)) {
        DiagLine("discovery: the HID interfaces cannot be listed; discovery ends");
        MarkFinished(true);
        return;
      }
      if (stop.IsSet()) break;  // an interrupted pass is not a complete scan
      if (!activated) {
        activated = true;
        sink_.Post(Msg::Activate, 0, 0);
      }
    }
    scanner_.CheckPresence(lost, &stop, changes ? &changes->removedNodes : nullptr);
    if (!watch) {
      if (stop.WaitFor(kScanInterval)) break;
      continue;
    }
    int timeout = hid::kInfinite;
    if (scanner_.unopenedCandidates() > 0) {
      timeout = static_cast<int>(retry.count());
      retry = std::min(retry * 2, kLongestRetry);
    } else {
      retry = kScanInterval;
    }
    changes.emplace();
    if (watch->Wait(timeout, stop, *changes)) continue;
    if (stop.IsSet()) break;
    if (timeout == hid::kInfinite) {
      // The watch can tell no more (its source closed): look on the timer from now on.
      DiagLine("discovery: the change watch ended; looking on a timer");
      watch.reset();
      changes.reset();
    }
  }
  DiagLine("抓取设备线程设定退出");
  MarkFinished(false);
}

}  // namespace skarvel

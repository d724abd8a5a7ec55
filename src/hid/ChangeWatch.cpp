#include <chrono>

#include "hid/HidBackend.h"

namespace skarvel::hid {

// A change watch that the backend feeds through Notify and a discovery thread drains through Wait.
// Every call to Notify is merged into one pending flag plus a list of removed nodes.
void QueuedChangeWatch::Notify(const std::string& removedNode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
    // An empty name marks a node that arrived, so only the pending flag records it.
    if (!removedNode.empty()) removed_.push_back(removedNode);
  }
  changed_.notify_all();
}

bool QueuedChangeWatch::Wait(int timeoutMs, const StopEvent& stop, InterfaceChanges& changes) {
  // Setting `stop` runs this callback, which wakes the wait below without having to wait out its
  // time-out.
  const StopEvent::Watch wake = stop.OnSet([this] {
    // Taking the lock orders the wake after a waiter's check of the stop event.
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ready = [&] { return pending_ || stop.IsSet(); };
  if (timeoutMs == kInfinite) {
    changed_.wait(lock, ready);
  } else {
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  // On a time-out or a stop, a pending change stays recorded for the next call.
  if (!pending_ || stop.IsSet()) return false;
  pending_ = false;
  changes.removedNodes.insert(changes.removedNodes.end(), removed_.begin(), removed_.end());
  removed_.clear();
  return true;
}

}  // namespace skarvel::hid

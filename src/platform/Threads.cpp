#include "platform/Threads.h"

#include "platform/Diagnostics.h"

namespace skarvel {

void StopEvent::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void StopEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool StopEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool StopEvent::WaitFor(std::chrono::milliseconds timeout) const {
  return WaitUntil(Clock::now() + timeout);
}

bool StopEvent::WaitUntil(Clock::time_point deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_until(lock, deadline, [this] { return set_; });
}

WorkerThread::~WorkerThread() {
  Stop();
}

void WorkerThread::Start(std::function<void(const StopEvent& stop)> body) {
  Stop();
  stop_.Reset();
  {
    std::lock_guard<std::mutex> lock(doneMutex_);
    done_ = false;
  }
  thread_ = std::thread([this, body = std::move(body)] {
    body(stop_);
    std::lock_guard<std::mutex> lock(doneMutex_);
    done_ = true;
    doneChanged_.notify_all();
  });
}

bool WorkerThread::Running() const {
  return thread_.joinable();
}

StopResult WorkerThread::Stop(std::chrono::milliseconds timeout) {
  if (!thread_.joinable()) return StopResult::NotRunning;
  stop_.Set();
  bool ended;
  {
    std::unique_lock<std::mutex> lock(doneMutex_);
    ended = doneChanged_.wait_for(lock, timeout, [this] { return done_; });
  }
  DiagLine(ended ? "线程退出：：对象处于激发状态" : "线程退出：：对象处于非激发状态，超时");
  thread_.join();
  return ended ? StopResult::Ended : StopResult::TimedOut;
}

}  // namespace skarvel

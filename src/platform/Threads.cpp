#include "platform/Threads.h"

#include <algorithm>
#include <utility>

#include "platform/Diagnostics.h"

namespace skarvel {

StopEvent::Watch StopEvent::OnSet(std::function<void()> wake) const {
  auto shared = std::make_shared<std::function<void()>>(std::move(wake));
  std::lock_guard<std::mutex> lock(mutex_);
  watches_.push_back(shared);
  return Watch(this, std::move(shared));
}

StopEvent::Watch::~Watch() {
  Release();
}

StopEvent::Watch::Watch(Watch&& other) noexcept
    : event_(std::exchange(other.event_, nullptr)), wake_(std::move(other.wake_)) {}

StopEvent::Watch& StopEvent::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    Release();
    event_ = std::exchange(other.event_, nullptr);
    wake_ = std::move(other.wake_);
  }
  return *this;
}

void StopEvent::Watch::Release() {
  if (event_ == nullptr) return;
  std::lock_guard<std::mutex> lock(event_->mutex_);
  auto& watches = event_->watches_;
  watches.erase(std::remove(watches.begin(), watches.end(), wake_), watches.end());
  event_ = nullptr;
  wake_.reset();
}

void StopEvent::Set() {
  std::vector<std::shared_ptr<std::function<void()>>> wakes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    changed_.notify_all();
    wakes = watches_;
  }
  for (const auto& wake : wakes) (*wake)();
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

/*
 * Wraps a std::stop_source in a mutex so Reset can swap in a fresh source while other threads take
 * tokens, and makes waits go through a condition_variable_any that wakes on the token.
 * WorkerThread runs a body with that event on a std::jthread and sets done_ when the body returns.
 * Stop sets the event, waits on done_ with a timeout, logs the outcome and joins.
 */
#include "platform/Threads.h"

#include <utility>

#include "platform/Diagnostics.h"

namespace skarvel {

StopEvent::Watch StopEvent::OnSet(std::function<void()> wake) const {
  return Watch(std::make_unique<Watch::Callback>(Token(), std::move(wake)));
}

void StopEvent::Set() {
  std::stop_source source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = source_;
  }
  // Wakes the waiters and runs the watches' functions, outside the event's lock.
  source.request_stop();
}

void StopEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  source_ = std::stop_source();
}

bool StopEvent::IsSet() const {
  return Token().stop_requested();
}

std::stop_token StopEvent::Token() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_.get_token();
}

bool StopEvent::WaitFor(std::chrono::milliseconds timeout) const {
  return WaitUntil(Clock::now() + timeout);
}

bool StopEvent::WaitUntil(Clock::time_point deadline) const {
  // Token takes mutex_ itself, so it must be called before the lock below: calling it afterwards
  // would lock the non-recursive mutex twice.
  const std::stop_token token = Token();
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is never true, so the wait ends only on a stop request or at the deadline.
  changed_.wait_until(lock, token, deadline, [] { return false; });
  return token.stop_requested();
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
  thread_ = std::jthread([this, body = std::move(body)] {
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
  // Joined after a timeout too, so this then blocks until the body returns.
  thread_.join();
  return ended ? StopResult::Ended : StopResult::TimedOut;
}

}  // namespace skarvel

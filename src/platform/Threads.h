// Worker threads that sleep instead of polling, and the stop protocol every thread follows.
//
// A StopEvent is a std::stop_source seen as an event: a worker waits on it until the next moment
// it has work, and returns from its loop as soon as stop is requested. WorkerThread runs its body
// on a std::jthread; Stop requests the stop, waits up to 1000 ms for the thread, writes the line
// that says how it ended, and then joins it (every thread here is written to end on its event, so
// the join does not hang; a listener blocked in a read is released by closing its interface
// before Stop is called).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace skarvel {

class StopEvent {
 public:
  using Clock = std::chrono::steady_clock;

  // While a Watch lives, setting the event also calls its wake function (on the thread that sets
  // the event, outside the event's lock), so that a thread waiting on a condition of its own can
  // end that wait on this event too without polling. A Watch taken after the event was set calls
  // it at once. Destroying a Watch waits for a wake function that is running on another thread:
  // never destroy one while holding a lock its wake function takes.
  class Watch {
   public:
    Watch() = default;

   private:
    friend class StopEvent;
    using Callback = std::stop_callback<std::function<void()>>;
    explicit Watch(std::unique_ptr<Callback> callback) : callback_(std::move(callback)) {}
    std::unique_ptr<Callback> callback_;
  };
  Watch OnSet(std::function<void()> wake) const;

  void Set();
  // A fresh event, for a thread started again (no Watch may be alive).
  void Reset();
  bool IsSet() const;
  // Waits until the event is set or the time has passed; true when it is set.
  bool WaitFor(std::chrono::milliseconds timeout) const;
  bool WaitUntil(Clock::time_point deadline) const;
  std::stop_token Token() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::stop_source source_;
};

enum class StopResult { NotRunning, Ended, TimedOut };

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread();  // stops the thread if it runs
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts `body` on a new thread with a freshly reset stop event. A running thread is stopped
  // first.
  void Start(std::function<void(const StopEvent& stop)> body);
  bool Running() const;
  // Sets the stop event and waits up to `timeout` for the thread. Writes
  // "线程退出：：对象处于激发状态" when it ended in time, "线程退出：：对象处于非激发状态，超时"
  // when it did not (it is then still joined).
  StopResult Stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
  const StopEvent& stopEvent() const { return stop_; }

 private:
  StopEvent stop_;
  std::jthread thread_;
  std::mutex doneMutex_;
  std::condition_variable doneChanged_;
  bool done_ = true;
};

}  // namespace skarvel

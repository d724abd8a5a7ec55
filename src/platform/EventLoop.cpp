#include "platform/EventLoop.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Threads.h"

namespace skarvel {
namespace {

// A StopEvent cannot wake a thread that waits on another condition, so a sender that may be
// abandoned looks at its stop event this often while its message is still queued. Only a send
// to a loop that is not running waits that long; a running loop answers at once and the reply
// wakes the sender.

struct PendingSend {
  bool started = false;
  bool done = false;
  intptr_t result = 0;
};

struct QueuedMessage {
  uint32_t message = 0;
  intptr_t wParam = 0;
  intptr_t lParam = 0;
  std::shared_ptr<PendingSend> send;  // none for a posted message
};

struct Timer {
  const void* owner = nullptr;
  int id = 0;
  EventLoop::Clock::time_point due;
  uint64_t order = 0;  // equal due times run in the order the timers were started
  EventLoop::TimerAction action;
};

}  // namespace

struct EventLoop::Shared {
  std::mutex mutex;
  std::condition_variable wake;     // the loop thread sleeps on it
  std::condition_variable replied;  // senders from other threads wait on it
  std::deque<QueuedMessage> queue;
  std::vector<Timer> timers;
  Handler handler;
  SleepHook sleepHook;
  std::function<void()> wakeHook;
  uint64_t generation = 0;  // bumped by every change another party makes; ends a sleep
  uint64_t nextOrder = 0;
  bool quit = false;
  bool closed = false;

  // Under `mutex`.
  void Changed() {
    ++generation;
    wake.notify_one();
    if (wakeHook) wakeHook();
  }
  std::vector<Timer>::iterator Find(const void* owner, int id) {
    return std::find_if(timers.begin(), timers.end(),
                        [&](const Timer& t) { return t.owner == owner && t.id == id; });
  }
  std::vector<Timer>::iterator Earliest() {
    return std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
  }
};

EventLoop::EventLoop(Handler handler)
    : owner_(std::this_thread::get_id()), shared_(std::make_shared<Shared>()) {
  shared_->handler = std::move(handler);
}

EventLoop::~EventLoop() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->closed = true;
  shared_->queue.clear();
  shared_->timers.clear();
  shared_->replied.notify_all();
}

void EventLoop::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->handler = std::move(handler);
}

void EventLoop::SetSleepHook(SleepHook hook) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->sleepHook = std::move(hook);
}

intptr_t EventLoop::Dispatch(uint32_t message, intptr_t wParam, intptr_t lParam) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    handler = shared_->handler;
  }
  if (!handler) return 0;
  try {
    return handler(message, wParam, lParam);
  } catch (const std::exception& e) {
    DiagLine(std::string("EventLoop: the handler of message ") + std::to_string(message) +
             " failed: " + e.what());
  } catch (...) {
    DiagLine("EventLoop: the handler of message " + std::to_string(message) + " failed");
  }
  return 0;
}

intptr_t EventLoop::Send(uint32_t message, intptr_t wParam, intptr_t lParam,
                         const StopEvent* abandonOn) {
  if (IsLoopThread()) return Dispatch(message, wParam, lParam);

  const std::shared_ptr<Shared> shared = shared_;  // outlives a loop destroyed meanwhile
  auto pending = std::make_shared<PendingSend>();
  // Declared before the lock, so that it goes after the lock is given back: a watch waits for
  // its wake function, which takes the loop's lock.
  StopEvent::Watch watch;
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (shared->closed || (abandonOn != nullptr && abandonOn->IsSet())) return 0;
  shared->queue.push_back(QueuedMessage{message, wParam, lParam, pending});
  shared->Changed();
  // The stop event ends this wait as well as a reply does: its wake takes the loop's lock, so it
  // cannot slip in between the check below and the wait.
  if (abandonOn != nullptr) {
    lock.unlock();
    watch = abandonOn->OnSet([shared] {
      std::lock_guard<std::mutex> wakeLock(shared->mutex);
      shared->replied.notify_all();
    });
    lock.lock();
  }
  while (!pending->done) {
    if (shared->closed) return 0;
    if (pending->started || abandonOn == nullptr) {
      shared->replied.wait(lock);
      continue;
    }
    if (abandonOn->IsSet()) {
      auto& queue = shared->queue;
      const auto it = std::find_if(queue.begin(), queue.end(),
                                   [&](const QueuedMessage& m) { return m.send == pending; });
      if (it != queue.end()) queue.erase(it);
      return 0;
    }
    shared->replied.wait(lock);
  }
  return pending->result;
}

void EventLoop::Post(uint32_t message, intptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->closed) return;
  shared_->queue.push_back(QueuedMessage{message, wParam, lParam, nullptr});
  shared_->Changed();
}

void EventLoop::StartTimer(const void* owner, int id, std::chrono::milliseconds interval,
                           TimerAction action) {
  const Clock::time_point due = Clock::now() + std::max(interval, std::chrono::milliseconds(0));
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->closed) return;
  auto it = shared_->Find(owner, id);
  if (it == shared_->timers.end()) {
    shared_->timers.push_back(Timer{owner, id, {}, 0, {}});
    it = std::prev(shared_->timers.end());
  }
  it->due = due;
  it->order = shared_->nextOrder++;
  it->action = std::move(action);
  shared_->Changed();
}

void EventLoop::KillTimer(const void* owner, int id) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->Find(owner, id);
  if (it == shared_->timers.end()) return;
  shared_->timers.erase(it);
  shared_->Changed();
}

void EventLoop::KillTimers(const void* owner) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  const auto removed =
      std::erase_if(shared_->timers, [&](const Timer& t) { return t.owner == owner; });
  if (removed != 0) shared_->Changed();
}

bool EventLoop::IsTimerActive(const void* owner, int id) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->Find(owner, id) != shared_->timers.end();
}

void EventLoop::Quit() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->quit = true;
  shared_->Changed();
}

bool EventLoop::RunOne(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
  Shared& s = *shared_;
  if (!s.queue.empty()) {
    QueuedMessage m = std::move(s.queue.front());
    s.queue.pop_front();
    if (m.send) m.send->started = true;
    lock.unlock();
    const intptr_t result = Dispatch(m.message, m.wParam, m.lParam);
    if (m.send) {
      lock.lock();
      m.send->result = result;
      m.send->done = true;
      s.replied.notify_all();
      lock.unlock();
    }
    return true;
  }
  const auto next = s.Earliest();
  if (next == s.timers.end() || next->due > now) return false;
  // Stopped before its action runs: the action re-arms it if it wants to run again.
  TimerAction action = std::move(next->action);
  s.timers.erase(next);
  lock.unlock();
  if (action) {
    try {
      action();
    } catch (...) {
      DiagLine("EventLoop: a timer action failed");
    }
  }
  return true;
}

bool EventLoop::RunUntil(const std::function<bool()>& done,
                         std::optional<Clock::time_point> deadline) {
  if (!IsLoopThread()) {
    DiagLine("EventLoop: RunUntil called from a thread that does not own the loop");
    return false;
  }
  Shared& s = *shared_;
  for (;;) {
    if (done && done()) return true;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.quit) {
      s.quit = false;
      return false;
    }
    const Clock::time_point now = Clock::now();
    if (RunOne(lock, now)) continue;
    if (deadline && *deadline <= now) return false;

    const auto next = s.Earliest();
    std::optional<Clock::time_point> until = deadline;
    if (next != s.timers.end() && (!until || next->due < *until)) until = next->due;
    const uint64_t seen = s.generation;
    if (s.sleepHook) {
      const SleepHook hook = s.sleepHook;
      lock.unlock();
      hook(until);
      lock.lock();
    }
    const auto woken = [&] { return s.generation != seen; };
    if (until) {
      s.wake.wait_until(lock, *until, woken);
    } else {
      s.wake.wait(lock, woken);
    }
  }
}

std::optional<EventLoop::Clock::time_point> EventLoop::RunPending() {
  if (!IsLoopThread()) return std::nullopt;
  Shared& s = *shared_;
  // Timers that come due while this runs (one re-armed at 0 ms, say) wait for the next call, so
  // that a busy timer cannot keep the host's loop from its own events.
  const Clock::time_point now = Clock::now();
  for (;;) {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (RunOne(lock, now)) continue;
    const auto next = s.Earliest();
    if (next == s.timers.end()) return std::nullopt;
    return next->due;
  }
}

void EventLoop::SetWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->wakeHook = std::move(hook);
}

void EventLoop::RunUntil(Clock::time_point deadline) {
  RunUntil(nullptr, deadline);
}

}  // namespace skarvel

// A small single-threaded event loop that plays the window's part where there is no window: in
// the command-line tool and in tests. The Qt window takes its place in the windowed program, so
// the surface is kept to what the window offers the rest of the system: a message sink, UI timers
// keyed by their owner, and a way to run until something has happened.
//
// Threads: the loop belongs to the thread that constructs it. Only that thread runs it (RunUntil)
// and only there do the handler, posted messages and timer actions run. Send, Post, StartTimer,
// KillTimer, KillTimers, IsTimerActive and Quit may be called from any thread.
//
// Sending: Send from another thread queues the message and blocks until the loop has run the
// handler, then returns its result. While the message is still queued, the send is abandoned (0)
// as soon as the sender's stop event is set, and the loop drops it; once the loop has begun the
// handler, the sender waits for it to finish, so a handler may read whatever the sender keeps
// still while it waits. Send from the loop's own thread runs the handler at once, like a window
// procedure called directly. Destroying the loop releases every waiting sender with 0.
//
// Timers behave like the window's UI timers as the device pages use them: a timer is stopped
// before its action runs, and an action that wants to run again re-arms it. Starting a running
// timer restarts it with the new interval and action.
//
// The loop never polls: between messages it sleeps until the next timer is due, the deadline of
// RunUntil passes, or another thread hands it work.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/MessageSink.h"

namespace skarvel {

class EventLoop : public MessageSink {
 public:
  using Clock = std::chrono::steady_clock;
  using Handler = std::function<intptr_t(uint32_t message, intptr_t wParam, intptr_t lParam)>;
  using TimerAction = std::function<void()>;
  // Called on the loop thread each time the loop is about to sleep, with the moment it will wake
  // up at the latest (none: it waits for work from another thread). Every wake-up follows one
  // such call, so counting the calls counts the wake-ups.
  using SleepHook = std::function<void(std::optional<Clock::time_point> until)>;

  explicit EventLoop(Handler handler = {});
  ~EventLoop() override;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The handler of sent and posted messages (nothing handled, result 0, when empty).
  void SetHandler(Handler handler);
  void SetSleepHook(SleepHook hook);

  // MessageSink.
  intptr_t Send(uint32_t message, intptr_t wParam, intptr_t lParam,
                const StopEvent* abandonOn = nullptr) override;
  void Post(uint32_t message, intptr_t wParam, intptr_t lParam) override;

  // UI timers, identified by their owner (any address that stays unique while the owner lives,
  // for example the selector item) and a number. `action` runs on the loop thread once the
  // interval has passed.
  void StartTimer(const void* owner, int id, std::chrono::milliseconds interval,
                  TimerAction action);
  void KillTimer(const void* owner, int id);
  // Kills every timer of an owner; an owner that goes away calls it first.
  void KillTimers(const void* owner);
  bool IsTimerActive(const void* owner, int id) const;

  // Runs messages and timers until `done` returns true (checked before the first sleep and after
  // every message or timer action), Quit is called, or `deadline` passes. True when `done` was
  // met. State that other threads change must reach the loop by a message for `done` to notice.
  // Only on the loop's own thread; from any other it returns false at once.
  bool RunUntil(const std::function<bool()>& done,
                std::optional<Clock::time_point> deadline = std::nullopt);
  // Runs until the deadline passes or Quit is called.
  void RunUntil(Clock::time_point deadline);
  // Ends the running RunUntil after the message or action in hand; when the loop is not running,
  // the next RunUntil returns at once.
  void Quit();

  bool IsLoopThread() const { return std::this_thread::get_id() == owner_; }

  // For a host with an event loop of its own (the window's): the host runs the loop's work on
  // the loop thread when told to, instead of RunUntil.
  // The hook runs on whatever thread queued work or changed a timer, with the loop's lock held:
  // it must only post a wake-up to the host (never call back into the loop).
  void SetWakeHook(std::function<void()> hook);
  // Runs every queued message and every timer due now, then returns when the next timer is due
  // (none: no timer runs). Only on the loop's own thread.
  std::optional<Clock::time_point> RunPending();

 private:
  struct Shared;

  intptr_t Dispatch(uint32_t message, intptr_t wParam, intptr_t lParam);
  // Runs one queued message or one timer due at `now` (with the lock released while it runs).
  bool RunOne(std::unique_lock<std::mutex>& lock, Clock::time_point now);

  std::thread::id owner_;
  std::shared_ptr<Shared> shared_;  // kept alive by senders still waiting
};

}  // namespace skarvel

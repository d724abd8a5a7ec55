// The event loop that stands in for the window: sends across threads, posting order, UI timers,
// and sleeping while there is nothing to do.
#include "platform/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Threads.h"

namespace skarvel {
namespace {

using namespace std::chrono_literals;
using Clock = EventLoop::Clock;

// Every run is bounded so that a broken loop fails the test instead of hanging it.
Clock::time_point Guard() {
  return Clock::now() + 10s;
}

struct Handled {
  uint32_t message;
  intptr_t wParam;
  std::thread::id thread;
};

TEST(EventLoop, SendFromAnotherThreadWaitsForTheHandlerOnTheLoopThread) {
  EventLoop loop;
  std::vector<Handled> handled;
  loop.SetHandler([&](uint32_t message, intptr_t wParam, intptr_t) -> intptr_t {
    handled.push_back({message, wParam, std::this_thread::get_id()});
    // A send from the loop's own thread, here from inside a handler, runs at once.
    if (message == 1) return 100 + loop.Send(2, wParam, 0);
    return wParam * 2;
  });

  // Before the loop runs, a send on its own thread is handled at once as well.
  EXPECT_EQ(loop.Send(2, 4, 0), 8);

  auto reply = std::async(std::launch::async, [&] { return loop.Send(1, 21, 0); });
  ASSERT_TRUE(loop.RunUntil([&] { return handled.size() == 3; }, Guard()));
  ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reply.get(), 142);
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[1].message, 1u);
  EXPECT_EQ(handled[2].message, 2u);
  for (const Handled& h : handled) EXPECT_EQ(h.thread, std::this_thread::get_id());
}

TEST(EventLoop, MessagesRunInTheOrderTheyWereQueued) {
  EventLoop loop;
  std::vector<intptr_t> order;
  loop.SetHandler([&](uint32_t message, intptr_t wParam, intptr_t) -> intptr_t {
    // A post from the loop thread is queued, never run at once: were it run here, 1000 would be
    // recorded before 1.
    if (wParam == 1) loop.Post(message, 1000, 0);
    order.push_back(wParam);
    return 0;
  });

  auto sender = std::async(std::launch::async, [&] {
    for (intptr_t i = 1; i <= 50; ++i) loop.Post(7, i, 0);
    return loop.Send(7, 51, 0);  // returns only after everything posted before it
  });
  ASSERT_TRUE(loop.RunUntil([&] { return order.size() == 52; }, Guard()));
  ASSERT_EQ(sender.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(order.size(), 52u);
  const auto late = std::find(order.begin(), order.end(), 1000);
  ASSERT_NE(late, order.end());
  EXPECT_GT(late - order.begin(), 0);
  order.erase(late);
  for (intptr_t i = 0; i < 51; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i + 1);
}

TEST(EventLoop, SendIsAbandonedWhenTheSenderStopsBeforeTheLoopTakesItUp) {
  EventLoop loop;
  std::vector<uint32_t> handled;
  loop.SetHandler([&](uint32_t message, intptr_t, intptr_t) -> intptr_t {
    handled.push_back(message);
    return 1;
  });

  StopEvent stop;
  std::promise<void> sending;
  auto reply = std::async(std::launch::async, [&] {
    sending.set_value();
    return loop.Send(5, 0, 0, &stop);
  });
  sending.get_future().wait();
  stop.Set();
  // The loop is not running: only the stop event can release the sender.
  ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reply.get(), 0);

  // The abandoned message is gone; a send whose event is already set is not even queued.
  EXPECT_EQ(std::async(std::launch::async, [&] { return loop.Send(6, 0, 0, &stop); }).get(), 0);
  loop.Post(9, 0, 0);
  ASSERT_TRUE(loop.RunUntil([&] { return !handled.empty(); }, Guard()));
  EXPECT_EQ(handled, (std::vector<uint32_t>{9}));
}

TEST(EventLoop, TimersFollowTheUiTimerRules) {
  EventLoop loop;
  const int itemA = 0, itemB = 0;  // two owners; only their addresses matter
  std::vector<std::string> ran;
  std::vector<std::thread::id> threads;
  bool activeInsideAction = true;
  const auto record = [&](std::string name) {
    return [&, name] {
      ran.push_back(name);
      threads.push_back(std::this_thread::get_id());
    };
  };

  // Due order, not start order; the same number under another owner is another timer.
  loop.StartTimer(&itemA, 1, 60ms, record("A1@60"));
  loop.StartTimer(&itemA, 2, 20ms, record("A2@20"));
  // Restarting replaces both the interval and the action: the old action never runs.
  loop.StartTimer(&itemB, 1, 10h, record("B1 old"));
  loop.StartTimer(&itemB, 1, 40ms, record("B1@40"));
  // Killed timers never run, singly or by owner.
  loop.StartTimer(&itemA, 3, 0ms, record("A3 killed"));
  loop.KillTimer(&itemA, 3);
  loop.StartTimer(&itemB, 2, 0ms, record("B2 killed"));
  loop.StartTimer(&itemB, 3, 0ms, record("B3 killed"));
  loop.KillTimers(&itemB);
  loop.StartTimer(&itemB, 1, 40ms, record("B1@40"));  // the owner may start again afterwards
  // A timer is stopped before its action runs; an action that re-arms it runs again.
  int rearmed = 0;
  std::function<void()> tick = [&] {
    activeInsideAction = activeInsideAction && !loop.IsTimerActive(&itemA, 4);
    if (++rearmed < 3) loop.StartTimer(&itemA, 4, 1ms, tick);
  };
  loop.StartTimer(&itemA, 4, 0ms, tick);
  // A timer started from another thread runs on the loop thread.
  std::thread([&] { loop.StartTimer(&itemB, 9, 80ms, record("B9@80 other thread")); }).join();

  ASSERT_TRUE(loop.RunUntil([&] { return ran.size() == 4 && rearmed == 3; }, Guard()));
  EXPECT_EQ(ran, (std::vector<std::string>{"A2@20", "B1@40", "A1@60", "B9@80 other thread"}));
  for (const auto& t : threads) EXPECT_EQ(t, std::this_thread::get_id());
  EXPECT_TRUE(activeInsideAction);
  for (int id : {1, 2, 3, 4}) EXPECT_FALSE(loop.IsTimerActive(&itemA, id)) << id;
  EXPECT_FALSE(loop.IsTimerActive(&itemB, 1));

  // Nothing else is pending: a short run ends on its deadline with nothing more done.
  loop.RunUntil(Clock::now() + 5ms);
  EXPECT_EQ(ran.size(), 4u);
}

TEST(EventLoop, AnIdleLoopSleepsUntilItHasWork) {
  EventLoop loop;
  int handled = 0;
  loop.SetHandler([&](uint32_t, intptr_t, intptr_t) -> intptr_t {
    ++handled;
    return 0;
  });
  std::vector<std::optional<Clock::time_point>> sleeps;
  std::thread worker;
  std::function<void()> onFirstSleep;
  loop.SetSleepHook([&](std::optional<Clock::time_point> until) {
    sleeps.push_back(until);
    if (sleeps.size() == 1 && onFirstSleep) worker = std::thread(onFirstSleep);
  });
  const auto runWithWorker = [&](std::function<void()> work, auto run) {
    sleeps.clear();
    onFirstSleep = std::move(work);
    run();
    if (worker.joinable()) worker.join();
  };

  // Nothing to do: one sleep without a deadline, ended by the post of another thread.
  runWithWorker([&] { loop.Post(1, 0, 0); },
                [&] { EXPECT_TRUE(loop.RunUntil([&] { return handled == 1; }, std::nullopt)); });
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_FALSE(sleeps[0].has_value());

  // A timer started by another thread while the loop sleeps wakes it; its action runs on the
  // loop thread.
  std::thread::id actionThread;
  const int starter = 0;
  runWithWorker(
      [&] {
        loop.StartTimer(&starter, 1, 0ms, [&] { actionThread = std::this_thread::get_id(); });
      },
      [&] {
        EXPECT_TRUE(loop.RunUntil([&] { return actionThread != std::thread::id(); }, std::nullopt));
      });
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_FALSE(sleeps[0].has_value());
  EXPECT_EQ(actionThread, std::this_thread::get_id());

  // A timer far away: the loop sleeps until it is due, not a moment less, and Quit from another
  // thread wakes it.
  const int owner = 0;
  const Clock::time_point before = Clock::now();
  loop.StartTimer(&owner, 1, 1h, [] {});
  const Clock::time_point after = Clock::now();
  runWithWorker([&] { loop.Quit(); },
                [&] { EXPECT_FALSE(loop.RunUntil([] { return false; }, std::nullopt)); });
  ASSERT_EQ(sleeps.size(), 1u);
  ASSERT_TRUE(sleeps[0].has_value());
  EXPECT_GE(*sleeps[0], before + 1h);
  EXPECT_LE(*sleeps[0], after + 1h);

  // The run's own deadline comes first when it is nearer than the timer.
  const Clock::time_point deadline = Clock::now() + 1ms;
  runWithWorker({}, [&] { loop.RunUntil(deadline); });
  ASSERT_FALSE(sleeps.empty());
  for (const auto& until : sleeps) EXPECT_EQ(until, deadline);
  EXPECT_TRUE(loop.IsTimerActive(&owner, 1));
}

TEST(EventLoop, QuitBeforeRunningEndsTheNextRunAndOnlyTheOwnerRunsTheLoop) {
  EventLoop loop;
  loop.Quit();
  EXPECT_FALSE(loop.RunUntil([] { return false; }, std::nullopt));
  // Consumed: the next run goes on until its condition holds.
  int handled = 0;
  loop.SetHandler([&](uint32_t, intptr_t, intptr_t) -> intptr_t { return ++handled; });
  loop.Post(1, 0, 0);
  EXPECT_TRUE(loop.RunUntil([&] { return handled == 1; }, Guard()));

  loop.Post(1, 0, 0);
  EXPECT_FALSE(std::async(std::launch::async, [&] {
                 return loop.RunUntil([] { return false; }, Guard());
               }).get());
  EXPECT_EQ(handled, 1);  // the other thread ran nothing
}

}  // namespace
}  // namespace skarvel

namespace skarvel {
namespace {

// A host with a loop of its own (the window) is woken by the hook and runs the work with
// RunPending on the loop thread.
TEST(EventLoop, AHostLoopIsWokenForWorkAndRunsOnlyWhatIsDue) {
  std::vector<int> handled;
  EventLoop loop([&](uint32_t message, intptr_t, intptr_t) -> intptr_t {
    handled.push_back(static_cast<int>(message));
    return 7;
  });
  std::atomic<int> wakes{0};
  loop.SetWakeHook([&] { ++wakes; });

  // A send from another thread wakes the host and waits until the host has run it.
  std::atomic<intptr_t> result{0};
  std::thread sender([&] { result = loop.Send(42, 0, 0); });
  while (wakes.load() == 0) std::this_thread::yield();
  // The sender is queued once the hook ran; the host now runs it.
  while (result.load() == 0) loop.RunPending();
  sender.join();
  EXPECT_EQ(result.load(), 7);
  EXPECT_EQ(handled, std::vector<int>{42});

  // A timer due now runs; one it re-arms at 0 ms waits for the next call; a later one is the
  // time RunPending reports.
  int runs = 0;
  const int owner = 0;
  std::function<void()> again = [&] {
    ++runs;
    loop.StartTimer(&owner, 1, std::chrono::milliseconds(0), again);
  };
  loop.StartTimer(&owner, 1, std::chrono::milliseconds(0), again);
  loop.StartTimer(&owner, 2, std::chrono::hours(1), [] {});
  const int wakesBefore = wakes.load();
  const auto next = loop.RunPending();
  EXPECT_EQ(runs, 1);
  EXPECT_GT(wakes.load(), wakesBefore);  // re-arming a timer tells the host
  ASSERT_TRUE(next.has_value());
  EXPECT_LE(*next, EventLoop::Clock::now());  // the re-armed timer is due
  loop.KillTimer(&owner, 1);
  const auto later = loop.RunPending();
  ASSERT_TRUE(later.has_value());
  EXPECT_GT(*later, EventLoop::Clock::now() + std::chrono::minutes(59));
  loop.KillTimers(&owner);
  EXPECT_FALSE(loop.RunPending().has_value());
}

}  // namespace
}  // namespace skarvel

// The discovery thread over the virtual devices, reporting to the event loop that stands in for
// the window: arrivals and losses one slot at a time, the one activation after the first scan,
// scanning only while a slot is free, and how the thread ends.
#include "devices/catalogue/DiscoveryThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/EventLoop.h"
#include "sim/VirtualBus.h"

namespace skarvel {
namespace {

using namespace std::chrono_literals;
using sim::Attachment;

constexpr const char* kExitLine = "抓取设备线程设定退出";

// Bounds every wait so that a broken thread fails the test instead of hanging it.
constexpr auto kGuard = 10s;

// Collects diagnostic lines from every thread.
class DiagLines {
 public:
  DiagLines()
      : sink_([this](std::string_view line) {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.emplace_back(line);
        }) {}
  bool Contains(const std::string& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  ScopedDiagnosticSink sink_;
};

// Passes everything to the virtual bus and counts enumerations and presence checks (opens without
// access rights); can make enumeration fail. With `watch`, the bus's change watch is passed on too
// (without it, discovery looks on its timer).
class CountingBackend : public hid::HidBackend {
 public:
  explicit CountingBackend(hid::HidBackend& inner, bool watch = false)
      : inner_(inner), watch_(watch) {}

  std::unique_ptr<hid::ChangeWatch> WatchChanges() override {
    if (!watch_) return nullptr;
    return std::make_unique<CountedWatch>(*this, inner_.WatchChanges());
  }
  // Waits until discovery has gone to sleep on the watch `times` times in all.
  bool WaitAsleep(int times) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGuard, [&] { return sleeps_ >= times; });
  }
  int sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
  }

  bool Enumerate(std::vector<std::string>& paths) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++enumerations_;
    changed_.notify_all();
    if (failEnumeration_) {
      paths.clear();
      return false;
    }
    return inner_.Enumerate(paths);
  }
  std::unique_ptr<hid::HidHandle> Open(const std::string& path,
                                       const hid::OpenOptions& options) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!options.forRead && !options.forWrite) ++presenceChecks_;
      opened_.push_back(path);
      changed_.notify_all();
    }
    return inner_.Open(path, options);
  }

  void SetFailEnumeration(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failEnumeration_ = fail;
  }
  int enumerations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enumerations_;
  }
  // Waits until the counters satisfy `done(enumerations, presenceChecks)`.
  bool WaitFor(const std::function<bool(int, int)>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGuard, [&] { return done(enumerations_, presenceChecks_); });
  }

 private:
  hid::HidBackend& inner_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int enumerations_ = 0;
  int presenceChecks_ = 0;
  bool failEnumeration_ = false;
  bool watch_ = false;
  int sleeps_ = 0;
  std::vector<std::string> opened_;

  // Counts each time discovery goes to sleep on the watch.
  class CountedWatch : public hid::ChangeWatch {
   public:
    CountedWatch(CountingBackend& owner, std::unique_ptr<hid::ChangeWatch> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    bool Wait(int timeoutMs, const StopEvent& stop, hid::InterfaceChanges& changes) override {
      {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        ++owner_.sleeps_;
        owner_.changed_.notify_all();
      }
      return inner_->Wait(timeoutMs, stop, changes);
    }

   private:
    CountingBackend& owner_;
    std::unique_ptr<hid::ChangeWatch> inner_;
  };
};

// Records the messages of a DirectMessageSink, which arrive on the discovery thread.
class MessageLog {
 public:
  MessageSink& sink() { return sink_; }
  std::vector<std::pair<uint32_t, intptr_t>> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  bool WaitFor(const std::function<bool(const std::vector<std::pair<uint32_t, intptr_t>>&)>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGuard, [&] { return done(messages_); });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<uint32_t, intptr_t>> messages_;
  DirectMessageSink sink_{[this](uint32_t message, intptr_t wParam, intptr_t) -> intptr_t {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.emplace_back(message, wParam);
    changed_.notify_all();
    return 0;
  }};
};

bool Has(const std::vector<std::pair<uint32_t, intptr_t>>& messages, uint32_t message,
         intptr_t wParam) {
  return std::find(messages.begin(), messages.end(), std::make_pair(message, wParam)) !=
         messages.end();
}

// What the window's handler saw of the mouse's two slots while the thread waited for it.
struct Report {
  uint32_t message;
  intptr_t slot;
  bool claimed4;
  bool claimed5;
  std::thread::id thread;
  bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os) {
  *os << "{0x" << std::hex << r.message << std::dec << " slot " << r.slot << " claimed 4/5 "
      << r.claimed4 << r.claimed5 << "}";
}

TEST(DiscoveryThread, ReportsEachSlotSeparatelyAndWaitsForTheWindow) {
  DiagLines diag;
  sim::VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  EventLoop loop;
  DiscoveryThread discovery(bus, loop);
  std::vector<Report> reports;
  loop.SetHandler([&](uint32_t message, intptr_t wParam, intptr_t lParam) -> intptr_t {
    EXPECT_EQ(lParam, 0);
    const InterfaceSlots slots = discovery.Slots();
    const auto claimed = [&](std::size_t i) {
      return slots[i].inUse == 1 && !slots[i].path.empty();
    };
    reports.push_back({message, wParam, claimed(4), claimed(5), std::this_thread::get_id()});
    return 0;
  });
  const auto count = [&](uint32_t message) {
    return std::count_if(reports.begin(), reports.end(),
                         [&](const Report& r) { return r.message == message; });
  };
  const auto runUntilCount = [&](uint32_t message, long n) {
    return loop.RunUntil([&] { return count(message) == n; }, EventLoop::Clock::now() + kGuard);
  };
  const auto me = std::this_thread::get_id();

  // The mouse's two interfaces are reported one at a time, in whatever order the system lists
  // them or notices them gone: while the window handles the first, the other one is not yet
  // claimed (or not yet freed).
  const auto pairOf = [&](uint32_t message, bool claimedAfter) {
    const intptr_t first = reports.at(0).slot == 4 ? 4 : 5;
    const intptr_t second = 9 - first;
    const bool firstSeen = claimedAfter, otherSeen = !claimedAfter;
    return std::vector<Report>{{message, first, first == 4 ? firstSeen : otherSeen,
                                first == 5 ? firstSeen : otherSeen, me},
                               {message, second, claimedAfter, claimedAfter, me}};
  };

  discovery.Start();
  ASSERT_TRUE(runUntilCount(Msg::Activate, 1));
  // The window is activated once the first scan's arrivals are handled.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(std::vector<Report>(reports.begin(), reports.begin() + 2),
            pairOf(Msg::InterfaceArrived, true));
  EXPECT_EQ(reports[2], (Report{Msg::Activate, 0, true, true, me}));
  EXPECT_EQ(discovery.VersionOf(4), sim::InfoOf(Attachment::MouseWired).version);

  reports.clear();
  bus.Unplug(Attachment::MouseWired);
  ASSERT_TRUE(runUntilCount(Msg::InterfaceLost, 2));
  EXPECT_EQ(reports, pairOf(Msg::InterfaceLost, false));
  EXPECT_EQ(discovery.VersionOf(4), 0);

  // Plugged again: both slots arrive again, and the window is not activated a second time.
  reports.clear();
  bus.Plug(Attachment::MouseWired);
  ASSERT_TRUE(runUntilCount(Msg::InterfaceArrived, 2));
  EXPECT_EQ(reports, pairOf(Msg::InterfaceArrived, true));
  EXPECT_EQ(count(Msg::Activate), 0);

  EXPECT_EQ(discovery.Stop(), StopResult::Ended);
  EXPECT_TRUE(discovery.Finished());
  EXPECT_FALSE(discovery.EnumerationFailed());
  EXPECT_TRUE(diag.Contains(kExitLine));
}

TEST(DiscoveryThread, ScansOnlyWhileASlotIsFree) {
  sim::VirtualBus bus;
  bus.PlugAll();
  CountingBackend backend(bus);
  MessageLog log;
  DiscoveryThread discovery(backend, log.sink());
  discovery.Start();

  // Three rounds of presence checks of the eleven claimed slots after the first scan.
  ASSERT_TRUE(backend.WaitFor([](int, int checks) { return checks >= 3 * int(kInterfaceCount); }));
  EXPECT_EQ(backend.enumerations(), 1);
  const auto first = log.Messages();
  for (int slot = 0; slot < int(kInterfaceCount); ++slot) {
    EXPECT_TRUE(Has(first, Msg::InterfaceArrived, slot)) << slot;
  }

  // A freed slot brings the scan back.
  bus.Unplug(Attachment::MouseWired);
  ASSERT_TRUE(log.WaitFor([](const auto& m) {
    return Has(m, Msg::InterfaceLost, 4) && Has(m, Msg::InterfaceLost, 5);
  }));
  ASSERT_TRUE(backend.WaitFor([](int enumerations, int) { return enumerations >= 2; }));
  EXPECT_EQ(discovery.Stop(), StopResult::Ended);
}

TEST(DiscoveryThread, AFailedEnumerationEndsTheThreadUntilItIsStartedAgain) {
  DiagLines diag;
  sim::VirtualBus bus;
  bus.Plug(Attachment::Headset);
  CountingBackend backend(bus);
  backend.SetFailEnumeration(true);
  MessageLog log;
  DiscoveryThread discovery(backend, log.sink());
  discovery.Start();

  ASSERT_TRUE(discovery.WaitFinished(kGuard));
  EXPECT_TRUE(discovery.EnumerationFailed());
  EXPECT_EQ(backend.enumerations(), 1);
  EXPECT_TRUE(log.Messages().empty());     // no window activation either
  EXPECT_FALSE(diag.Contains(kExitLine));  // it did not end on its event

  backend.SetFailEnumeration(false);
  discovery.Start();
  ASSERT_TRUE(log.WaitFor([](const auto& m) { return Has(m, Msg::Activate, 0); }));
  EXPECT_TRUE(Has(log.Messages(), Msg::InterfaceArrived, 10));
  EXPECT_FALSE(discovery.EnumerationFailed());
  EXPECT_EQ(discovery.Stop(), StopResult::Ended);
}

// Forwards to the loop and tells when the discovery thread is about to wait in a send.
class SendWatch : public MessageSink {
 public:
  explicit SendWatch(MessageSink& inner) : inner_(inner) {}
  intptr_t Send(uint32_t message, intptr_t wParam, intptr_t lParam,
                const StopEvent* abandonOn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sending_ = true;
      changed_.notify_all();
    }
    return inner_.Send(message, wParam, lParam, abandonOn);
  }
  void Post(uint32_t message, intptr_t wParam, intptr_t lParam) override {
    inner_.Post(message, wParam, lParam);
  }
  bool WaitSending() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGuard, [&] { return sending_; });
  }

 private:
  MessageSink& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool sending_ = false;
};

TEST(DiscoveryThread, StopsWhileWaitingForAWindowThatDoesNotAnswer) {
  DiagLines diag;
  sim::VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  EventLoop loop;  // never run while the thread waits
  std::vector<uint32_t> handled;
  loop.SetHandler([&](uint32_t message, intptr_t, intptr_t) -> intptr_t {
    handled.push_back(message);
    return 0;
  });
  SendWatch watch(loop);
  DiscoveryThread discovery(bus, watch);
  discovery.Start();
  ASSERT_TRUE(watch.WaitSending());

  EXPECT_EQ(discovery.Stop(), StopResult::Ended);
  EXPECT_TRUE(diag.Contains(kExitLine));

  // The abandoned arrival is never delivered, and the interrupted scan activates nothing.
  constexpr uint32_t kMarker = 0x7777;
  loop.Post(kMarker, 0, 0);
  ASSERT_TRUE(loop.RunUntil([&] { return !handled.empty(); }, EventLoop::Clock::now() + kGuard));
  EXPECT_EQ(handled, (std::vector<uint32_t>{kMarker}));
}

// With the backend's change watch (udev's events on Linux) discovery does nothing while nothing
// changes, sees an arrival and a loss as they happen, and opens only the interfaces that changed.
TEST(DiscoveryThread, WithAChangeWatchItLooksOnlyWhenNodesComeOrGo) {
  sim::VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  CountingBackend backend(bus, true);
  MessageLog log;
  DiscoveryThread discovery(backend, log.sink());
  discovery.Start();
  ASSERT_TRUE(log.WaitFor([](const auto& m) { return Has(m, Msg::Activate, 0); }));
  ASSERT_TRUE(backend.WaitAsleep(1));

  const int enumerations = backend.enumerations();
  const std::size_t opens = backend.opened().size();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(backend.enumerations(), enumerations) << "discovery looked while nothing changed";
  EXPECT_EQ(backend.opened().size(), opens);
  EXPECT_EQ(backend.sleeps(), 1) << "discovery woke while nothing changed";

  const auto count = [](const auto& messages, uint32_t message) {
    return std::count_if(messages.begin(), messages.end(),
                         [&](const auto& m) { return m.first == message; });
  };
  const long arrivals = count(log.Messages(), Msg::InterfaceArrived);
  auto start = std::chrono::steady_clock::now();
  bus.Plug(Attachment::KeyboardWired);
  ASSERT_TRUE(log.WaitFor([&](const auto& m) { return count(m, Msg::InterfaceArrived) > arrivals; }));
  EXPECT_LE(std::chrono::steady_clock::now() - start, 150ms) << "the arrival came late";

  ASSERT_TRUE(backend.WaitAsleep(2));  // the round of the arrival is over

  const std::vector<std::string> mousePaths = bus.PathsOf(Attachment::MouseWired);
  const std::size_t before = backend.opened().size();
  start = std::chrono::steady_clock::now();
  bus.Unplug(Attachment::KeyboardWired);
  ASSERT_TRUE(log.WaitFor([&](const auto& m) { return count(m, Msg::InterfaceLost) > 0; }));
  EXPECT_LE(std::chrono::steady_clock::now() - start, 150ms) << "the loss came late";
  ASSERT_TRUE(backend.WaitAsleep(3));
  const std::vector<std::string> opened = backend.opened();
  for (std::size_t i = before; i < opened.size(); ++i) {
    EXPECT_EQ(std::count(mousePaths.begin(), mousePaths.end(), opened[i]), 0)
        << "the mouse's unchanged interface was opened again: " << opened[i];
  }
  EXPECT_EQ(discovery.Stop(), StopResult::Ended);
}

}  // namespace
}  // namespace skarvel

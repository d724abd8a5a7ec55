// The pace of the lighting thread, counted against a clock the test moves by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "TestDevice.h"
#include "support/FakeHid.h"
#include "support/RecordingView.h"

namespace skarvel {
namespace {

using test::RecordingView;
using test::TestDevice;
using namespace std::chrono_literals;

// A clock that moves only when the test says so. It knows when the lighting thread sleeps and
// until when, so that the test can wait for the thread to have done everything that was due.
class ManualClock : public LightingClock {
 public:
  time_point Now() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }

  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 time_point deadline, const std::function<bool()>& wake) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      sleeperMutex_ = lock.mutex();
      sleeperCv_ = &changed;
      deadline_ = deadline;
      sleeping_ = true;
      ++sleeps_;
    }
    settled_.notify_all();
    while (!wake() && Now() < deadline) changed.wait(lock);
    std::lock_guard<std::mutex> guard(mutex_);
    sleeping_ = false;
  }

  void Advance(std::chrono::microseconds step) {
    std::mutex* sleeperMutex;
    std::condition_variable* sleeperCv;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      now_ += step;
      sleeperMutex = sleeperMutex_;
      sleeperCv = sleeperCv_;
    }
    if (sleeperMutex != nullptr) {
      // Under the sleeper's lock, so that the notification cannot fall between its check of the
      // time and its wait.
      std::lock_guard<std::mutex> guard(*sleeperMutex);
      sleeperCv->notify_all();
    }
  }

  uint64_t Sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }

  // Waits until the thread sleeps towards a moment still ahead, having gone to sleep at least
  // `after` + 1 times in all. Bounded, so that a broken thread fails the test instead of hanging.
  bool WaitSettled(uint64_t after = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    return settled_.wait_for(lock, 10s,
                             [&] { return sleeping_ && deadline_ > now_ && sleeps_ > after; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable settled_;
  time_point now_ = time_point{} + 1h;
  std::mutex* sleeperMutex_ = nullptr;
  std::condition_variable* sleeperCv_ = nullptr;
  time_point deadline_{};
  bool sleeping_ = false;
  uint64_t sleeps_ = 0;
};

class LightingThread : public ::testing::Test {
 protected:
  LightingThread() : clock_(std::make_shared<ManualClock>()), device_(backend_, &view_) {
    device_.SetKind(2);
    device_.SetLedCount(3);
    device_.SetLightingClock(clock_);
    device_.commandChannel().setOpened(true);
  }

  // Moves the clock tick by tick, letting the thread catch up after each.
  void RunTicks(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      clock_->Advance(kLightingTick);
      ASSERT_TRUE(clock_->WaitSettled());
    }
  }
  // Tells the thread of a change and waits until it has dealt with it.
  void Wake() {
    const uint64_t sleeps = clock_->Sleeps();
    device_.WakeLighting();
    ASSERT_TRUE(clock_->WaitSettled(sleeps));
  }

  std::shared_ptr<ManualClock> clock_;
  test::FakeHidBackend backend_;
  RecordingView view_;
  TestDevice device_;
};

TEST_F(LightingThread, AnEffectWithAnIntervalOfNTicksStepsEveryNTicks) {
  LightInfoRecord light;
  light.Light = 4;
  light.Red = 0x40;
  device_.SetLightInfo(light);
  for (int interval : {4, 1, 8}) {
    device_.interval = interval;
    if (!device_.LightingThreadRunning()) {
      device_.StartLightingThread();
      ASSERT_TRUE(clock_->WaitSettled());
    } else {
      Wake();
    }
    const int before = device_.steps.load();
    RunTicks(8 * 5);
    EXPECT_EQ(device_.steps.load() - before, 40 / interval) << "interval " << interval;
  }
  // Each step is painted.
  EXPECT_EQ(view_.Painted("light_"), std::vector<LedColour>(3, LedColour{0x40, 0, 0, 255}));
  device_.StopThreads();
}

TEST_F(LightingThread, AStillEffectStepsOncePerChangeAndThenSleeps) {
  device_.interval = 0;
  device_.StartLightingThread();
  ASSERT_TRUE(clock_->WaitSettled());
  EXPECT_EQ(device_.steps.load(), 1) << "the first pass steps at once";
  RunTicks(200);
  EXPECT_EQ(device_.steps.load(), 1);
  Wake();
  EXPECT_EQ(device_.steps.load(), 2);
  RunTicks(50);
  EXPECT_EQ(device_.steps.load(), 2);
  device_.StopThreads();
}

TEST_F(LightingThread, TheLightHoldAndAClosedChannelPauseTheSteps) {
  device_.interval = 2;
  device_.StartLightingThread();
  ASSERT_TRUE(clock_->WaitSettled());
  const int start = device_.steps.load();

  device_.commandChannel().setLightHold(true);
  RunTicks(2);  // the step that was due when the hold came
  const int held = device_.steps.load();
  RunTicks(40);
  EXPECT_EQ(device_.steps.load(), held) << "no step while the synchronisation holds the light";
  EXPECT_LE(held - start, 1);

  const uint64_t sleeps = clock_->Sleeps();
  device_.ClearLightHold();
  ASSERT_TRUE(clock_->WaitSettled(sleeps));
  EXPECT_EQ(device_.steps.load(), held + 1) << "the read-back releases the hold at once";

  device_.commandChannel().setOpened(false);
  RunTicks(2);
  const int closed = device_.steps.load();
  RunTicks(40);
  EXPECT_EQ(device_.steps.load(), closed);
  device_.StopThreads();
}

TEST_F(LightingThread, APreviewNobodySeesIsNotSteppedUnlessTheStepsDriveTheDevice) {
  device_.interval = 2;
  device_.StartLightingThread();
  ASSERT_TRUE(clock_->WaitSettled());

  view_.SetPreviewShown(false);
  RunTicks(2);  // the step that was due when the page went
  const int hidden = device_.steps.load();
  RunTicks(40);
  EXPECT_EQ(device_.steps.load(), hidden) << "a preview nobody sees was stepped";

  device_.drivesDevice = true;  // the steps now go to the device (its streamed light frames)
  Wake();
  const int driving = device_.steps.load();
  RunTicks(40);
  EXPECT_EQ(device_.steps.load() - driving, 20);

  device_.drivesDevice = false;
  RunTicks(2);
  const int before = device_.steps.load();
  view_.SetPreviewShown(true);
  Wake();
  EXPECT_EQ(device_.steps.load(), before + 1) << "the page shown again steps at once";
  device_.StopThreads();
}

TEST_F(LightingThread, StartingTwiceKeepsOneThread) {
  device_.interval = 0;
  device_.StartLightingThread();
  ASSERT_TRUE(clock_->WaitSettled());
  device_.StartLightingThread();
  RunTicks(10);
  EXPECT_EQ(device_.steps.load(), 1);
  EXPECT_TRUE(device_.StopThreads());
  EXPECT_FALSE(device_.LightingThreadRunning());
}

}  // namespace
}  // namespace skarvel

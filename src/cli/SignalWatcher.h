// SIGINT and SIGTERM for the verbs that run until interrupted (watch, serve), taken from a
// signalfd on a thread of their own. Construct it before the first thread starts: it blocks the
// two signals for the constructing thread, and every thread started after inherits that, so no
// thread is interrupted by them. Internal to skarvelctl.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace skarvel::cli {

class SignalWatcher {
 public:
  SignalWatcher();
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  bool ok() const { return signalFd_ >= 0 && wakeFd_ >= 0; }
  // Calls `onSignal` on the watcher's thread when a signal comes.
  void Start(std::function<void()> onSignal);
  void Stop();
  // The signal that came; 0 while none did.
  int signal() const { return signal_.load(); }

 private:
  sigset_t set_{};
  sigset_t previous_{};
  int signalFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<int> signal_{0};
  std::thread thread_;
};

}  // namespace skarvel::cli

/*
 * Blocks SIGINT and SIGTERM for the constructing thread, then opens a signalfd for them and an
 * eventfd used only to wake its thread. Start runs one thread that polls both descriptors, stores
 * the first signal it reads, calls the callback and ends. Stop writes to the eventfd and joins the
 * thread. The destructor stops the thread, closes both descriptors and restores the earlier mask.
 */
#include "cli/SignalWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace skarvel::cli {

SignalWatcher::SignalWatcher() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  signalFd_ = signalfd(-1, &set_, SFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
}

SignalWatcher::~SignalWatcher() {
  Stop();
  if (signalFd_ >= 0) close(signalFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void SignalWatcher::Start(std::function<void()> onSignal) {
  thread_ = std::thread([this, onSignal = std::move(onSignal)] {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The wake descriptor is checked before the signal one, so when both are ready the thread
      // ends without recording a signal.
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) != 0) {
        signalfd_siginfo info{};
        if (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          signal_.store(static_cast<int>(info.ssi_signo));
          onSignal();
          return;
        }
      }
    }
  });
}

void SignalWatcher::Stop() {
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // The eventfd cannot be full with one write; nothing else can fail here.
  }
  thread_.join();
}

}  // namespace skarvel::cli

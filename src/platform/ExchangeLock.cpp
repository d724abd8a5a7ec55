/*
 * Counts every hold of one lock path in a single record from a process-wide map, so all threads of
 * the program share one descriptor and one flock. The first hold opens the file and takes the
 * flock, waiting up to kMaxWait for Block. Later holds only raise the count. The last one releases
 * the flock, while the record and its descriptor stay for the next hold.
 */
#include "platform/ExchangeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"

namespace skarvel {

// The program's one hold of a lock file, counted over its holders.
struct ExchangeLock::Shared {
  std::string path;
  std::mutex mutex;
  int fd = -1;
  int holders = 0;
  bool locked = false;  // the flock is ours (false also while going on without it)
};

namespace {

constexpr std::chrono::milliseconds kRetryInterval{1};

// Records are never removed, so every later hold of the same path finds the same record and
// descriptor.
std::shared_ptr<ExchangeLock::Shared> SharedFor(const std::string& path) {
  static std::mutex mapMutex;
  static std::map<std::string, std::shared_ptr<ExchangeLock::Shared>> locks;
  std::lock_guard<std::mutex> lock(mapMutex);
  std::shared_ptr<ExchangeLock::Shared>& shared = locks[path];
  if (!shared) {
    shared = std::make_shared<ExchangeLock::Shared>();
    shared->path = path;
  }
  return shared;
}

// Non-blocking, so a lock held elsewhere fails at once; a call cut short by a signal is retried.
bool TryLock(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

ExchangeLock::ExchangeLock(const std::string& path, Wait wait) {
  if (path.empty()) return;
  shared_ = SharedFor(path);
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // Only the first of the nested holds tries the flock; later holds join whatever it got, lock or
  // none.
  if (shared_->holders == 0) {
    if (shared_->fd < 0) {
      shared_->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (shared_->fd >= 0) {
      bool locked = TryLock(shared_->fd);
      // A DontWait hold gives up here without counting itself, so the destructor finds no record
      // and Held() reports false.
      if (!locked && wait == Wait::DontWait) {
        held_ = false;
        shared_.reset();
        return;
      }
      const auto deadline = std::chrono::steady_clock::now() + kMaxWait;
      // One try about every millisecond, so roughly 3000 tries fit in kMaxWait.
      while (!locked && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kRetryInterval);
        locked = TryLock(shared_->fd);
      }
      if (!locked) DiagLine("device lock: another program holds " + path + "; going on without it");
      shared_->locked = locked;
    }
  }
  ++shared_->holders;
}

ExchangeLock::~ExchangeLock() {
  if (!shared_) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (--shared_->holders > 0) return;
  if (shared_->locked) ::flock(shared_->fd, LOCK_UN);
  shared_->locked = false;
}

std::string ExchangeLock::PathForNode(const std::string& node) {
  const std::string::size_type slash = node.find_last_of('/');
  const std::string name = slash == std::string::npos ? node : node.substr(slash + 1);
  if (!IsPlainFileName(name)) return {};
  const std::string runtime = RuntimeFolder();
  if (runtime.empty()) return {};
  const std::string folder = runtime + "skarvel-devices";
  ::mkdir(folder.c_str(), 0700);
  return folder + "/" + name + ".lock";
}

}  // namespace skarvel

/*
 * Takes an exclusive flock on a lock file for an object's lifetime. A per-thread count lets nested
 * holds of one path by the same thread reuse the outer hold, so only the outermost one opens,
 * locks and closes the file.
 */
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace skarvel {
namespace {

// The paths this thread holds, and how many times.
thread_local std::map<std::string, int> t_held;

}  // namespace

FolderLock::FolderLock(std::string path) : path_(std::move(path)) {
  // Inserts a zero entry for a new path; each failure below erases it again.
  int& depth = t_held[path_];
  if (depth > 0) {
    ++depth;
    held_ = true;
    return;
  }
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    t_held.erase(path_);
    return;
  }
  int result = 0;
  do {
    result = ::flock(fd_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd_);
    fd_ = -1;
    t_held.erase(path_);
    return;
  }
  depth = 1;
  held_ = true;
}

FolderLock::~FolderLock() {
  if (!held_) return;
  const auto found = t_held.find(path_);
  // Outer depth 1, inner 2: the inner destructor leaves 1; the outer one erases the entry and
  // closes.
  if (found != t_held.end() && --found->second > 0) return;
  if (found != t_held.end()) t_held.erase(found);
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

std::string FolderLock::InFolder(const std::string& folder) {
  if (folder.empty()) return {};
  return folder.back() == '/' ? folder + ".lock" : folder + "/.lock";
}

}  // namespace skarvel

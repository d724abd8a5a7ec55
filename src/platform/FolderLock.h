// An advisory lock that programs working on the same files take for each read-modify-write, so
// that a change read from a file is never written over another program's change made meanwhile.
//
// FolderLock(path) holds an exclusive flock on `path` (a lock file, created when missing) for the
// object's lifetime. It waits for another holder; a lock file that cannot be opened (a folder that
// is not there or not writable) gives no lock and no error: the work goes on as without one. A
// thread that holds a path already may take it again (the inner lock does nothing), so that an
// operation may call another that locks too.
//
// Threads: any; each holder is one thread.
#pragma once

#include <string>

namespace skarvel {

class FolderLock {
 public:
  explicit FolderLock(std::string path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Whether this object holds (or is nested in) the lock.
  bool Held() const { return held_; }

  // The lock file of a folder of the user's data: folder + ".lock".
  static std::string InFolder(const std::string& folder);

 private:
  std::string path_;
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace skarvel

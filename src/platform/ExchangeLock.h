// One program at a time talks to a device. Each program holds a lock per device node, in the
// user's runtime folder, for every exchange with the device: a request and its reply, a block
// transfer, a whole configuration session. Two programs' requests and replies then never
// interleave on one node, where each would read the other's replies.
//
// Within one program the threads share the hold: their own locks already order their exchanges,
// and a thread in a long session must not stop another thread's light frames of the same program.
// Holds nest. A hold that cannot get the lock in kMaxWait (another program stopped in the middle
// of an exchange) goes on without it rather than hang; a lock file that cannot be made gives no
// lock and no error either.
//
// Threads: any.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace skarvel {

class ExchangeLock {
 public:
  static constexpr std::chrono::milliseconds kMaxWait{3000};

  enum class Wait {
    Block,     // waits for another program's exchange to end (at most kMaxWait)
    DontWait,  // takes the lock only when it is free at once (streamed light data)
  };

  // An empty path holds nothing and always goes on.
  explicit ExchangeLock(const std::string& path, Wait wait = Wait::Block);
  ~ExchangeLock();
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

  // False only for DontWait while another program holds the lock: the exchange must not go on.
  bool Held() const { return held_; }

  // The lock of a device node ("/dev/hidraw3" → runtime folder + "skarvel-devices/hidraw3.lock"); empty
  // when there is no runtime folder or the node has no name.
  static std::string PathForNode(const std::string& node);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  bool held_ = true;
};

}  // namespace skarvel

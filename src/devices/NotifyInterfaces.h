// NotifyInterfaces: a device's two notification interfaces (the wired one and the receiver's)
// and their listener threads. A listener reads the interface's input reports and hands the first
// usage value of each to the owner's handler, on the listener's thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hid/HidBackend.h"
#include "platform/Threads.h"

namespace skarvel {

// Which notification interface a report came from.
enum class NotifySource { kWired = 0, kReceiver = 1 };

class NotifyInterfaces {
 public:
  using Handler = std::function<void(uint16_t value, NotifySource source)>;

  // `backend` outlives the object; `handler` runs on the listeners' threads.
  NotifyInterfaces(hid::HidBackend& backend, Handler handler);
  ~NotifyInterfaces();
  NotifyInterfaces(const NotifyInterfaces&) = delete;
  NotifyInterfaces& operator=(const NotifyInterfaces&) = delete;

  // Receiver type codes (6, 9) select the receiver interface, the others the wired one. Open
  // closes the interface first, opens `path` (read, write) under the interface's lock, and
  // starts its listener; 1 when the interface is open. A failed open leaves the listener idle.
  int Open(const std::string& path, uint16_t typeCode);
  // Stops the listener and closes the interface first, then opens as above.
  int Reopen(const std::string& path, uint16_t typeCode);
  // When open: closes the interface (which releases a listener blocked in its read), clears the
  // open flag, and stops the listener.
  void Close(uint16_t typeCode);
  bool IsOpen(uint16_t typeCode) const;
  // Closes both interfaces and stops their listeners, each waited for up to 1000 ms; true when
  // every listener ended in time.
  bool StopAll();
  // The diagnostic line a listener writes when it ends.
  void SetEndLine(const char* line) { endLine_.store(line); }

 private:
  struct Port;
  Port& PortFor(uint16_t typeCode) const;
  void Listen(Port& port, const StopEvent& stop);
  static void StopListener(Port& port);

  Handler handler_;
  std::atomic<const char*> endLine_{""};
  // [0] wired, [1] receiver.
  std::array<std::unique_ptr<Port>, 2> ports_;
};

}  // namespace skarvel

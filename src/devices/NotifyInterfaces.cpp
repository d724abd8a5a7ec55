/*
 * Keeps a device's two notification ports, wired and receiver, each a HID channel with its own
 * lock, atomic open flag and listener thread. Open, Reopen, Close and StopAll change a channel
 * only under the port's lock, and always clear the open flag before closing it; the listener reads
 * the flag without taking the lock. A listener waits while its port is not open; otherwise it
 * blocks in a read with no timeout and passes each report's first input usage, tagged with the
 * port's source, to the handler. Closing the channel before stopping the listener lets a blocked
 * read return.
 */
#include "devices/NotifyInterfaces.h"

#include <mutex>

#include "devices/catalogue/Catalogue.h"
#include "hid/HidChannel.h"
#include "platform/Diagnostics.h"

namespace skarvel {

namespace {
// A listener waits this long before it looks again at an interface that is not open, or reads
// again after a failed read (interface pulled or closed under it), so that a dead interface
// costs nothing.
constexpr std::chrono::milliseconds kIdlePoll{100};
constexpr std::chrono::milliseconds kRetry{100};
}  // namespace

// The listener holds a reference to its Port for its whole run, so a Port must outlive its
// listener; the destructor's StopAll ends the listeners first.
struct NotifyInterfaces::Port {
  Port(hid::HidBackend& backend, NotifySource source) : channel(backend), source(source) {}
  HidChannel channel;
  const NotifySource source;
  std::mutex lock;  // opening and closing
  std::atomic<bool> open{false};
  WorkerThread listener;
};

NotifyInterfaces::NotifyInterfaces(hid::HidBackend& backend, Handler handler)
    : handler_(std::move(handler)) {
  ports_[0] = std::make_unique<Port>(backend, NotifySource::kWired);
  ports_[1] = std::make_unique<Port>(backend, NotifySource::kReceiver);
}

NotifyInterfaces::~NotifyInterfaces() {
  StopAll();
}

NotifyInterfaces::Port& NotifyInterfaces::PortFor(uint16_t typeCode) const {
  // Index 1 is the receiver port and 0 the wired one, matching the order the constructor fills
  // ports_.
  return *ports_[IsReceiverTypeCode(typeCode) ? 1 : 0];
}

int NotifyInterfaces::Open(const std::string& path, uint16_t typeCode) {
  Port& port = PortFor(typeCode);
  {
    std::lock_guard<std::mutex> lock(port.lock);
    port.open.store(false);
    port.channel.Close();
    if (port.channel.Open(path, {.forRead = true, .forWrite = true}) == 1) port.open.store(true);
  }
  // The listener is started once and survives a plain Open; after a failed open it keeps running
  // and idles in 100 ms waits.
  if (!port.listener.Running()) {
    port.listener.Start([this, &port](const StopEvent& stop) { Listen(port, stop); });
  }
  // Read after the lock is released, so the result reflects the flag at that moment.
  return port.open.load() ? 1 : 0;
}

int NotifyInterfaces::Reopen(const std::string& path, uint16_t typeCode) {
  // Stopping first means the Open below starts a fresh listener.
  StopListener(PortFor(typeCode));
  return Open(path, typeCode);
}

void NotifyInterfaces::Close(uint16_t typeCode) {
  Port& port = PortFor(typeCode);
  if (!port.open.load()) return;
  StopListener(port);
}

bool NotifyInterfaces::IsOpen(uint16_t typeCode) const {
  return PortFor(typeCode).open.load();
}

void NotifyInterfaces::StopListener(Port& port) {
  // Closing first releases a listener blocked in its read; it then finds the stop event.
  {
    std::lock_guard<std::mutex> lock(port.lock);
    port.open.store(false);
    port.channel.Close();
  }
  port.listener.Stop();
}

bool NotifyInterfaces::StopAll() {
  bool allEnded = true;
  for (auto& port : ports_) {
    // Sampled before closing: only a listener that was running is stopped and can make the result
    // false.
    const bool running = port->listener.Running();
    {
      std::lock_guard<std::mutex> lock(port->lock);
      port->open.store(false);
      port->channel.Close();
    }
    if (running && port->listener.Stop() == StopResult::TimedOut) allEnded = false;
  }
  return allEnded;
}

void NotifyInterfaces::Listen(Port& port, const StopEvent& stop) {
  std::array<uint8_t, 512> report{};
  while (!stop.IsSet()) {
    if (!port.open.load()) {
      stop.WaitFor(kIdlePoll);
      continue;
    }
    uint32_t length = 0;
    // A failed read, for instance when another thread closes the channel, or an empty report waits
    // 100 ms or until stop, then rechecks the flag.
    if (port.channel.Read(report.data(), report.size(), &length, hid::kInfinite) != 1 ||
        length == 0) {
      stop.WaitFor(kRetry);
      continue;
    }
    // The report must be unpacked before its first usage can be taken.
    port.channel.UnpackInputReport(report.data(), length);
    const uint16_t value = port.channel.FirstInputUsage();
    DiagLine("接收到自动添加设备的同步信息要求  TEST");
    handler_(value, port.source);
  }
  // Writes the end line set through SetEndLine, read at exit so a kind change made while the
  // listener ran still counts.
  DiagLine(endLine_.load());
}

}  // namespace skarvel

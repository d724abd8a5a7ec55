// SdkServer: the lighting server. RGB programs of the desktop connect to it over TCP and speak the
// OpenRGB SDK protocol (SdkProtocol.h): they list the devices as controllers, read their modes,
// zones and LEDs, and set modes and LED colours.
//
// The server is the network half: it accepts connections, reads and checks packets, answers the
// requests it can answer itself (protocol version, empty profile and plugin lists) and hands the
// rest to its SdkLighting, which knows the devices. It never talks to a device itself.
//
// Robustness. Nothing a client sends can stop the server or hold up another client: sockets are
// non-blocking and served by one poll loop; a header without the magic or announcing a body
// larger than any request ends that connection; a body that is not a well-formed request of its
// kind is ignored; a packet left half-sent for Options::stallTimeout ends its connection; a client
// that does not read its replies gets at most Options::maxQueuedReply bytes queued before it is
// dropped; at most Options::maxClients connections are kept (others are closed as they come);
// writes never raise SIGPIPE.
//
// Threads. Start and Stop belong to the owner's thread. The server runs one thread of its own
// (the poll loop), on which every SdkLighting call is made. DeviceListChanged and the accessors
// may be called from any thread. Stop (or the destructor) ends the thread within one poll pass;
// the SdkLighting must outlive it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Threads.h"
#include "sdk/SdkProtocol.h"

namespace skarvel::sdk {

// What the server asks of the devices. Every call comes from the server's thread and must return
// without waiting for a device. `client` names the connection (unique while the server runs).
class SdkLighting {
 public:
  virtual ~SdkLighting() = default;
  virtual std::size_t ControllerCount() = 0;
  // The controller's description as it is now; none for an index past the list.
  virtual std::optional<Controller> Describe(std::size_t controller) = 0;
  // LED colours from LED `first` on (the controller's LED order); the device shows them in its
  // direct mode.
  virtual void SetLeds(uint64_t client, std::size_t controller, std::size_t first,
                       std::span<const Colour> colours) = 0;
  // The direct mode (SetCustomMode).
  virtual void SetDirect(uint64_t client, std::size_t controller) = 0;
  // Mode `index` of the controller's list with the fields of `mode` (UpdateMode, SaveMode).
  virtual void SetMode(uint64_t client, std::size_t controller, int32_t index,
                       const Mode& mode) = 0;
  // The connection closed; `name` is what the client called itself.
  virtual void ClientGone(uint64_t client) = 0;
};

class SdkServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";  // an IPv4 address
    uint16_t port = 6742;            // 0: any free port (Port() tells which)
    std::size_t maxClients = 16;
    std::chrono::milliseconds stallTimeout{10'000};
    std::size_t maxQueuedReply = 4u * 1024u * 1024u;
  };
  static constexpr std::size_t kMaxClientName = 256;

  SdkServer(SdkLighting& lighting, Options options);
  ~SdkServer();  // Stop
  SdkServer(const SdkServer&) = delete;
  SdkServer& operator=(const SdkServer&) = delete;

  // Listens and starts the thread. False, with one line in `error`, when the address cannot be
  // used (taken by another program, not an address of this computer, ...).
  bool Start(std::string& error);
  void Stop();
  bool Running() const { return thread_.Running(); }

  // The device list changed: every client is told (it then asks for the list again).
  void DeviceListChanged();

  uint16_t Port() const { return port_.load(); }
  std::size_t ClientCount() const { return clientCount_.load(); }
  // The CPU time the server's thread has used so far.
  std::chrono::nanoseconds ThreadCpuTime() const;

 private:
  struct Client;
  void Run(const StopEvent& stop);
  void Accept();
  // Reads what the client sent and handles every whole packet; false when it is to be closed.
  bool Receive(Client& client);
  bool Handle(Client& client, const Header& header, std::span<const uint8_t> body);
  void Reply(Client& client, uint32_t controller, uint32_t packetId,
             std::span<const uint8_t> body);
  // Sends what is queued for the client; false when it is to be closed.
  bool Flush(Client& client);
  void Close(Client& client);

  SdkLighting& lighting_;
  Options options_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // the poll loop's wake-up, open for the object's lifetime
  std::atomic<uint16_t> port_{0};
  std::atomic<std::size_t> clientCount_{0};
  std::atomic<bool> listChanged_{false};
  std::atomic<pthread_t> threadHandle_{};
  std::atomic<bool> threadKnown_{false};
  uint64_t nextClient_ = 1;
  std::vector<std::unique_ptr<Client>> clients_;  // the server thread's
  WorkerThread thread_;
};

// "HOST:PORT" with HOST an IPv4 address or "localhost" and PORT 0 to 65535; false for anything
// else.
bool ParseServerAddress(const std::string& text, std::string& host, uint16_t& port);

}  // namespace skarvel::sdk

// An HTTP server on 127.0.0.1 for tests of HTTP clients: for each of a given number of
// connections, one after the other, it takes one request, keeps its bytes exactly as they arrived,
// answers with a scripted response, and then either closes the connection or holds it open
// (sending nothing more) until the client goes away.
//
// The server runs on a thread of its own from construction. Once the client is done, Requests()
// stops the server and returns what the client sent on each connection. Nothing here sleeps: the
// thread waits in poll on the sockets and on a stop event that the destructor sets.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace skarvel::test {

// A TCP socket bound to 127.0.0.1 on a free port (not yet listening); the port in `port`. Throws
// when the loopback cannot be bound.
int BoundLoopbackSocket(uint16_t& port);

class LoopbackHttpServer {
 public:
  enum class After { kClose, kHold };

  // `response`: the raw bytes to send once the request has arrived whole (status line, headers
  // and body, or only a part of them).
  explicit LoopbackHttpServer(std::string response, After after = After::kClose,
                              int connections = 1);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const;
  // Stops the server and returns the requests' bytes (headers and as much body as their
  // Content-Length names), one per connection; the first alone. Call once the client is done.
  const std::vector<std::string>& Requests();
  const std::string& Request() { return Requests().at(0); }

  // A complete response: status line, Content-Length and Content-Type: application/json.
  static std::string Response(const std::string& body, int status = 200);

 private:
  void Serve();
  bool ServeOne();
  bool ReadRequest(int client, std::string& request);
  bool WaitReadable(int fd);

  int listener_ = -1;
  int stop_ = -1;  // eventfd
  uint16_t port_ = 0;
  std::string response_;
  After after_;
  int connections_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens, kept so for the object's lifetime: a socket is bound
// to it but never listens, so that connections are refused.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::string Url(const std::string& path) const;

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

}  // namespace skarvel::test

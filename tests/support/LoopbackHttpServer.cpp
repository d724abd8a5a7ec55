#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace skarvel::test {
namespace {

std::string LoopbackUrl(uint16_t port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

// The value of a Content-Length header among `headers`, 0 when there is none.
std::size_t ContentLength(const std::string& headers) {
  // The search runs on a lower-cased copy, whose offsets match the original, so the name matches
  // in any case. The leading CRLF means only a name at the start of a line counts. strtoul skips
  // the blanks after the colon.
  const std::string name = "\r\ncontent-length:";
  std::string lower = headers;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find(name);
  if (at == std::string::npos) return 0;
  return std::strtoul(headers.c_str() + at + name.size(), nullptr, 10);
}

}  // namespace

// Binding port 0 lets the kernel pick a free port, which getsockname reads back. On failure the
// socket is closed before the throw.
int BoundLoopbackSocket(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind on 127.0.0.1 failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

LoopbackHttpServer::LoopbackHttpServer(std::string response, After after, int connections)
    : response_(std::move(response)), after_(after), connections_(connections) {
  // A proxy set for the machine must not carry the test's requests away from the loopback.
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  listener_ = BoundLoopbackSocket(port_);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (::listen(listener_, 1) != 0 || stop_ < 0) throw std::runtime_error("listen failed");
  // The thread starts last, once every member it reads is set.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Requests joins the thread before the sockets it polls are closed. If a test already called it,
  // the eventfd is written again and the join is skipped.
  Requests();
  ::close(listener_);
  ::close(stop_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return LoopbackUrl(port_, path);
}

const std::vector<std::string>& LoopbackHttpServer::Requests() {
  // The client is done: every connection it made has had its response (or been given up).
  const uint64_t one = 1;
  (void)!::write(stop_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  return requests_;
}

std::string LoopbackHttpServer::Response(const std::string& body, int status) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool LoopbackHttpServer::WaitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
  }
  // When both fds are readable, the stop event wins.
  return (fds[1].revents & POLLIN) == 0;
}

bool LoopbackHttpServer::ReadRequest(int client, std::string& request) {
  std::size_t headerEnd = std::string::npos;
  while (true) {
    if (headerEnd == std::string::npos) headerEnd = request.find("\r\n\r\n");
    if (headerEnd != std::string::npos &&
        request.size() >= headerEnd + 4 + ContentLength(request.substr(0, headerEnd + 2))) {
      return true;
    }
    if (!WaitReadable(client)) return false;
    char chunk[4096];
    const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    request.append(chunk, static_cast<std::size_t>(got));
  }
}

void LoopbackHttpServer::Serve() {
  for (int i = 0; i < connections_; ++i) {
    if (!ServeOne()) return;
  }
}

bool LoopbackHttpServer::ServeOne() {
  if (!WaitReadable(listener_)) return false;
  const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return false;
  // The entry is added before reading. A connection whose request never completes still leaves its
  // partial bytes, gets no response, and Serve moves on to the next.
  std::string& request = requests_.emplace_back();
  if (ReadRequest(client, request)) {
    std::size_t sent = 0;
    while (sent < response_.size()) {
      const ssize_t n =
          ::send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the client stopped reading and went away
      sent += static_cast<std::size_t>(n);
    }
    if (after_ == After::kHold) {
      // Until the client gives up: its close makes the socket readable (end of file).
      char drain[256];
      while (WaitReadable(client) && ::recv(client, drain, sizeof drain, 0) > 0) {
      }
    }
  }
  ::close(client);
  return true;
}

RefusingPort::RefusingPort() : socket_(BoundLoopbackSocket(port_)) {}

RefusingPort::~RefusingPort() {
  ::close(socket_);
}

std::string RefusingPort::Url(const std::string& path) const {
  return LoopbackUrl(port_, path);
}

}  // namespace skarvel::test

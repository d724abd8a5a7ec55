/*
 * Runs the lighting server's socket side on a worker thread of its own. Start binds a non-blocking
 * listening socket and launches Run, whose poll loop watches an eventfd, the listener and every
 * client. On each pass the loop reads from each ready client (Receive) and splits the input into
 * whole packets, which Handle either answers or passes to SdkLighting. Reply queues answers in the
 * client's out buffer, and Flush writes as much of it as the socket takes. DeviceListChanged and
 * the stop event write the eventfd so that a waiting poll returns at once; clients_ and every
 * SdkLighting call stay on the server thread, and other threads see only the atomics.
 */
#include "sdk/SdkServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/Diagnostics.h"

namespace skarvel::sdk {

namespace {

using Clock = std::chrono::steady_clock;

// How much one read takes from a socket.
constexpr std::size_t kReadChunk = 16 * 1024;

// Closes only a descriptor that is open and always leaves -1, so a second call, or a call on a
// descriptor never opened, does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// The state of one connection, owned through clients_ and used only on the server thread; an fd of
// -1 marks a closed client, which the loop then erases.
struct SdkServer::Client {
  uint64_t id = 0;
  int fd = -1;
  uint32_t version = 0;  // what the client said it speaks, at most kNewestProtocol
  std::string name;
  std::vector<uint8_t> in;   // bytes of the packet being received
  std::vector<uint8_t> out;  // replies not yet sent
  // How many bytes at the front of out have gone to the socket; Flush empties both once the whole
  // buffer is sent.
  std::size_t outSent = 0;
  bool overflowed = false;  // more replies were due than Options::maxQueuedReply allows
  // Since when a packet has been waiting for the rest of its bytes; none when no packet is begun.
  std::optional<Clock::time_point> partialSince;
};

// The eventfd is made once here rather than in Start, so Stop and a later Start keep the same one;
// if it cannot be made it stays -1 and Start fails.
SdkServer::SdkServer(SdkLighting& lighting, Options options)
    : lighting_(lighting),
      options_(std::move(options)),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SdkServer::~SdkServer() {
  Stop();
  CloseFd(wakeFd_);
}

bool SdkServer::Start(std::string& error) {
  // Stopping first lets Start be called again: the old thread and listener are gone before the
  // address is bound anew.
  Stop();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  const std::string shown = options_.host + ":" + std::to_string(options_.port);
  if (inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1) {
    error = shown + " is not an IPv4 address and port";
    return false;
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // The eventfd is checked here as well, because without it nothing could wake the poll loop.
  if (listenFd_ < 0 || wakeFd_ < 0) {
    error = std::string("cannot open a socket: ") + std::strerror(errno);
    CloseFd(listenFd_);
    return false;
  }
  // SO_REUSEADDR lets a restarted server bind its port while connections of the previous run still
  // linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 16) != 0) {
    const int e = errno;
    error = e == EADDRINUSE
                ? shown + " is taken by another program (an OpenRGB server, or this one running "
                          "already); stop it or choose another address with --sdk=HOST:PORT"
                : "cannot listen on " + shown + ": " + std::strerror(e);
    CloseFd(listenFd_);
    return false;
  }
  // Reading the bound address back gives the real port when Options::port is 0 and the kernel
  // chose one.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_.store(ntohs(bound.sin_port));
  // port_ is stored before the thread starts, so Port() is right as soon as Start returns true.
  thread_.Start([this](const StopEvent& stop) { Run(stop); });
  return true;
}

void SdkServer::Stop() {
  // Reached from the destructor and from Start as well, so a thread that never ran must be
  // accepted here.
  if (thread_.Running()) thread_.Stop();
  // Cleared so that ThreadCpuTime no longer asks for the clock of a thread that has ended.
  threadKnown_.store(false);
  CloseFd(listenFd_);
}

void SdkServer::DeviceListChanged() {
  // The flag is set before the eventfd is written, so the woken loop sees it; several calls before
  // one pass give one announcement, because the loop exchanges the flag back to false.
  listChanged_.store(true);
  const uint64_t one = 1;
  // An eventfd only refuses a write when its counter is full, which one wake-up per change never
  // reaches.
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

std::chrono::nanoseconds SdkServer::ThreadCpuTime() const {
  // Zero when the thread has not started or its clock cannot be read.
  if (!threadKnown_.load()) return {};
  clockid_t clock{};
  timespec t{};
  if (pthread_getcpuclockid(threadHandle_.load(), &clock) != 0 || clock_gettime(clock, &t) != 0) {
    return {};
  }
  // For example, tv_sec 2 and tv_nsec 500000000 give 2500000000 ns.
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void SdkServer::Run(const StopEvent& stop) {
  pthread_setname_np(pthread_self(), "sdk-server");
  threadHandle_.store(pthread_self());
  threadKnown_.store(true);
  // A copy of the descriptor for the callback, which may run on the thread that sets the stop
  // event.
  const int wakeFd = wakeFd_;
  // While the watch lives, setting the stop event writes the eventfd, so a poll with no timeout
  // returns and the loop sees the stop.
  const StopEvent::Watch watch = stop.OnSet([wakeFd] {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
  });
  std::vector<pollfd> fds;
  while (!stop.IsSet()) {
    fds.clear();
    // The layout is fixed: entry 0 is the eventfd, entry 1 the listener and client i is entry i +
    // 2; the handling loop below depends on it.
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    std::optional<Clock::time_point> due;
    for (const auto& c : clients_) {
      short events = POLLIN;
      // POLLOUT is asked for only while replies wait; a writable socket would otherwise end every
      // poll at once.
      if (c->outSent < c->out.size()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
      // due becomes the earliest stall deadline among clients with a half-received packet.
      if (c->partialSince) {
        const auto end = *c->partialSince + options_.stallTimeout;
        if (!due || end < *due) due = end;
      }
    }
    int timeout = -1;
    if (due) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
      // The cast truncates, so one millisecond is added to wake after the deadline rather than
      // just before it: 250.4 ms left gives 250 and then 251. A past deadline gives 0, and any
      // wait is capped at one minute; with no partial packet the timeout stays -1 and poll waits
      // without limit.
      timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      DiagLine("lighting server: poll failed, the server ends");
      break;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t count = 0;
      // Reading resets the eventfd's counter, so the next poll blocks again instead of returning
      // at once.
      [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    if (stop.IsSet()) break;
    // A change reported while this pass runs sets the flag again and is announced on the next
    // pass.
    const bool announce = listChanged_.exchange(false);
    // The clients as they were polled: Accept appends after them.
    const std::size_t polled = clients_.size();
    for (std::size_t i = 0; i < polled; ++i) {
      Client& c = *clients_[i];
      const short revents = fds[i + 2].revents;
      bool keep = true;
      // POLLHUP and POLLERR also go through Receive, whose recv then returns 0 or an error and so
      // closes the client.
      if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) keep = Receive(c);
      if (keep && announce) Reply(c, 0, PacketId::kDeviceListUpdated, {});
      // This is checked after Receive, which clears partialSince once a packet completes, so only
      // a packet that is still unfinished ends the connection.
      if (keep && c.partialSince && Clock::now() - *c.partialSince >= options_.stallTimeout) {
        DiagLine("lighting server: a client stalled in the middle of a packet and was dropped");
        keep = false;
      }
      if (keep) keep = Flush(c);
      // Close leaves the Client in clients_ with fd -1, so the indices stay aligned with fds until
      // the erase after the loop.
      if (!keep) Close(c);
    }
    std::erase_if(clients_, [](const std::unique_ptr<Client>& c) { return c->fd < 0; });
    clientCount_.store(clients_.size());
    // New clients are accepted only after the loop, so that none is matched against an fds entry
    // it was never polled with.
    if ((fds[1].revents & POLLIN) != 0) Accept();
  }
  // Each client is closed on the way out, so SdkLighting hears ClientGone for every one.
  for (auto& c : clients_) Close(*c);
  clients_.clear();
  clientCount_.store(0);
}

void SdkServer::Accept() {
  // Takes every waiting connection in one pass and stops when the non-blocking accept4 fails.
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // nothing more waiting (or the peer left before it was taken)
    // Above the limit a connection is accepted and closed at once, rather than left waiting in the
    // backlog.
    if (clients_.size() >= options_.maxClients) {
      DiagLine("lighting server: too many clients, one more was turned away");
      ::close(fd);
      continue;
    }
    // TCP_NODELAY sends small replies at once instead of holding them back to merge with later
    // ones.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto client = std::make_unique<Client>();
    // Ids start at 1 and only grow, so none is reused while this server object lives.
    client->id = nextClient_++;
    client->fd = fd;
    clients_.push_back(std::move(client));
    clientCount_.store(clients_.size());
  }
}

bool SdkServer::Receive(Client& c) {
  // One recv per readiness, of at most kReadChunk bytes; any further bytes stay in the socket, and
  // poll reports the client again on the next pass.
  uint8_t buffer[kReadChunk];
  const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n == 0) return false;  // the client closed
  // A read that would block or was interrupted keeps the client; any other error closes it.
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  c.in.insert(c.in.end(), buffer, buffer + n);
  // The offset of the first byte in c.in not yet taken by a packet.
  std::size_t at = 0;
  for (;;) {
    Header header;
    const std::span<const uint8_t> rest(c.in.data() + at, c.in.size() - at);
    const HeaderCheck check = ReadHeader(rest, header);
    if (check == HeaderCheck::kNotOurs || check == HeaderCheck::kTooLarge) {
      DiagLine(check == HeaderCheck::kNotOurs
                   ? "lighting server: a client sent something that is not a packet; dropped"
                   : "lighting server: a client announced a packet too large to be a request; "
                     "dropped");
      return false;
    }
    // Stops at the first packet that has not fully arrived: with header.size 20 and 10 body bytes
    // present, the loop waits for more.
    if (check == HeaderCheck::kIncomplete || rest.size() - kHeaderSize < header.size) break;
    if (!Handle(c, header, rest.subspan(kHeaderSize, header.size))) return false;
    at += kHeaderSize + header.size;
  }
  // Packets already handled are removed from c.in in one erase after the loop, not one by one.
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
  if (c.in.empty()) {
    c.partialSince.reset();
  } else if (at > 0 || !c.partialSince) {
    c.partialSince = Clock::now();
  }
  return true;
}

bool SdkServer::Handle(Client& c, const Header& h, std::span<const uint8_t> body) {
  const std::size_t controller = h.controller;
  switch (h.packetId) {
    case PacketId::kRequestProtocolVersion: {
      // The version the client asks for is capped at kNewestProtocol; a body that does not read as
      // a uint32 leaves the stored version, and the reply is sent in either case.
      if (const auto asked = ReadUInt32Body(body)) c.version = std::min(*asked, kNewestProtocol);
      const auto reply = UInt32Body(kNewestProtocol);
      Reply(c, 0, PacketId::kRequestProtocolVersion, reply);
      return true;
    }
    case PacketId::kRequestControllerCount: {
      const auto reply = UInt32Body(static_cast<uint32_t>(lighting_.ControllerCount()));
      Reply(c, 0, PacketId::kRequestControllerCount, reply);
      return true;
    }
    case PacketId::kRequestControllerData: {
      // Without a body the client speaks version 0.
      const uint32_t version =
          body.empty() ? 0 : std::min(ReadUInt32Body(body).value_or(c.version), kNewestProtocol);
      // An index past the list gets no reply at all.
      if (const auto description = lighting_.Describe(controller)) {
        const auto reply = ControllerBody(*description, version);
        Reply(c, h.controller, PacketId::kRequestControllerData, reply);
      }
      return true;
    }
    case PacketId::kSetClientName:
      // The read result is ignored, so a body that does not read leaves the name as it was.
      ReadStringBody(body, kMaxClientName, c.name);
      return true;
    case PacketId::kRequestProfileList:
    case PacketId::kRequestPluginList: {
      const auto reply = EmptyListBody();
      Reply(c, 0, h.packetId, reply);
      return true;
    }
    case PacketId::kUpdateLeds: {
      LedUpdate update;
      // Colours start at LED 0; a body that does not read is dropped and nothing is sent back.
      if (ReadUpdateLeds(body, update)) lighting_.SetLeds(c.id, controller, 0, update.colours);
      return true;
    }
    case PacketId::kUpdateZoneLeds: {
      LedUpdate update;
      if (!ReadUpdateZoneLeds(body, update)) return true;
      const auto description = lighting_.Describe(controller);
      if (!description || update.zone >= description->zones.size()) return true;
      std::size_t first = 0;
      // A zone's first LED is the sum of the LED counts of the zones before it: with counts 8, 12
      // and 4, zone 2 starts at LED 20.
      for (std::size_t z = 0; z < update.zone; ++z) first += description->zones[z].ledCount;
      const std::size_t count =
          std::min<std::size_t>(update.colours.size(), description->zones[update.zone].ledCount);
      lighting_.SetLeds(c.id, controller, first,
                        std::span<const Colour>(update.colours.data(), count));
      return true;
    }
    case PacketId::kUpdateSingleLed: {
      SingleLed update;
      if (ReadUpdateSingleLed(body, update) && update.led >= 0) {
        lighting_.SetLeds(c.id, controller, static_cast<std::size_t>(update.led),
                          std::span<const Colour>(&update.colour, 1));
      }
      return true;
    }
    case PacketId::kSetCustomMode:
      lighting_.SetDirect(c.id, controller);
      return true;
    case PacketId::kUpdateMode:
    case PacketId::kSaveMode: {
      ModeUpdate update;
      // How the mode body is read depends on the version the client gave.
      if (ReadUpdateMode(body, c.version, update)) {
        lighting_.SetMode(c.id, controller, update.index, update.mode);
      }
      return true;
    }
    default:
      // Requests this server has nothing for (profiles, zone sizes and segments, rescans) and
      // packets of later versions are taken and ignored: the client goes on.
      return true;
  }
}

void SdkServer::Reply(Client& c, uint32_t controller, uint32_t packetId,
                      std::span<const uint8_t> body) {
  // Only unsent bytes count against the limit. Once a client has overflowed, every later reply is
  // skipped until Flush drops it.
  if (c.overflowed || c.out.size() - c.outSent + kHeaderSize + body.size() > options_.maxQueuedReply) {
    // The client does not read what it asked for: Flush drops it.
    c.overflowed = true;
    return;
  }
  const std::vector<uint8_t> packet = Packet(controller, packetId, body);
  c.out.insert(c.out.end(), packet.begin(), packet.end());
}

bool SdkServer::Flush(Client& c) {
  if (c.overflowed) {
    DiagLine("lighting server: a client did not read its replies and was dropped");
    return false;
  }
  // Sends until the buffer is empty or the socket would block; outSent keeps the point reached, so
  // the next POLLOUT pass continues from there. MSG_NOSIGNAL keeps a closed peer from raising
  // SIGPIPE.
  while (c.outSent < c.out.size()) {
    const ssize_t n =
        ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
    // A send that would block or was interrupted keeps the client; any other error closes it.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.outSent += static_cast<std::size_t>(n);
  }
  c.out.clear();
  c.outSent = 0;
  return true;
}

void SdkServer::Close(Client& c) {
  // The guard keeps ClientGone to a single call per client.
  if (c.fd < 0) return;
  // The lighting is let go before the client can see the close.
  lighting_.ClientGone(c.id);
  CloseFd(c.fd);
}

bool ParseServerAddress(const std::string& text, std::string& host, uint16_t& port) {
  // Splits at the last colon, and the port part must then be digits only.
  const auto colon = text.rfind(':');
  // Rejects text with no colon, an empty host such as ":80" and an empty port such as "host:".
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::string h = text.substr(0, colon);
  // Only the exact lowercase word is mapped.
  if (h == "localhost") h = "127.0.0.1";
  in_addr a{};
  if (inet_pton(AF_INET, h.c_str(), &a) != 1) return false;
  const std::string p = text.substr(colon + 1);
  // At most five digits, so stol cannot overflow. "65536" passes here and fails the range check
  // below; leading zeros are accepted, so "00080" gives 80.
  if (p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    return false;
  }
  const long value = std::stol(p);
  if (value > 65535) return false;
  // host and port are written only on success.
  host = h;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace skarvel::sdk

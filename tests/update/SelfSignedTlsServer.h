// An HTTPS server on 127.0.0.1 whose certificate nobody vouches for: a key and a self-signed
// certificate for 127.0.0.1 made in memory at construction. It takes one connection, tries the
// TLS handshake, and on success answers any request with an empty JSON object.
//
// Used to show that a client refuses a server it cannot verify: the handshake fails on the
// server's side with the alert the client sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace skarvel::test {

class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer();
  ~SelfSignedTlsServer();
  SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
  SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

  // "https://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const;
  // Once the client is done: how the handshake ended, as OpenSSL words it ("" when it
  // succeeded, "no connection" when none came).
  const std::string& HandshakeResult();

 private:
  void Serve();

  struct Tls;
  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::string result_ = "no connection";
  std::thread thread_;
};

}  // namespace skarvel::test

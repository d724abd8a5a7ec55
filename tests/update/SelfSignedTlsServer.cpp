#include "SelfSignedTlsServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/LoopbackHttpServer.h"

namespace skarvel::test {

// The OpenSSL free calls accept null, so if the constructor throws part-way, tls_ still releases
// whatever it had already made.
struct SelfSignedTlsServer::Tls {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  SSL_CTX* context = nullptr;

  ~Tls() {
    SSL_CTX_free(context);
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

SelfSignedTlsServer::SelfSignedTlsServer() : tls_(std::make_unique<Tls>()) {
  tls_->key = EVP_EC_gen("P-256");
  tls_->certificate = X509_new();
  X509* cert = tls_->certificate;
  // X.509 versions count from zero, so 2 marks a version 3 certificate.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, tls_->key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // The issuer is the subject itself, so no authority vouches for the certificate and a verifying
  // client rejects it.
  X509_set_issuer_name(cert, name);
  tls_->context = SSL_CTX_new(TLS_server_method());
  if (tls_->key == nullptr || X509_sign(cert, tls_->key, EVP_sha256()) == 0 ||
      tls_->context == nullptr || SSL_CTX_use_certificate(tls_->context, cert) != 1 ||
      SSL_CTX_use_PrivateKey(tls_->context, tls_->key) != 1) {
    throw std::runtime_error("the test certificate could not be made");
  }

  listener_ = BoundLoopbackSocket(port_);
  if (::listen(listener_, 1) != 0) {
    ::close(listener_);
    throw std::runtime_error("listen on 127.0.0.1 failed");
  }
  thread_ = std::thread([this] { Serve(); });
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
  // The thread is joined before the listener is closed, so accept never runs on a closed
  // descriptor.
  HandshakeResult();
  ::close(listener_);
}

std::string SelfSignedTlsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

const std::string& SelfSignedTlsServer::HandshakeResult() {
  // Wakes an accept that is still waiting, when no client came.
  ::shutdown(listener_, SHUT_RDWR);
  // A second call, such as the test's and then the destructor's, finds nothing to join and returns
  // the same result.
  if (thread_.joinable()) thread_.join();
  return result_;
}

void SelfSignedTlsServer::Serve() {
  const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  SSL* ssl = SSL_new(tls_->context);
  SSL_set_fd(ssl, client);
  ERR_clear_error();
  // result_ is cleared only on success, so a failed accept at 175 keeps "no connection".
  if (SSL_accept(ssl) == 1) {
    result_.clear();
    char request[4096];
    (void)SSL_read(ssl, request, sizeof request);
    const std::string response =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    (void)SSL_write(ssl, response.data(), static_cast<int>(response.size()));
    SSL_shutdown(ssl);
  } else {
    char text[256];
    // ERR_clear_error at 178 ensures that this first queued error comes from this handshake.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    result_ = text;
  }
  SSL_free(ssl);
  ::close(client);
}

}  // namespace skarvel::test

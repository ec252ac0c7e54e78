#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "loopback_listener.h"

namespace testnet {

// A TLS server context (SSL_CTX) holding a fresh self-signed P-256
// certificate for `dnsName`, valid from a day ago for `daysValid` days;
// `der` gets the certificate's DER bytes when given. The caller frees it
// with SSL_CTX_free.
void* NewServerContext(const std::string& dnsName, int daysValid, std::string* der = nullptr);

// A TLS server on 127.0.0.1 (ephemeral port) with a fresh self-signed P-256
// certificate for `dnsName`, valid from a day ago for `daysValid` days. It
// completes handshakes and closes; nothing else.
class TlsServer {
 public:
  TlsServer(const std::string& dnsName, int daysValid);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return listener_->port(); }

 private:
  void serve(int fd);

  void* ctx_ = nullptr;                         // SSL_CTX
  std::unique_ptr<LoopbackListener> listener_;  // last: it stops before ctx_ goes
};

}  // namespace testnet

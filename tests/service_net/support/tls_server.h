#pragma once

#include <cstdint>
#include <string>
#include <thread>

namespace testnet {

// A TLS server on 127.0.0.1 (ephemeral port) with a fresh self-signed P-256
// certificate for `dnsName`, valid from a day ago for `daysValid` days. It
// completes handshakes and closes; nothing else.
class TlsServer {
 public:
  TlsServer(const std::string& dnsName, int daysValid);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void serve();

  void* ctx_ = nullptr;  // SSL_CTX
  int fd_ = -1, wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace testnet

#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace testnet {

// What the certificate of a TlsWebServer carries and how its handshake goes.
struct TlsWebOptions {
  std::string dnsName = "tls.test";
  int embeddedScts = 0;  // signed certificate timestamps in the certificate, made up by the test
  bool alpnH2 = false;   // choose "h2" when a client offers it (the handshake only)
};

// A cpp-httplib HTTPS server on 127.0.0.1 (ephemeral port) with a fresh
// self-signed P-256 certificate, for the duration of a test.
class TlsWebServer {
 public:
  explicit TlsWebServer(const TlsWebOptions& options = {});
  ~TlsWebServer();
  TlsWebServer(const TlsWebServer&) = delete;
  TlsWebServer& operator=(const TlsWebServer&) = delete;

  httplib::Server& server() { return *server_; }
  int port() const { return port_; }
  std::string url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testnet

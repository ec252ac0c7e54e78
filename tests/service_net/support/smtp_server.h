#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_listener.h"

namespace testnet {

// What the SMTP fixture says. A fault is a field: a refusing greeting, no
// STARTTLS, no greeting at all.
struct SmtpScript {
  // The reply sent on connect, lines joined by "\r\n"; empty: say nothing
  // and wait for the client to give up.
  std::string greeting = "220 mx.test ESMTP ready";
  std::vector<std::string> extensions = {"PIPELINING", "SIZE 10240000", "STARTTLS", "8BITMIME"};
  // The name in the STARTTLS certificate; empty: answer STARTTLS with 454.
  std::string tlsName = "mx.test";
  int tlsDays = 90;
};

// A mail server for tests on 127.0.0.1 (ephemeral port), one connection at
// a time: greets, answers EHLO with the script's extensions, STARTTLS with a
// fresh self-signed certificate, QUIT with 221, and every other command
// with 502. It keeps every command it was sent, so a test can see that no
// message was ever offered.
class SmtpServer {
 public:
  explicit SmtpServer(SmtpScript script = {});
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  std::uint16_t port() const { return listener_->port(); }
  // The STARTTLS certificate as DER bytes.
  const std::string& certificateDer() const { return der_; }
  // Every command line received so far, in order. Any thread.
  std::vector<std::string> commands() const;

 private:
  void converse(int fd);

  SmtpScript script_;
  void* ctx_ = nullptr;  // SSL_CTX
  std::string der_;
  mutable std::mutex mu_;
  std::vector<std::string> commands_;
  std::unique_ptr<LoopbackListener> listener_;  // last: it stops before the rest goes
};

// The SHA-256 digest of the certificate's SubjectPublicKeyInfo in
// hexadecimal: the data of a "3 1 1" TLSA record for it.
std::string SpkiSha256(const std::string& certDer);

}  // namespace testnet

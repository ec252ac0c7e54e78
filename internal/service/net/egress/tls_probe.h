#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/egress/pin.h"
#include "service/net/egress/socket.h"
#include "wire/error.h"

namespace service::net::egress {

struct Certificate {
  std::string subject;
  std::string issuer;
  std::string serial;     // hexadecimal
  std::string notBefore;  // RFC 3339, UTC
  std::string notAfter;
  std::int64_t daysLeft = 0;       // whole days until notAfter; negative once expired
  std::vector<std::string> names;  // subjectAltName DNS and IP entries
  std::string signatureAlgorithm;
  std::string der;  // the certificate as DER bytes (for DANE TLSA records, embedded SCTs)
};

struct TlsSession {
  std::string protocol;  // "TLSv1.3"
  std::string cipher;
  int cipherBits = 0;
  std::vector<Certificate> chain;  // as the server sent it, leaf first
  bool verified = false;           // chain leads to a trusted root
  std::string verifyResult;        // OpenSSL's words ("ok", "self-signed certificate", ...)
  bool nameMatches = false;        // the leaf names the host (or its IP address)
  std::string alpn;                // the protocol the server chose from the offer, or empty
};

// Connects to the pinned address (the checked sockaddr, no lookup) and makes
// a TLS handshake with SNI `pin.host`. The handshake goes on whatever the
// certificate: verification and the name are reported, not enforced. Fails
// when no TCP connection or no handshake could be made within `timeout`.
// `alpn` lists the application protocols offered ("h2", "http/1.1"); empty
// offers none. Any thread.
wire::Expected<TlsSession> ProbeTls(const Pinned& pin, std::chrono::milliseconds timeout,
                                    const std::vector<std::string>& alpn = {});

// Makes a TLS handshake on an open connection (after an SMTP STARTTLS, say)
// with SNI `host`, as ProbeTls does, and ends the session. `host` is also
// the name the certificate is matched against. Any thread.
wire::Expected<TlsSession> ProbeTlsOn(const Socket& connection, std::string_view host,
                                      std::chrono::milliseconds timeout,
                                      const std::vector<std::string>& alpn = {});

}  // namespace service::net::egress

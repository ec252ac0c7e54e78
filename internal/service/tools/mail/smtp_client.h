#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "service/net/egress/pin.h"
#include "service/net/egress/tls_probe.h"
#include "service/tools/net_names.h"
#include "wire/object.h"

namespace service::tools {

// One reply of an SMTP server: its code and the text of each line.
struct SmtpReply {
  int code = 0;
  std::vector<std::string> lines;
};

// What one conversation with a mail server showed. It greets, says EHLO,
// optionally STARTTLS and a TLS handshake, and QUIT: never MAIL FROM, so no
// message is ever offered.
struct SmtpProbe {
  std::string host;  // as named (an MX host, or the input's host)
  std::string address;
  std::uint16_t port = 0;
  double connectMs = 0;
  std::optional<SmtpReply> banner{};
  std::optional<SmtpReply> ehlo{};
  std::vector<std::string> extensions{};  // EHLO keywords and their parameters, as sent
  bool starttlsOffered = false;
  std::optional<SmtpReply> starttls{};  // the reply to STARTTLS, when it was sent
  std::optional<egress::TlsSession> tls{};
  std::vector<std::string> transcript{};  // "C: EHLO ...", "S: 250-...", in order
  std::string error{};                    // where and why the conversation ended early
};

// Talks to `pin` until `deadline` (the whole conversation, not each read).
// `startTls`: go on from EHLO to STARTTLS and the handshake. Never fails: a
// conversation cut short says why in `error`. Any thread.
SmtpProbe ProbeSmtp(const egress::Pinned& pin, bool startTls,
                    std::chrono::steady_clock::time_point deadline);

// The conversation as reply JSON ("banner", "extensions", "transcript", ...).
wire::Map SmtpProbeJson(const SmtpProbe& p);

}  // namespace service::tools

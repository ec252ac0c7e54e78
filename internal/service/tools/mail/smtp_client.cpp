#include "service/tools/mail/smtp_client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "service/net/egress/address.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

// RFC 5321 4.5.3.1.5 allows reply lines of 512 octets; a server that sends
// far longer ones, or endless continuation lines, is cut off.
constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kMaxReplyLines = 100;

std::chrono::milliseconds left(std::chrono::steady_clock::time_point deadline) {
  const auto d =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(d, std::chrono::milliseconds(0));
}

class Session {
 public:
  Session(egress::Socket& c, std::chrono::steady_clock::time_point deadline,
          std::vector<std::string>& transcript)
      : c_(c), deadline_(deadline), transcript_(transcript) {}

  wire::Expected<SmtpReply> read() {
    SmtpReply r;
    while (true) {
      auto line = readLine();
      if (!line) return std::unexpected(line.error());
      transcript_.push_back("S: " + *line);
      if (line->size() < 3 || !std::isdigit(static_cast<unsigned char>((*line)[0])) ||
          !std::isdigit(static_cast<unsigned char>((*line)[1])) ||
          !std::isdigit(static_cast<unsigned char>((*line)[2]))) {
        return wire::Fail(wire::ErrorKind::kSyntax, "the server sent a line that is no SMTP reply");
      }
      const int code = std::atoi(line->substr(0, 3).c_str());
      if (r.code != 0 && code != r.code) {
        return wire::Fail(wire::ErrorKind::kSyntax, "the reply changes its code between lines");
      }
      r.code = code;
      r.lines.push_back(line->size() > 4 ? line->substr(4) : "");
      if (line->size() < 4 || (*line)[3] != '-') return r;
      if (r.lines.size() >= kMaxReplyLines) {
        return wire::Fail(wire::ErrorKind::kLimit, "the reply runs past 100 lines");
      }
    }
  }

  wire::Expected<void> send(const std::string& command) {
    transcript_.push_back("C: " + command);
    const std::string wire = command + "\r\n";
    std::size_t sent = 0;
    while (sent < wire.size()) {
      const ssize_t n = ::send(c_.get(), wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return wire::Fail(wire::ErrorKind::kTransport,
                          std::string("send: ") + std::strerror(errno));
      }
      if (auto w = wait(POLLOUT); !w) return w;
    }
    return {};
  }

  // Sends `command` and reads the reply.
  wire::Expected<SmtpReply> exchange(const std::string& command) {
    if (auto sent = send(command); !sent) return std::unexpected(sent.error());
    return read();
  }

  // Bytes read past the last reply line; after a STARTTLS reply there must
  // be none, or the server mixed clear text into the TLS session to come.
  bool pending() const { return !buffer_.empty(); }

 private:
  wire::Expected<void> wait(short events) {
    const auto ms = left(deadline_);
    if (ms.count() == 0) return wire::Fail(wire::ErrorKind::kDeadline, "the server took too long");
    pollfd p{c_.get(), events, 0};
    const int n = poll(&p, 1, static_cast<int>(ms.count()));
    if (n == 0) return wire::Fail(wire::ErrorKind::kDeadline, "the server took too long");
    if (n < 0 && errno != EINTR) {
      return wire::Fail(wire::ErrorKind::kTransport, std::string("poll: ") + std::strerror(errno));
    }
    return {};
  }

  wire::Expected<std::string> readLine() {
    while (true) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (buffer_.size() > kMaxLine) {
        return wire::Fail(wire::ErrorKind::kLimit, "the server sent a line longer than 4096 bytes");
      }
      char chunk[1024];
      const ssize_t n = recv(c_.get(), chunk, sizeof chunk, 0);
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0) {
        return wire::Fail(wire::ErrorKind::kTransport, "the server closed the connection");
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return wire::Fail(wire::ErrorKind::kTransport,
                          std::string("recv: ") + std::strerror(errno));
      } else if (auto w = wait(POLLIN); !w) {
        return std::unexpected(w.error());
      }
    }
  }

  egress::Socket& c_;
  std::chrono::steady_clock::time_point deadline_;
  std::vector<std::string>& transcript_;
  std::string buffer_;
};

// The EHLO argument: this end's own address as an address literal (RFC
// 5321 4.1.3), which is always well-formed and claims no name.
std::string ehloName(const egress::Socket& c) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(c.get(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "[127.0.0.1]";
  egress::Address a;
  if (ss.ss_family == AF_INET6) {
    a.v6 = true;
    std::memcpy(a.bytes.data(), &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, 16);
    return "[IPv6:" + a.text() + "]";
  }
  std::memcpy(a.bytes.data(), &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, 4);
  return "[" + a.text() + "]";
}

wire::Value replyJson(const SmtpReply& r) {
  return MapValue({{"code", Number(r.code)}, {"lines", Texts(r.lines)}});
}

}  // namespace

SmtpProbe ProbeSmtp(const egress::Pinned& pin, bool startTls,
                    std::chrono::steady_clock::time_point deadline) {
  SmtpProbe p{.host = pin.host, .address = pin.address.text(), .port = pin.port};
  const auto start = std::chrono::steady_clock::now();
  auto c = egress::ConnectPinned(pin, left(deadline));
  if (!c) {
    p.error = "connect: " + c.error().message;
    return p;
  }
  p.connectMs = MillisSince(start);
  Session s(*c, deadline, p.transcript);
  auto banner = s.read();
  if (!banner) {
    p.error = "banner: " + banner.error().message;
    return p;
  }
  p.banner = *banner;
  if (banner->code != 220) {
    p.error = "the server refuses the connection with " + std::to_string(banner->code);
    (void)s.send("QUIT");
    return p;
  }
  const std::string helo = ehloName(*c);
  auto ehlo = s.exchange("EHLO " + helo);
  if (!ehlo) {
    p.error = "EHLO: " + ehlo.error().message;
    return p;
  }
  p.ehlo = *ehlo;
  if (ehlo->code != 250) {
    p.error = "EHLO was refused with " + std::to_string(ehlo->code);
    (void)s.send("QUIT");
    return p;
  }
  for (std::size_t i = 1; i < ehlo->lines.size(); ++i) {
    p.extensions.push_back(ehlo->lines[i]);
    const std::string word = ehlo->lines[i].substr(0, ehlo->lines[i].find(' '));
    p.starttlsOffered = p.starttlsOffered || text::EqualsAsciiNoCase(word, "STARTTLS");
  }
  if (!startTls || !p.starttlsOffered) {
    if (s.send("QUIT")) (void)s.read();
    return p;
  }
  auto reply = s.exchange("STARTTLS");
  if (!reply) {
    p.error = "STARTTLS: " + reply.error().message;
    return p;
  }
  p.starttls = *reply;
  if (reply->code != 220) {
    p.error = "STARTTLS was refused with " + std::to_string(reply->code);
    (void)s.send("QUIT");
    return p;
  }
  if (s.pending()) {
    p.error = "the server sent more after its STARTTLS reply, before TLS began";
    return p;
  }
  auto tls = egress::ProbeTlsOn(*c, pin.host, left(deadline));
  if (!tls) {
    p.error = "TLS: " + tls.error().message;
    return p;
  }
  p.tls = std::move(*tls);
  return p;
}

wire::Map SmtpProbeJson(const SmtpProbe& p) {
  wire::Map m{{"host", Text(p.host)},
              {"address", Text(p.address)},
              {"port", Number(p.port)},
              {"transcript", Texts(p.transcript)}};
  if (p.connectMs > 0 || p.banner) m["connect_ms"] = Number(p.connectMs);
  if (p.banner) m["banner"] = replyJson(*p.banner);
  if (p.ehlo) {
    m["ehlo"] = replyJson(*p.ehlo);
    m["extensions"] = Texts(p.extensions);
    m["starttls_offered"] = Bool(p.starttlsOffered);
  }
  if (p.starttls) m["starttls"] = replyJson(*p.starttls);
  if (!p.error.empty()) m["error"] = Text(p.error);
  return m;
}

}  // namespace service::tools

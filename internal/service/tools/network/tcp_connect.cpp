#include <poll.h>
#include <unistd.h>

#include "service/net/egress/pin.h"
#include "service/net/egress/tls_probe.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/network/sockets.h"
#include "service/tools/targets.h"
#include "text/control.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "tcp-connect";
constexpr std::chrono::milliseconds kBannerWait{700};  // servers that speak first do so at once
constexpr std::chrono::milliseconds kTlsWait{3000};
constexpr std::size_t kBannerBytes = 256;

// The first line a server sends unasked (SMTP, SSH, FTP), control characters escaped.
std::string banner(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return "";
  char buf[kBannerBytes];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return "";
  const std::string_view got(buf, static_cast<std::size_t>(n));
  return text::EscapeControls(got.substr(0, got.find_first_of("\r\n")));
}

const char* stateWord(ConnectOutcome::State s) {
  switch (s) {
    case ConnectOutcome::State::kOpen:
      return "open";
    case ConnectOutcome::State::kClosed:
      return "closed";
    case ConnectOutcome::State::kFiltered:
      return "filtered";
    case ConnectOutcome::State::kFailed:
      return "failed";
  }
  return "failed";
}

}  // namespace

wire::Expected<wire::Map> TcpConnect(const Env& env, std::string_view input) {
  auto target = ReadHostPort(input, 0);
  if (!target) return BadInput(kId, target.error().message);
  if (target->port == 0) return BadInput(kId, "expected host:port, such as example.com:443");
  const Budget budget(kToolBudget);
  auto pin = egress::ResolvePinned(env.resolver, target->host, target->port, env.egress);
  if (!pin) return FailedAt(kId, "lookup", pin.error(), budget.Started());
  ConnectOutcome c = ConnectTcp(pin->address, target->port, budget.Left(env.connectTimeout));
  wire::Map reply{{"host", Text(target->host)},
                  {"port", Number(target->port)},
                  {"address", Text(pin->address.text())},
                  {"state", Text(stateWord(c.state))},
                  {"open", Bool(c.state == ConnectOutcome::State::kOpen)},
                  {"connect_ms", Number(c.millis)}};
  if (c.state != ConnectOutcome::State::kOpen) {
    reply["detail"] = Text(c.detail);
    reply["verdict"] = Text(target->host + " port " + std::to_string(target->port) + " is " +
                            stateWord(c.state) + " (" + c.detail + ")");
    return reply;
  }
  const std::string first = banner(c.fd.get(), budget.Left(kBannerWait));
  if (!first.empty()) reply["banner"] = Text(first);
  c.fd = Fd();
  // TLS on a connection of its own: the first one may have been spoken on.
  wire::Map tls;
  if (!first.empty()) {
    tls["offered"] = Bool(false);
    tls["note"] = Text("the server speaks first in plain text");
  } else if (auto t = egress::ProbeTls(*pin, budget.Left(kTlsWait)); t) {
    tls["offered"] = Bool(true);
    tls["protocol"] = Text(t->protocol);
    tls["cipher"] = Text(t->cipher);
  } else {
    tls["offered"] = Bool(false);
    tls["detail"] = Text(t.error().message);
  }
  const bool offered = tls.at("offered").asBool();
  reply["tls"] = MapValue(std::move(tls));
  reply["verdict"] = Text(target->host + " port " + std::to_string(target->port) +
                          " accepts connections" + (offered ? ", TLS offered" : ", no TLS"));
  return reply;
}

}  // namespace service::tools

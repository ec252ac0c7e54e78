#include <time.h>
// after time.h: it uses struct timespec
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "service/net/checks/lookup.h"
#include "service/net/egress/pin.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
#include "service/tools/net_names.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/network/sockets.h"
#include "service/tools/targets.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "traceroute";
constexpr int kMaxHops = 30;
constexpr int kProbesPerHop = 3;
constexpr std::uint16_t kBasePort = 33434;  // the traditional first probe port
constexpr std::chrono::milliseconds kHopWait{1000};

struct ProbeAnswer {
  egress::Address from;
  double millis = 0;
  bool reached = false;     // the destination itself answered (port unreachable)
  std::string unreachable;  // a router said the destination cannot be reached
};

// One queued ICMP error of the socket: which probe it answers and how.
bool readAnswer(int fd, const egress::Address& dest, std::uint16_t& port, ProbeAnswer& a) {
  const auto q = ReadQueuedError(fd);
  if (!q) return false;
  port = q->port;
  a.from = q->from ? *q->from : dest;
  const bool icmp4 = q->origin == SO_EE_ORIGIN_ICMP;
  const bool icmp6 = q->origin == SO_EE_ORIGIN_ICMP6;
  const bool timeExceeded = (icmp4 && q->type == 11) || (icmp6 && q->type == 3);
  const bool portUnreachable =
      (icmp4 && q->type == 3 && q->code == 3) || (icmp6 && q->type == 1 && q->code == 4);
  if (portUnreachable) {
    a.reached = true;
  } else if (!timeExceeded) {
    a.unreachable = std::strerror(q->error);
  }
  return true;
}

// Sends one probe. An ICMP error about an earlier probe leaves a pending
// error on the socket that the next send would fail with (and drop its
// packet): it is cleared first, and a send it still spoils is made again.
// The system's words when the probe could not be sent.
std::string sendProbe(int fd, const sockaddr_storage& to, socklen_t len) {
  const char payload[32] = {};
  for (int attempt = 0; attempt < 2; ++attempt) {
    int pending = 0;
    socklen_t pl = sizeof pending;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &pl);
    if (sendto(fd, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to), len) >= 0)
      return "";
    const int err = errno;
    const bool earlier = err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH ||
                         err == EPROTO || err == EMSGSIZE;
    if (!earlier || attempt == 1) return std::strerror(err);
  }
  return "";
}

// The hop's probes, sent with `ttl` to successive ports of `dest`, into
// `sent` with when each left; the last failure to send, or empty.
std::string sendProbes(int fd, const egress::Address& dest, int ttl,
                       std::map<std::uint16_t, std::chrono::steady_clock::time_point>& sent) {
  std::string sendFailure;
  for (int i = 0; i < kProbesPerHop; ++i) {
    const auto port = static_cast<std::uint16_t>(kBasePort + (ttl - 1) * kProbesPerHop + i);
    socklen_t len = 0;
    const sockaddr_storage ss = ToSockaddr(dest, port, len);
    const auto when = std::chrono::steady_clock::now();
    if (auto failed = sendProbe(fd, ss, len); !failed.empty()) {
      sendFailure = failed;
      continue;
    }
    sent[port] = when;
  }
  return sendFailure;
}

// The answers to the probes in `sent`, read off the error queue until
// every probe is answered or the hop's wait (within the budget) is over.
std::map<std::uint16_t, ProbeAnswer> awaitAnswers(
    int fd, const egress::Address& dest,
    const std::map<std::uint16_t, std::chrono::steady_clock::time_point>& sent,
    const Budget& budget) {
  std::map<std::uint16_t, ProbeAnswer> answers;
  const auto deadline = std::chrono::steady_clock::now() + budget.Left(kHopWait);
  while (answers.size() < sent.size()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLERR, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint16_t port = 0;
    ProbeAnswer a;
    while (readAnswer(fd, dest, port, a)) {
      if (auto it = sent.find(port); it != sent.end() && !answers.contains(port)) {
        a.millis = MillisSince(it->second);
        answers[port] = a;
      }
      a = ProbeAnswer{};
    }
  }
  return answers;
}

// The PTR name of each address, looked up once.
struct PtrNames {
  const Env& env;
  std::map<std::string, std::string> names;  // address -> PTR name, or "" when none

  std::string Of(const egress::Address& a) {
    const std::string key = a.text();
    if (auto it = names.find(key); it != names.end()) return it->second;
    std::string name;
    if (auto ans = env.resolver.Query(checks::ReverseName(a.text()), "PTR");
        ans && ans->rcode == 0) {
      for (const auto& r : ans->OfType("PTR")) {
        if (!r.data.empty()) name = r.data[0];
      }
    }
    names[key] = name;
    return name;
  }
};

}  // namespace

wire::Expected<wire::Map> Traceroute(const Env& env, std::string_view input) {
  auto host = ReadHost(input);
  if (!host) return BadInput(kId, host.error().message);
  const Budget budget(kLongToolBudget);
  auto pin = egress::ResolvePinned(env.resolver, *host, 0, env.egress);
  if (!pin) return FailedAt(kId, "lookup", pin.error(), budget.Started());
  const egress::Address dest = pin->address;
  Fd fd(socket(dest.v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return wire::Fail(std::string(kId) + ": socket: " + std::strerror(errno));
  const int on = 1;
  if (dest.v6) {
    setsockopt(fd.get(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
  } else {
    setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  }

  PtrNames names{env, {}};

  wire::List hops;
  bool reached = false;
  std::string stopped;
  for (int ttl = 1; ttl <= kMaxHops && !reached && stopped.empty(); ++ttl) {
    if (budget.Over()) {
      stopped = "the time budget ran out";
      break;
    }
    if (dest.v6) {
      setsockopt(fd.get(), IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
    } else {
      setsockopt(fd.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    }
    std::map<std::uint16_t, std::chrono::steady_clock::time_point> sent;
    const std::string sendFailure = sendProbes(fd.get(), dest, ttl, sent);
    if (sent.empty()) {
      stopped = "the probes could not be sent: " + sendFailure;
      break;
    }
    const std::map<std::uint16_t, ProbeAnswer> answers = awaitAnswers(fd.get(), dest, sent, budget);
    wire::List times;
    std::vector<std::string> addresses;
    for (int i = 0; i < kProbesPerHop; ++i) {
      const auto port = static_cast<std::uint16_t>(kBasePort + (ttl - 1) * kProbesPerHop + i);
      auto it = answers.find(port);
      if (it == answers.end()) {
        times.push_back(wire::Value());  // null: no answer
        continue;
      }
      times.push_back(Number(it->second.millis));
      const std::string from = it->second.from.text();
      if (std::find(addresses.begin(), addresses.end(), from) == addresses.end())
        addresses.push_back(from);
      reached = reached || (it->second.reached && it->second.from == dest);
      if (!it->second.unreachable.empty()) stopped = from + " reports " + it->second.unreachable;
    }
    wire::Map hop{{"hop", Number(ttl)}, {"times_ms", wire::Value::Of(std::move(times))}};
    if (addresses.empty()) {
      hop["address"] = wire::Value();
    } else {
      hop["address"] = Text(addresses.front());
      if (addresses.size() > 1)
        hop["other_addresses"] = Texts({addresses.begin() + 1, addresses.end()});
      const std::string name = names.Of(*egress::Address::Parse(addresses.front()));
      hop["name"] = name.empty() ? wire::Value() : Text(name);
    }
    hops.push_back(MapValue(std::move(hop)));
  }
  const std::size_t count = hops.size();
  wire::Map reply{{"host", Text(*host)},          {"address", Text(dest.text())},
                  {"reached", Bool(reached)},     {"hop_count", Number(static_cast<double>(count))},
                  {"max_hops", Number(kMaxHops)}, {"hops", wire::Value::Of(std::move(hops))}};
  if (!stopped.empty()) reply["stopped"] = Text(stopped);
  reply["verdict"] =
      Text(reached            ? "reached " + dest.text() + " in " + Plural(count, "hop")
           : !stopped.empty() ? "not reached: " + stopped
                              : "not reached within " + std::to_string(kMaxHops) + " hops");
  return reply;
}

}  // namespace service::tools

#include "service/tools/reference/whois_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/net/egress/pin.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "service/tools/network/sockets.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::size_t kMaxAnswer = 64 * 1024;

wire::Expected<WhoisAnswer> askOne(const Env& env, const HostPort& server, const std::string& query,
                                   const Budget& budget) {
  WhoisAnswer a;
  a.server = server.host + ":" + std::to_string(server.port);
  auto pin = egress::ResolvePinned(env.resolver, server.host, server.port, env.egress);
  if (!pin) return std::unexpected(pin.error());
  a.address = pin->address.text();
  ConnectOutcome c = ConnectTcp(pin->address, server.port, budget.Left(env.connectTimeout));
  if (c.state != ConnectOutcome::State::kOpen) {
    return wire::Fail(wire::ErrorKind::kTransport, a.server + " (" + a.address + "): " + c.detail);
  }
  const std::string line = query + "\r\n";
  if (send(c.fd.get(), line.data(), line.size(), MSG_NOSIGNAL) < 0) {
    return wire::Fail(wire::ErrorKind::kTransport, a.server + ": send: " + std::strerror(errno));
  }
  char buf[4096];
  while (true) {
    const auto left = budget.Left(env.connectTimeout);
    if (left.count() == 0) {
      return wire::Fail(wire::ErrorKind::kDeadline, a.server + ": no complete answer in time");
    }
    pollfd p{c.fd.get(), POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n == 0) return wire::Fail(wire::ErrorKind::kDeadline, a.server + ": the answer stalled");
    if (n < 0 && errno == EINTR) continue;
    const ssize_t got = read(c.fd.get(), buf, sizeof buf);
    if (got < 0 && errno == EAGAIN) continue;
    if (got <= 0) break;
    a.text.append(buf, static_cast<std::size_t>(got));
    if (a.text.size() >= kMaxAnswer) {
      a.text.resize(kMaxAnswer);
      a.truncated = true;
      break;
    }
  }
  if (records::Trim(a.text).empty()) {
    return wire::Fail(wire::ErrorKind::kNoAnswer, a.server + ": an empty answer");
  }
  return a;
}

struct Line {
  std::string key;  // lower case
  std::string value;
};

std::vector<Line> lines(const std::string& text) {
  std::vector<Line> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::string trimmed = records::Trim(line);
    if (trimmed.empty() || trimmed.front() == '%' || trimmed.front() == '#' ||
        trimmed.starts_with(">>>"))
      continue;
    const auto colon = trimmed.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    Line l{text::AsciiLower(records::Trim(trimmed.substr(0, colon))),
           records::Trim(trimmed.substr(colon + 1))};
    if (!l.value.empty()) out.push_back(std::move(l));
  }
  return out;
}

// The server a referral names, or nullopt.
std::optional<HostPort> referral(const std::string& text) {
  for (const Line& l : lines(text)) {
    if (l.key != "refer" && l.key != "whois" && l.key != "registrar whois server" &&
        l.key != "referralserver")
      continue;
    std::string v = l.value;
    const std::string lv = text::AsciiLower(v);
    if (lv.starts_with("rwhois://") || lv.starts_with("http")) continue;  // another protocol
    if (lv.starts_with("whois://")) v = v.substr(8);
    auto hp = ReadHostPort(v, 43);
    if (hp) return *hp;
  }
  return std::nullopt;
}

struct FieldRule {
  std::string_view field;
  std::vector<std::string_view> keys;
  bool list;
};

const std::vector<FieldRule>& rules() {
  static const std::vector<FieldRule> kRules = {
      {"registrar", {"registrar", "registrar name", "sponsoring registrar"}, false},
      {"created",
       {"creation date", "created", "created on", "registered", "registration time",
        "domain registration date", "regdate", "registered on"},
       false},
      {"updated", {"updated date", "last updated", "last-modified", "changed", "updated"}, false},
      {"expires",
       {"registry expiry date", "registrar registration expiration date", "expiration date",
        "expiry date", "expires", "expires on", "paid-till", "expire"},
       false},
      {"status", {"domain status", "status"}, true},
      {"name_servers", {"name server", "nserver", "nameserver", "name servers"}, true},
      {"range", {"netrange", "inetnum", "inet6num"}, false},
      {"cidr", {"cidr", "route", "route6"}, false},
      {"network_name", {"netname", "net name"}, false},
      {"organization",
       {"orgname", "org-name", "organization", "org name", "registrant organization"},
       false},
      {"country", {"country", "registrant country"}, false},
      {"origin_as", {"originas", "origin"}, false},
  };
  return kRules;
}

// The fields that describe a registered name, not an address block.
bool registrationField(std::string_view field) {
  return field == "registrar" || field == "created" || field == "updated" || field == "expires" ||
         field == "status" || field == "name_servers";
}

bool refersOn(const std::vector<Line>& ls) {
  for (const Line& l : ls) {
    if (l.key == "refer") return true;
  }
  return false;
}

}  // namespace

bool SaysNotRegistered(const WhoisAnswer& answer) {
  // A record with a registrar or a creation date is a registration, whatever
  // its notices say.
  for (const Line& l : lines(answer.text)) {
    for (const FieldRule& r : rules()) {
      if (r.field != "registrar" && r.field != "created") continue;
      for (std::string_view k : r.keys) {
        if (l.key == k) return false;
      }
    }
  }
  const std::string t = text::AsciiLower(answer.text);
  for (std::string_view phrase :
       {"no match for", "no match!!", "not found", "no data found", "no entries found",
        "no matching record", "no object found", "status: free", "status: available",
        "is available for registration", "no such domain", "domain not registered"}) {
    if (t.find(phrase) != std::string::npos) return true;
  }
  return records::Trim(t) == "no match" || t.starts_with("no match");
}

bool NotRegistered(const WhoisChain& chain) {
  return !chain.answers.empty() && SaysNotRegistered(chain.answers.back());
}

wire::Expected<WhoisChain> AskWhois(const Env& env, const std::string& query,
                                    const Budget& budget) {
  auto first = ReadHostPort(env.tools.whoisServer, 43);
  if (!first) return std::unexpected(first.error());
  WhoisChain chain;
  HostPort server = *first;
  for (int hop = 0; hop <= kMaxWhoisReferrals; ++hop) {
    auto a = askOne(env, server, query, budget);
    if (!a) {
      if (chain.answers.empty()) return std::unexpected(a.error());
      chain.stop = a.error().message;
      return chain;
    }
    chain.answers.push_back(*a);
    auto next = referral(a->text);
    if (!next || (next->host == server.host && next->port == server.port)) return chain;
    if (hop == kMaxWhoisReferrals) {
      chain.stop = "more than " + std::to_string(kMaxWhoisReferrals) + " referrals; " + next->host +
                   " was not asked";
      return chain;
    }
    server = *next;
  }
  return chain;
}

wire::Map WhoisFields(const WhoisChain& chain) {
  wire::Map out;
  bool unregistered = false;
  for (auto it = chain.answers.rbegin(); it != chain.answers.rend(); ++it) {
    const auto ls = lines(it->text);
    const bool parentZone = refersOn(ls);
    unregistered = unregistered || SaysNotRegistered(*it);
    for (const FieldRule& r : rules()) {
      if (out.contains(std::string(r.field))) continue;
      if ((unregistered || parentZone) && registrationField(r.field)) continue;
      std::vector<std::string> values;
      for (const Line& l : ls) {
        bool match = false;
        for (std::string_view k : r.keys) match = match || l.key == k;
        if (!match) continue;
        std::string v = l.value;
        if (r.field == "name_servers") v = text::AsciiLower(v.substr(0, v.find_first_of(" \t")));
        if (r.field == "status") v = v.substr(0, v.find(" http"));  // EPP status and its link
        if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
        if (!r.list) break;
      }
      if (values.empty()) continue;
      out[std::string(r.field)] = r.list ? Texts(values) : Text(values.front());
    }
  }
  return out;
}

}  // namespace service::tools

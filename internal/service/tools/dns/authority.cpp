#include "service/tools/dns/authority.h"

#include <algorithm>
#include <chrono>

#include "protocol/words.h"
#include "service/net/checks/lookup.h"
#include "service/net/egress/address.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/net_names.h"

namespace service::tools {

ServerReply AskServer(const Env& env, std::string_view host, std::string_view address,
                      std::string_view name, std::string_view type) {
  ServerReply r{.host = std::string(host), .address = std::string(address)};
  if (auto admitted = env.egress.AdmitText(address, 0); !admitted) {
    r.refused = true;
    r.error = "not asked: " + admitted.error().message;
    return r;
  }
  const auto start = std::chrono::steady_clock::now();
  auto ans = env.resolver.QueryAt(address, env.authoritativePort, name, type, {.recursion = false});
  r.millis = MillisSince(start);
  if (ans) {
    r.answer = std::move(*ans);
  } else {
    r.error = ans.error().message;
  }
  return r;
}

bool Authoritative(const ServerReply& r) {
  return r.answer && r.answer->Ok() && r.answer->authoritative;
}

wire::Expected<std::vector<NameServer>> ZoneServers(const Env& env, std::string_view zone) {
  auto ans = env.resolver.Query(zone, "NS");
  if (!ans) return std::unexpected(ans.error());
  if (!ans->Ok()) {
    return wire::Fail(wire::ErrorKind::kStatus,
                      "DNS query " + std::string(zone) + " NS: " + ans->rcodeText);
  }
  std::vector<NameServer> out;
  const std::string_view owner = zone == "." ? "" : zone;  // records name the root ""
  for (const dns::Record& r : ans->OfType("NS")) {
    if (r.name != owner || r.data.empty()) continue;
    NameServer ns{r.data[0], {}};
    if (auto addrs = checks::HostAddresses(env, ns.name)) ns.addresses = *addrs;
    out.push_back(std::move(ns));
  }
  return out;
}

wire::Expected<ZoneOf> FindZoneOf(const Env& env, std::string_view name) {
  auto ans = checks::LookUp(env, name, "SOA");
  if (!ans) return std::unexpected(ans.error());
  ZoneOf z{.apex = "", .rcode = ans->rcodeText, .alias = AliasIn(*ans, name)};
  for (const auto* section : {&ans->answer, &ans->authority}) {
    for (const dns::Record& r : *section) {
      if (r.type == "SOA" && z.apex.empty()) z.apex = r.name;
    }
  }
  if (z.apex.empty()) {
    return wire::Fail(wire::ErrorKind::kStatus, "DNS query " + std::string(name) + " SOA: " +
                                                    ans->rcodeText + " without the zone's SOA");
  }
  return z;
}

wire::Expected<ZoneQuestion> ReadZoneQuestion(std::string_view id, const Env& env,
                                              std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  auto domain = ReadNameInput(input);
  if (!domain) return BadInput(id, domain.error().message);
  auto where = FindZoneOf(env, *domain);
  if (!where) {
    ZoneQuestion failed{.name = *domain, .zone = "", .reply = {}, .done = true};
    failed.reply = NotLookedUp("The zone of " + *domain, where.error(), start);
    failed.reply["name"] = Text(*domain);
    return failed;
  }
  ZoneQuestion q{.name = *domain, .zone = where->apex, .reply = {}};
  q.reply = {{"name", Text(q.name)}, {"zone", Text(q.zone)}};
  if (where->rcode == "NXDOMAIN") {
    q.done = true;
    q.reply["status"] = Text(protocol::check_status::kFail);
    q.reply["verdict"] = Text(q.name + " does not exist (NXDOMAIN in the zone " + q.zone + ").");
  } else if (!where->alias.empty()) {
    // The SOA that came is the target zone's: checking it would report on
    // another zone.
    q.done = true;
    q.reply["cname"] = Text(where->alias);
    q.reply["status"] = Text(protocol::check_status::kFail);
    q.reply["verdict"] = Text(q.name + " has no zone of its own: it is an alias (CNAME) for " +
                              where->alias + ", not the apex of a zone; the SOA that came with " +
                              "the answer is that of " + q.zone + ".");
  } else if (q.zone != q.name) {
    q.reply["note"] = Text(q.name + " is not a zone of its own; its zone is checked");
  }
  return q;
}

wire::Map ServerReplyJson(const ServerReply& r) {
  wire::Map m{{"server", Text(r.host)}, {"address", Text(r.address)}};
  if (r.answer) {
    m["time_ms"] = Number(r.millis);
    m["rcode"] = Text(r.answer->rcodeText);
    m["authoritative"] = Bool(r.answer->authoritative);
  } else {
    m["error"] = Text(r.error);
  }
  return m;
}

std::optional<egress::Address> ParseUnmapped(std::string_view address) {
  auto a = egress::Address::Parse(address);
  static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (a && a->v6 && std::equal(kMapped, kMapped + 12, a->bytes.begin())) {
    egress::Address v4;
    std::copy(a->bytes.begin() + 12, a->bytes.end(), v4.bytes.begin());
    return v4;
  }
  return a;
}

std::string NetworkOf(std::string_view address) {
  auto a = ParseUnmapped(address);
  if (!a) return "";
  const std::size_t keep = a->v6 ? 6 : 3;  // a /48 or a /24
  for (std::size_t i = keep; i < a->bytes.size(); ++i) a->bytes[i] = 0;
  return a->text() + (a->v6 ? "/48" : "/24");
}

}  // namespace service::tools

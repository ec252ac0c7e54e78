#include <algorithm>
#include <set>

#include "protocol/words.h"
#include "service/net/dns/record_json.h"
#include "service/net/reply.h"
#include "service/tools/dns/authority.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"
#include "service/tools/origin_as.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "ns-check";
namespace status = protocol::check_status;

// The name of the zone above `zone` to ask the resolver about ("." for a
// top-level domain).
std::string parentName(const std::string& zone) {
  const auto dot = zone.find('.');
  return dot == std::string::npos ? "." : zone.substr(dot + 1);
}

// What the parent zone's servers publish for the zone: the delegation.
struct Delegation {
  std::string parent;
  std::vector<std::string> ns;
  std::vector<dns::Record> glue;
  std::vector<ServerReply> asked;
  std::string error;
};

Delegation askParent(const Env& env, const std::string& zone) {
  Delegation d;
  const std::string up = parentName(zone);
  if (up == ".") {
    d.parent = ".";
  } else {
    auto where = FindZoneOf(env, up);
    if (!where) {
      d.error = "the parent zone could not be found: " + where.error().message;
      return d;
    }
    d.parent = where->apex;
  }
  auto servers = ZoneServers(env, d.parent);
  if (!servers) {
    d.error = "the parent's name servers could not be found: " + servers.error().message;
    return d;
  }
  for (const NameServer& s : *servers) {
    for (const std::string& a : s.addresses) {
      ServerReply r = AskServer(env, s.name, a, zone, "NS");
      if (r.answer && r.answer->NxDomain()) {
        d.error = "the parent zone " + d.parent + " does not delegate " + zone + " (NXDOMAIN)";
        d.asked.push_back(std::move(r));
        return d;
      }
      const bool answered = r.answer && r.answer->Ok();
      if (answered) {
        // A referral holds the set in its authority section; a parent that
        // also serves the child answers it outright.
        for (const auto* section : {&r.answer->answer, &r.answer->authority}) {
          for (const dns::Record& rr : *section) {
            if (rr.type == "NS" && rr.name == zone && !rr.data.empty()) d.ns.push_back(rr.data[0]);
          }
        }
        for (const dns::Record& rr : r.answer->additional) {
          if (rr.type == "A" || rr.type == "AAAA") d.glue.push_back(rr);
        }
      }
      d.asked.push_back(std::move(r));
      if (answered) {
        std::sort(d.ns.begin(), d.ns.end());
        d.ns.erase(std::unique(d.ns.begin(), d.ns.end()), d.ns.end());
        if (d.ns.empty())
          d.error = "the parent zone " + d.parent + " answers with no NS set for " + zone;
        return d;
      }
      if (d.asked.size() >= 3) break;
    }
    if (d.asked.size() >= 3) break;
  }
  d.error = d.asked.empty() ? "the parent zone " + d.parent + " has no name server with an address"
                            : "no server of the parent zone " + d.parent + " answered";
  return d;
}

std::vector<std::string> minus(const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// The parent's delegation beside the zone's own NS set, into `reply`.
void compareDelegation(const Delegation& parent, const std::vector<std::string>& childSet,
                       wire::Map& reply, std::vector<std::string>& problems) {
  wire::Map parentJson{{"zone", Text(parent.parent)}, {"ns", Texts(parent.ns)}};
  wire::List asked;
  for (const ServerReply& r : parent.asked) asked.push_back(MapValue(ServerReplyJson(r)));
  parentJson["asked"] = wire::Value::Of(std::move(asked));
  parentJson["glue"] = dns::RecordsJson(parent.glue);
  if (!parent.error.empty()) {
    parentJson["error"] = Text(parent.error);
    problems.push_back("the delegation at the parent could not be read: " + parent.error);
  }
  reply["parent"] = MapValue(std::move(parentJson));
  reply["child_ns"] = Texts(childSet);
  if (!parent.error.empty()) return;
  const auto onlyParent = minus(parent.ns, childSet), onlyChild = minus(childSet, parent.ns);
  reply["only_at_parent"] = Texts(onlyParent);
  reply["only_in_zone"] = Texts(onlyChild);
  if (!onlyParent.empty() || !onlyChild.empty()) {
    problems.push_back("the parent and the zone list different name servers (" +
                       (onlyParent.empty() ? "" : "only at the parent: " + onlyParent[0]) +
                       (!onlyParent.empty() && !onlyChild.empty() ? "; " : "") +
                       (onlyChild.empty() ? "" : "only in the zone: " + onlyChild[0]) + ")");
  }
}

// Every server either side names, with the addresses the glue or the
// resolver gives.
std::vector<NameServer> allServers(const std::vector<NameServer>& child, const Delegation& parent) {
  std::vector<NameServer> servers = child;
  for (const std::string& host : parent.ns) {
    if (std::any_of(servers.begin(), servers.end(),
                    [&](const NameServer& s) { return s.name == host; }))
      continue;
    NameServer s{host, {}};
    for (const dns::Record& g : parent.glue) {
      if (g.name == host && !g.data.empty()) s.addresses.push_back(g.data[0]);
    }
    servers.push_back(std::move(s));
  }
  return servers;
}

// What the servers' answers add up to.
struct Survey {
  std::set<std::string> serials, networks, ases;
  std::vector<std::string> lame;
  std::size_t answering = 0, answeringAddresses = 0, withAs = 0;
};

// One address of a server asked for the zone's SOA and, when it answers
// with authority, its NS set; false when it does not.
bool askAddress(const Env& env, const NameServer& s, const std::string& a, const std::string& zone,
                wire::Map& m, Survey& sv) {
  const ServerReply soa = AskServer(env, s.name, a, zone, "SOA");
  m = ServerReplyJson(soa);
  m.erase("server");
  const std::vector<dns::Record> records =
      soa.answer ? soa.answer->OfType("SOA") : std::vector<dns::Record>{};
  if (!Authoritative(soa) || records.empty()) {
    sv.lame.push_back(s.name + " (" + a + ")");
    if (soa.answer) m["lame"] = Bool(true);
    return false;
  }
  const auto& d = records[0].data;
  if (d.size() == 7) {
    m["serial"] = Number(std::strtod(d[2].c_str(), nullptr));
    sv.serials.insert(d[2]);
  }
  const ServerReply ns = AskServer(env, s.name, a, zone, "NS");
  std::vector<std::string> own;
  if (ns.answer) {
    for (const dns::Record& r : ns.answer->OfType("NS")) own.push_back(r.Text());
  }
  std::sort(own.begin(), own.end());
  m["ns"] = Texts(own);
  sv.networks.insert(NetworkOf(a));
  ++sv.answeringAddresses;
  // The AS that announces it, where the AS zone knows.
  if (const auto parsed = ParseUnmapped(a)) {
    if (auto origin = LookUpOrigin(env, *parsed); origin && !origin->asns.empty()) {
      m["origin_as"] = Texts(origin->asns);
      sv.ases.insert(origin->asns.front());
      ++sv.withAs;
    }
  }
  return true;
}

wire::List askServers(const Env& env, const std::vector<NameServer>& servers,
                      const std::string& zone, Survey& sv) {
  wire::List serverJson;
  for (const NameServer& s : servers) {
    wire::List addrs;
    bool anyAuthoritative = false;
    for (const std::string& a : s.addresses) {
      wire::Map m;
      anyAuthoritative = askAddress(env, s, a, zone, m, sv) || anyAuthoritative;
      addrs.push_back(MapValue(std::move(m)));
    }
    sv.answering += anyAuthoritative;
    wire::Map entry{{"host", Text(s.name)}, {"addresses", wire::Value::Of(std::move(addrs))}};
    if (s.addresses.empty()) {
      entry["error"] = Text("the host has no address");
      sv.lame.push_back(s.name + " (no address)");
    }
    serverJson.push_back(MapValue(std::move(entry)));
  }
  return serverJson;
}

// The problems the survey shows, and the verdict, into `reply`.
void judge(const Survey& sv, std::size_t serverCount, const std::string& zone,
           std::vector<std::string>& problems, wire::Map& reply) {
  if (!sv.lame.empty())
    problems.push_back("lame: " + sv.lame[0] + " does not answer for the zone with authority");
  if (sv.serials.size() > 1)
    problems.push_back("the servers hand out " + Plural(sv.serials.size(), "different serial"));
  if (serverCount == 1)
    problems.push_back("there is only one name server (RFC 2182 asks for two or more)");
  if (sv.answering > 1 && sv.networks.size() == 1) {
    problems.push_back("every answering name server is in one network, " + *sv.networks.begin() +
                       ": a single point of failure");
  }
  if (sv.answering > 1 && sv.withAs == sv.answeringAddresses && sv.ases.size() == 1) {
    problems.push_back("every answering name server is announced by one AS, AS" + *sv.ases.begin() +
                       ": a single point of failure");
  }
  reply["problems"] = Texts(problems);
  if (serverCount == 0 || sv.answering == 0) {
    reply["status"] = Text(status::kFail);
    reply["verdict"] =
        Text(serverCount == 0 ? "The zone " + zone + " has no NS records."
                              : "No name server of " + zone + " answers for it with authority.");
  } else if (!problems.empty()) {
    reply["status"] = Text(status::kWarn);
    reply["verdict"] =
        Text(std::to_string(sv.answering) + " of " + Plural(serverCount, "name server") +
             " answer for " + zone + ", but " + problems[0] + ".");
  } else {
    reply["status"] = Text(status::kPass);
    reply["verdict"] =
        Text(Plural(serverCount, "name server") + " in " + Plural(sv.networks.size(), "network") +
             " answer for " + zone + " with one serial, as the parent delegates.");
  }
}

}  // namespace

wire::Expected<wire::Map> NsCheck(const Env& env, std::string_view input) {
  auto q = ReadZoneQuestion(kId, env, input);
  if (!q) return std::unexpected(q.error());
  if (q->done) return std::move(q->reply);
  const std::string& zone = q->zone;
  wire::Map reply = std::move(q->reply);
  std::vector<std::string> problems;

  auto child = ZoneServers(env, zone);
  if (!child) return std::unexpected(Prefixed(kId, child.error()));
  std::vector<std::string> childSet;
  for (const NameServer& s : *child) childSet.push_back(s.name);
  std::sort(childSet.begin(), childSet.end());

  const Delegation parent = askParent(env, zone);
  compareDelegation(parent, childSet, reply, problems);
  const std::vector<NameServer> servers = allServers(*child, parent);
  Survey sv;
  reply["servers"] = wire::Value::Of(askServers(env, servers, zone, sv));
  reply["serials"] = Texts({sv.serials.begin(), sv.serials.end()});
  reply["networks"] = Texts({sv.networks.begin(), sv.networks.end()});
  reply["origin_as"] = Texts({sv.ases.begin(), sv.ases.end()});
  reply["lame"] = Texts(sv.lame);
  judge(sv, servers.size(), zone, problems, reply);
  return reply;
}

}  // namespace service::tools

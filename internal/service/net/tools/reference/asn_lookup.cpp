#include "service/net/checks/lookup.h"
#include "service/net/records/tags.h"
#include "service/net/tools/reference/first_address.h"
#include "service/net/tools/reference/reference_tools.h"
#include "service/net/tools/reply.h"
#include "service/net/tools/targets.h"

namespace service::net::tools {
namespace {

constexpr std::string_view kId = "asn-lookup";

// The TXT strings at `name`, or the reason there are none.
struct Txt {
  std::vector<std::string> values;
  std::string rcode;
  std::string error;
};

Txt txt(const Env& env, const std::string& name) {
  Txt t;
  auto ans = env.resolver.Query(name, "TXT");
  if (!ans) {
    t.error = ans.error().message;
    return t;
  }
  t.rcode = ans->rcodeText;
  for (const auto& r : ans->OfType("TXT")) {
    std::string joined;
    for (const std::string& part : r.data) joined += part;
    t.values.push_back(joined);
  }
  return t;
}

// "13335 | US | arin | 2010-07-14 | CLOUDFLARENET - Cloudflare, Inc., US"
wire::Map asName(const Env& env, const std::string& zone, const std::string& asn) {
  wire::Map m{{"asn", Text("AS" + asn)}};
  const Txt t = txt(env, "AS" + asn + "." + zone);
  if (!t.error.empty()) m["error"] = Text(t.error);
  if (t.values.empty()) return m;
  const auto parts = records::Split(t.values.front(), '|');
  if (parts.size() >= 5) {
    m["country"] = Text(parts[1]);
    m["registry"] = Text(parts[2]);
    m["allocated"] = Text(parts[3]);
    m["name"] = Text(parts[4]);
  } else {
    m["record"] = Text(t.values.front());
  }
  return m;
}

std::string originName(const egress::Address& a, const std::string& zone) {
  std::string r = checks::ReverseName(a.text());
  r.resize(r.size() - (a.v6 ? 8 : 12));  // without "ip6.arpa" / "in-addr.arpa"
  return r + (a.v6 ? "origin6." : "origin.") + zone;
}

}  // namespace

wire::Expected<wire::Map> AsnLookup(const Env& env, std::string_view input) {
  auto target = ReadLookupTarget(input);
  if (!target) return BadInput(kId, target.error().message);
  const std::string& zone = env.tools.asnZone;
  wire::Map reply{{"query", Text(target->text)}, {"zone", Text(zone)}};
  if (target->kind == LookupTarget::Kind::kAsn) {
    wire::Map as = asName(env, zone, target->text);
    if (as.contains("error"))
      return wire::Fail(wire::ErrorKind::kNoAnswer,
                        std::string(kId) + ": " + as.at("error").asText());
    reply["verdict"] =
        Text(as.contains("name") ? "AS" + target->text + " is " + as.at("name").asText()
                                 : "the zone knows no AS" + target->text);
    reply["as"] = MapValue(std::move(as));
    return reply;
  }
  egress::Address address = target->address;
  if (target->kind == LookupTarget::Kind::kDomain) {
    auto found = FirstAddress(env, target->text);
    if (!found) return std::unexpected(Prefixed(kId, found.error()));
    address = *found;
    reply["address"] = Text(address.text());
  }
  const std::string name = originName(address, zone);
  const Txt origin = txt(env, name);
  if (!origin.error.empty())
    return wire::Fail(wire::ErrorKind::kNoAnswer, std::string(kId) + ": " + origin.error);
  reply["origin_query"] = Text(name);
  if (origin.values.empty()) {
    reply["announced"] = Bool(false);
    reply["verdict"] =
        Text(address.text() + " is not announced by any AS the zone knows (" + origin.rcode + ")");
    return reply;
  }
  // "13335 | 1.1.1.0/24 | AU | apnic | 2011-08-11"; a prefix may have several origins.
  const auto parts = records::Split(origin.values.front(), '|');
  std::vector<std::string> asns =
      parts.empty() ? std::vector<std::string>{} : records::Split(parts[0], ' ');
  wire::List ases;
  for (const std::string& asn : asns) ases.push_back(MapValue(asName(env, zone, asn)));
  reply["announced"] = Bool(true);
  reply["origin_as"] = Texts(asns);
  if (parts.size() >= 5) {
    reply["prefix"] = Text(parts[1]);
    reply["country"] = Text(parts[2]);
    reply["registry"] = Text(parts[3]);
    reply["allocated"] = Text(parts[4]);
  }
  std::string verdict =
      address.text() + " is announced by AS" + (asns.empty() ? "?" : asns.front());
  if (!ases.empty() && ases.front().asMap().contains("name"))
    verdict += " (" + ases.front().asMap().at("name").asText() + ")";
  if (parts.size() >= 2) verdict += " in " + parts[1];
  reply["verdict"] = Text(verdict);
  reply["as"] = wire::Value::Of(std::move(ases));
  return reply;
}

}  // namespace service::net::tools

#include "service/net/checks/lookup.h"

#include <algorithm>
#include <optional>

#include "service/net/egress/address.h"
#include "service/net/reply.h"
#include "text/hex.h"

namespace service::net::checks {

wire::Expected<dns::Answer> Conclusive(wire::Expected<dns::Answer> answer, std::string_view name,
                                       std::string_view type) {
  if (!answer || answer->Ok() || answer->NxDomain()) return answer;
  return wire::Fail(wire::ErrorKind::kStatus, "DNS query " + std::string(name) + " " +
                                                  std::string(type) + ": " + answer->rcodeText);
}

wire::Expected<dns::Answer> LookUp(const Env& env, std::string_view name, std::string_view type,
                                   dns::QueryFlags flags) {
  return Conclusive(env.resolver.Query(name, type, flags), name, type);
}

wire::Expected<HostLookup> LookupHost(const Env& env, std::string_view host) {
  HostLookup out;
  std::optional<wire::Error> lastError;
  int answered = 0;
  for (const char* type : {"A", "AAAA"}) {
    auto ans = LookUp(env, host, type);
    if (!ans) {
      lastError = ans.error();
      continue;
    }
    ++answered;
    for (const auto& r : ans->OfType(type)) out.addresses.push_back(r.Text());
    for (const auto& r : ans->OfType("CNAME")) {
      if (r.name == host && !r.data.empty()) out.alias = r.data[0];
    }
  }
  if (answered == 0) return std::unexpected(*lastError);
  return out;
}

wire::Expected<std::vector<std::string>> HostAddresses(const Env& env, std::string_view host) {
  auto found = LookupHost(env, host);
  if (!found) return std::unexpected(found.error());
  return std::move(found->addresses);
}

wire::Expected<MxSet> MxHosts(const Env& env, std::string_view domain) {
  auto ans = LookUp(env, domain, "MX");
  if (!ans) return std::unexpected(ans.error());
  MxSet set;
  set.rcode = ans->rcodeText;
  for (const auto& r : ans->OfType("MX")) {
    if (r.data.size() != 2) continue;
    MxHost h;
    h.preference = std::atoi(r.data[0].c_str());
    h.host = r.data[1];
    set.hosts.push_back(std::move(h));
  }
  if (set.hosts.size() == 1 && set.hosts[0].host.empty()) {
    set.nullMx = true;
    set.hosts.clear();
    return set;
  }
  std::stable_sort(set.hosts.begin(), set.hosts.end(),
                   [](const MxHost& a, const MxHost& b) { return a.preference < b.preference; });
  for (MxHost& h : set.hosts) {
    if (auto found = LookupHost(env, h.host)) {
      h.addresses = std::move(found->addresses);
      h.alias = std::move(found->alias);
    } else {
      h.error = found.error().message;
    }
  }
  return set;
}

bool ContainsAddress(const std::vector<std::string>& addresses, std::string_view address) {
  const auto wanted = egress::Address::Parse(address);
  return wanted && std::any_of(addresses.begin(), addresses.end(), [&](const std::string& a) {
           return egress::Address::Parse(a) == wanted;
         });
}

std::string ReverseName(std::string_view address) {
  const auto a = egress::Address::Parse(address);
  if (!a) return "";
  std::string out;
  if (!a->v6) {
    for (int i = 3; i >= 0; --i) out += std::to_string(a->bytes[static_cast<std::size_t>(i)]) + ".";
    return out + "in-addr.arpa";
  }
  for (int i = 15; i >= 0; --i) {
    const auto b = a->bytes[static_cast<std::size_t>(i)];
    out += text::HexDigit(b);
    out += '.';
    out += text::HexDigit(b >> 4);
    out += '.';
  }
  return out + "ip6.arpa";
}

wire::Value MxJson(const MxSet& mx) {
  wire::List l;
  for (const MxHost& h : mx.hosts) {
    wire::Map m{{"preference", Number(h.preference)},
                {"host", Text(h.host)},
                {"addresses", Texts(h.addresses)}};
    if (!h.alias.empty()) m["alias"] = Text(h.alias);
    if (!h.error.empty()) m["error"] = Text(h.error);
    l.push_back(MapValue(std::move(m)));
  }
  return wire::Value::Of(std::move(l));
}

}  // namespace service::net::checks

#include <chrono>

#include "service/net/checks/lookup.h"
#include "service/net/egress/address.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "reverse-dns";

}  // namespace

wire::Expected<wire::Map> ReverseDns(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  const std::string text = records::Trim(input);
  const auto address = egress::Address::Parse(text);
  if (!address) {
    return BadInput(
        kId,
        "expected an IPv4 or IPv6 address such as 192.0.2.1 or 2001:db8::1, got \"" + text + "\"");
  }
  const std::string canonical = address->text();
  const std::string reverse = checks::ReverseName(canonical);
  auto ans = checks::LookUp(env, reverse, "PTR");
  if (!ans) {
    wire::Map failed = NotLookedUp("The PTR record of " + canonical, ans.error(), start);
    failed["address"] = Text(canonical);
    return failed;
  }
  wire::List names;
  std::size_t confirmed = 0, ptrs = 0;
  std::string firstConfirmed, firstUnconfirmed;
  for (const dns::Record& r : ans->OfType("PTR")) {
    ++ptrs;
    const std::string name = r.Text();
    wire::Map m{{"name", Text(name)}, {"ttl", Number(r.ttl)}};
    bool back = false;
    if (auto addrs = checks::HostAddresses(env, name)) {
      back = checks::ContainsAddress(*addrs, canonical);
      m["addresses"] = Texts(*addrs);
    } else {
      m["error"] = Text(addrs.error().message);
    }
    m["forward_confirmed"] = Bool(back);
    confirmed += back;
    if (!back && firstUnconfirmed.empty()) firstUnconfirmed = name;
    if (back && firstConfirmed.empty()) firstConfirmed = name;
    names.push_back(MapValue(std::move(m)));
  }
  wire::Map reply{{"address", Text(canonical)},
                  {"reverse_name", Text(reverse)},
                  {"rcode", Text(ans->rcodeText)},
                  {"ptr", wire::Value::Of(std::move(names))},
                  {"forward_confirmed", Bool(confirmed > 0)}};
  // RFC 8601 section 3 (iprev): the address passes when any of its PTR
  // names resolves back to it.
  if (ptrs == 0) {
    reply["verdict"] = Text(canonical + " has no PTR record (" + ans->rcodeText + " for " +
                            reverse + "): mail from it is often refused.");
  } else if (confirmed > 0) {
    reply["verdict"] = Text(canonical + " is " + firstConfirmed +
                            (ptrs > 1 ? " (and " + Plural(ptrs - 1, "other name") + ")" : "") +
                            ", which resolves back to it: forward-confirmed.");
  } else {
    reply["verdict"] = Text(canonical + " points to " + firstUnconfirmed +
                            ", which does not resolve back to it: not forward-confirmed.");
  }
  return reply;
}

}  // namespace service::tools

#include "protocol/words.h"
#include "service/net/egress/address.h"
#include "service/net/reply.h"
#include "service/tools/dns/authority.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "zone-transfer";
namespace status = protocol::check_status;

// Records shown as proof of an open transfer, and records read at most: a
// zone larger than that counts as open all the same.
constexpr std::size_t kProof = 50;
constexpr std::size_t kMaxRecords = 100'000;

}  // namespace

wire::Expected<wire::Map> ZoneTransfer(const Env& env, std::string_view input) {
  auto domain = ReadNameInput(input);
  if (!domain) return BadInput(kId, domain.error().message);
  auto servers = ZoneServers(env, *domain);
  if (!servers) return std::unexpected(Prefixed(kId, servers.error()));
  wire::List rows;
  std::vector<std::string> open;
  std::size_t asked = 0, refusedByFilter = 0;
  for (const NameServer& s : *servers) {
    for (const std::string& a : s.addresses) {
      wire::Map m{{"server", Text(s.name)}, {"address", Text(a)}};
      if (auto admitted = env.egress.AdmitText(a, 0); !admitted) {
        ++refusedByFilter;
        m["error"] = Text("not asked: " + admitted.error().message);
        rows.push_back(MapValue(std::move(m)));
        continue;
      }
      ++asked;
      const auto start = std::chrono::steady_clock::now();
      auto t = env.resolver.TransferAt(a, env.authoritativePort, *domain, kProof, kMaxRecords);
      m["time_ms"] = Number(MillisSince(start));
      if (!t) {
        m["error"] = Text(t.error().message);
      } else {
        m["allowed"] = Bool(t->allowed);
        m["rcode"] = Text(t->rcode);
        if (t->allowed) {
          open.push_back(s.name + " (" + a + ")");
          m["record_count"] = Number(static_cast<double>(t->count));
          m["complete"] = Bool(t->complete);
          std::vector<std::string> proof;
          for (const dns::Record& r : t->records) proof.push_back(r.presentation);
          m["first_records"] = Texts(proof);
        }
      }
      rows.push_back(MapValue(std::move(m)));
    }
  }
  wire::Map reply{{"domain", Text(*domain)},
                  {"servers", wire::Value::Of(std::move(rows))},
                  {"open", Texts(open)}};
  if (servers->empty()) {
    reply["status"] = Text(status::kFail);
    reply["verdict"] = Text(*domain + " has no NS records: there is no server to ask.");
  } else if (!open.empty()) {
    reply["status"] = Text(status::kFail);
    reply["verdict"] =
        Text(Plural(open.size(), "server address") + " of " + *domain +
             " hand the whole zone to anyone who asks (AXFR), the first " + open[0] + ".");
  } else if (asked == 0) {
    reply["status"] = Text(status::kWarn);
    reply["verdict"] = Text("No server of " + *domain + " could be asked" +
                            (refusedByFilter ? ": their addresses are internal." : "."));
  } else {
    reply["status"] = Text(status::kPass);
    reply["verdict"] = Text("None of the " + Plural(asked, "server address") + " asked hands out " +
                            *domain + " by zone transfer (AXFR).");
  }
  return reply;
}

}  // namespace service::tools

#include "service/net/egress/address.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/net_names.h"
#include "service/tools/reference/reference_tools.h"

namespace service::tools {
namespace {

// Return codes in 127.255.255.0/24 are the list refusing the query (for
// example one sent through a large public resolver), not a listing.
bool refusalCode(const std::string& a) { return a.starts_with("127.255.255."); }

}  // namespace

wire::Expected<wire::Map> Dnsbl(const Env& env, std::string_view input) {
  const std::string ipText = records::Trim(input);
  const auto ip = egress::Address::Parse(ipText);
  if (!ip || ip->v6 || ipText.find(':') != std::string::npos) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "dnsbl: \"" + ipText + "\" is not an IPv4 address");
  }
  if (env.blockLists.empty()) return wire::Fail("dnsbl: no block lists are configured");
  const auto& b = ip->bytes;
  const std::string reversed = std::to_string(b[3]) + "." + std::to_string(b[2]) + "." +
                               std::to_string(b[1]) + "." + std::to_string(b[0]);
  wire::List results;
  int listed = 0, failed = 0;
  for (const std::string& list : env.blockLists) {
    const std::string name = reversed + "." + list;
    wire::Map m{{"list", Text(list)}, {"query", Text(name)}};
    auto ans = env.resolver.Query(name, "A");
    if (!ans) {
      m["status"] = Text("error");
      m["error"] = Text(ans.error().message);
      ++failed;
    } else if (ans->NxDomain() || (ans->Ok() && ans->OfType("A").empty())) {
      m["status"] = Text("clean");
    } else if (!ans->Ok()) {
      m["status"] = Text("error");
      m["error"] = Text("the list answered " + ans->rcodeText);
      ++failed;
    } else {
      std::vector<std::string> codes;
      bool refused = false;
      for (const auto& r : ans->OfType("A")) {
        codes.push_back(r.Text());
        refused = refused || refusalCode(r.Text());
      }
      m["codes"] = Texts(codes);
      if (refused) {
        m["status"] = Text("error");
        m["error"] = Text("the list refused the query (return code " + codes[0] + ")");
        ++failed;
      } else {
        m["status"] = Text("listed");
        ++listed;
        if (auto txt = env.resolver.Query(name, "TXT"); txt && txt->Ok()) {
          std::vector<std::string> reasons;
          for (const auto& r : txt->OfType("TXT")) reasons.push_back(r.Text());
          m["reasons"] = Texts(reasons);
        }
      }
    }
    results.push_back(MapValue(std::move(m)));
  }
  return wire::Map{{"ip", Text(ip->text())},
                   {"listed", Bool(listed > 0)},
                   {"listed_count", Number(listed)},
                   {"checked", Number(static_cast<double>(env.blockLists.size()))},
                   {"errors", Number(failed)},
                   {"results", wire::Value::Of(std::move(results))}};
}

}  // namespace service::tools

#include "service/tools/reference/first_address.h"

#include "service/tools/net_names.h"

namespace service::tools {

wire::Expected<egress::Address> FirstAddress(const Env& env, const std::string& name) {
  if (const auto literal = egress::Address::Parse(name)) return *literal;
  for (const char* type : {"A", "AAAA"}) {
    auto ans = env.resolver.Query(name, type);
    if (!ans) return std::unexpected(ans.error());
    for (const auto& r : ans->OfType(type)) {
      if (r.data.empty()) continue;
      if (const auto a = egress::Address::Parse(r.data[0])) return *a;
    }
  }
  return wire::Fail(wire::ErrorKind::kNoAnswer, name + " has no address");
}

}  // namespace service::tools

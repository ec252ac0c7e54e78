#include "service/net/checks/check_fns.h"
#include "service/net/tools/check_reply.h"
#include "service/net/tools/dns/common.h"
#include "service/net/tools/dns/dns_tools.h"

namespace service::net::tools {

// The "caa" check walks the tree as RFC 8659 3 asks; the tool shows its
// whole finding.
wire::Expected<wire::Map> CaaLookup(const Env& env, std::string_view input) {
  auto domain = ReadNameInput(input);
  if (!domain) return BadInput("caa-lookup", domain.error().message);
  return CheckReply(*domain, checks::CheckCaa(env, *domain, {}));
}

}  // namespace service::net::tools

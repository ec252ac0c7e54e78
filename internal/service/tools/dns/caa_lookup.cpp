#include "service/net/checks/check_fns.h"
#include "service/tools/check_reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {

// The "caa" check walks the tree as RFC 8659 3 asks; the tool shows its
// whole finding.
wire::Expected<wire::Map> CaaLookup(const Env& env, std::string_view input) {
  auto domain = ReadNameInput(input);
  if (!domain) return BadInput("caa-lookup", domain.error().message);
  return CheckReply(*domain, checks::CheckCaa(env, *domain, {}));
}

}  // namespace service::tools

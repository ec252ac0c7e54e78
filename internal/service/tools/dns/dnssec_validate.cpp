#include "service/net/checks/check_fns.h"
#include "service/net/reply.h"
#include "service/tools/check_reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {

// The "dnssec" check walks the chain of trust from the trust anchor down to
// the name's zone and judges each RRset it reads; the tool shows every step:
// the DS and DNSKEY sets with their key tags, each RRSIG's algorithm,
// inception and expiration, and the failing step in words.
wire::Expected<wire::Map> DnssecValidate(const Env& env, std::string_view input) {
  auto domain = ReadNameInput(input);
  if (!domain) return BadInput("dnssec-validate", domain.error().message);
  wire::Map reply = CheckReply(*domain, checks::CheckDnssec(env, *domain, {}));
  reply["trust_anchor"] =
      Text(env.trustAnchors.empty() ? env.tools.trustAnchorFile : "configured records");
  return reply;
}

}  // namespace service::tools

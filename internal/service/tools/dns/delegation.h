#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/resolver.h"
#include "service/net/env.h"
#include "service/tools/dns/authority.h"
#include "service/tools/dns/root_hints.h"
#include "service/tools/net_names.h"

namespace service::tools {

// One question on the way down from the root: the zone whose server was
// asked, the server, and what it said.
struct TraceStep {
  std::string zone;  // "" for the root
  std::string name;  // the name asked about (a CNAME target after an alias)
  ServerReply reply;
  std::string delegatedTo{};  // a referral: the zone it points to
  std::vector<dns::Record> ns{};
  std::vector<dns::Record> glue{};
  std::vector<std::string> glueless{};  // NS hosts whose addresses the resolver had to find
};

struct Trace {
  std::vector<TraceStep> steps;
  std::vector<dns::Record> answer;  // the final answer's records (CNAMEs included)
  std::string rcode;                // of the final answer
  bool complete = false;            // an authoritative server gave the final answer
  std::string problem;              // why the walk stopped short, when it did
};

// The most referrals one trace follows, CNAME restarts included.
inline constexpr std::size_t kMaxTraceSteps = 30;

// Resolves `name` and `type` iteratively: from the root servers `roots`,
// each referral's servers are asked in turn (glue first, then the
// resolver for hosts without glue), each address through the egress
// filter, until a server answers for the name; a CNAME is followed from the
// root again. Never fails: a walk that cannot go on says why in `problem`.
// Any thread.
Trace TraceFromRoot(const Env& env, const std::vector<NameServer>& roots, std::string_view name,
                    std::string_view type);

}  // namespace service::tools

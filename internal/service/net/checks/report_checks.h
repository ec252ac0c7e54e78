#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "service/net/env.h"
#include "service/reports/profiles.h"

namespace service::net::checks {

// The network checks of "historic", "modern" or "full" as the report
// runner's checks, all sharing `env`; empty for another profile.
// service::reports::RunCheck makes each Result (vantage: the resolver used).
// Each check keeps to env's lookup bounds and stops at the runner's stop
// token (an outcome "skip" when it is requested before the check begins);
// the checks of one list share the count of unanswered queries, so make one
// list per report. A check does not look at all ("skip") when one of the
// name checks fails for the name, which DNS then cannot hold. Any thread.
service::reports::CheckList ReportChecks(std::shared_ptr<const Env> env, std::string_view profile);

// The checks of one report: the profile's name checks
// (service::reports::ProfileChecks) first, then its network checks
// (ReportChecks). nullopt for an unknown profile. Any thread.
std::optional<service::reports::CheckList> AuditChecks(std::shared_ptr<const Env> env,
                                                       std::string_view profile);

}  // namespace service::net::checks

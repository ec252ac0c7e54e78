#pragma once

#include <memory>
#include <string_view>

#include "service/net/env.h"
#include "service/reports/profiles.h"

namespace service::net::checks {

// The network checks of "historic", "modern" or "full" as the report
// runner's checks, all sharing `env`; empty for another profile. The
// runner builds each Result itself (vantage: the resolver used). Any thread.
service::reports::CheckList ReportChecks(std::shared_ptr<const Env> env, std::string_view profile);

}  // namespace service::net::checks

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/types/report_summary.h"
#include "engine/types/result.h"

namespace service::reports {

// The summary of a finished report of `totalChecks` checks for `domain`
// under `profile`, of which `results` ran: counts per status (any status but
// pass, warn, fail and info, and every check that never ran, counts as
// skipped) and the sum of their durations. Any thread.
engine::types::ReportSummary Summarize(std::string domain, std::string profile,
                                       std::size_t totalChecks,
                                       const std::vector<engine::types::Result>& results);

}  // namespace service::reports

#include "service/reports/summary.h"

#include <utility>

#include "protocol/words.h"

namespace service::reports {

namespace check_status = protocol::check_status;

engine::types::ReportSummary Summarize(std::string domain, std::string profile,
                                       std::size_t totalChecks,
                                       const std::vector<engine::types::Result>& results) {
  engine::types::ReportSummary s;
  s.Domain = std::move(domain);
  s.Profile = std::move(profile);
  s.TotalChecks = static_cast<std::int64_t>(totalChecks);
  for (const auto& r : results) {
    s.TotalDuration += r.DurationMs;
    if (r.Status == check_status::kPass) {
      ++s.Passed;
    } else if (r.Status == check_status::kWarn) {
      ++s.Warnings;
    } else if (r.Status == check_status::kFail) {
      ++s.Failures;
    } else if (r.Status == check_status::kInfo) {
      ++s.Info;
    } else {
      ++s.Skipped;
    }
  }
  // Checks that never ran count as skipped.
  s.Skipped += s.TotalChecks - static_cast<std::int64_t>(results.size());
  return s;
}

}  // namespace service::reports

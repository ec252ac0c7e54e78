#include "client/domain_reports.h"

#include <string>

#include "client/report_list.h"
#include "text/ascii_case.h"
#include "text/unicode_space.h"

namespace client {

wire::Expected<std::optional<std::vector<ReportDetail>>> ReportsOfDomain(
    const Client& client, const context::Context& ctx, std::string_view domain, std::size_t count,
    std::string_view before) {
  const std::string_view wanted = text::TrimUnicodeSpace(domain);
  std::vector<ReportDetail> found;
  std::string after(before);
  for (int page = 0; page < kMaxDomainScanPages && found.size() < count; ++page) {
    auto listed = client.ListReports(ctx, kMaxReportListLimit, after);
    if (!listed) return std::unexpected(std::move(listed.error()));
    if (!*listed) return std::nullopt;
    if ((*listed)->empty()) break;
    const std::string last = (*listed)->back().ID;
    for (ReportDetail& report : **listed) {
      if (found.size() < count &&
          text::EqualsAsciiNoCase(text::TrimUnicodeSpace(report.Domain), wanted)) {
        found.push_back(std::move(report));
      }
    }
    if ((*listed)->size() < static_cast<std::size_t>(kMaxReportListLimit)) break;
    after = last;
  }
  return found;
}

}  // namespace client

// report ID and reports: reports the service already holds.
#include <string>

#include "client/report_list.h"
#include "exit_status.h"
#include "export/json.h"
#include "export/summary.h"
#include "session.h"
#include "table.h"

namespace cli {

int RunReport(Session& s) {
  auto report = s.client->GetReport(s.ctx, s.args.operands.at(0));
  if (!report) return CallFailed(s, report.error());
  return ShowReport(s, *report, true);
}

int RunReports(Session& s) {
  const int limit = s.args.limit > 0 ? s.args.limit : client::kDefaultReportListLimit;
  auto listed = s.client->ListReports(s.ctx, limit, s.args.before);
  if (!listed) return CallFailed(s, listed.error());
  if (!*listed) {
    s.console.Error("the service does not list reports");
    return kExitService;
  }
  const std::vector<client::ReportDetail>& reports = **listed;
  if (s.args.format == Format::kJson) {
    std::string lines;
    for (const auto& report : reports) lines.append(report_export::ToJsonLine(report)).append("\n");
    s.console.Out(lines);
    return kExitOk;
  }
  if (reports.empty()) {
    s.console.Out("No reports.\n");
    return kExitOk;
  }
  Table table({"ID", "CREATED", "DOMAIN", "PROFILE", "STATUS", "CHECKS"});
  for (const auto& report : reports) {
    table.Add({{report.ID},
               {report.CreatedAt.IsZero() ? std::string() : report.CreatedAt.Format()},
               {report.Domain},
               {report.Profile},
               {report.Status},
               {report_export::CountsText(report)}});
  }
  s.console.Out(table.Render(s.console.colour()));
  return kExitOk;
}

}  // namespace cli

#include "report_view.h"

#include "console.h"
#include "exit_status.h"
#include "export/badge.h"
#include "export/remedy.h"
#include "export/summary.h"
#include "protocol/words.h"
#include "terminal_text.h"

namespace cli {

namespace {

namespace cs = protocol::check_status;

std::string_view statusStyle(std::string_view status) {
  if (status == cs::kPass) return "32";
  if (status == cs::kFail) return "31";
  if (status == cs::kWarn) return "33";
  if (status == cs::kInfo) return "36";
  return "2";
}

}  // namespace

Cell StatusCell(std::string_view status, bool colour) {
  const report_export::Badge badge = report_export::StatusBadge(status);
  if (!colour) return {std::string(badge.word)};
  return {badge.Text(), statusStyle(status)};
}

std::string RenderReport(const client::ReportDetail& report, bool colour) {
  std::string out = Paint(Printable(report_export::SummaryLine(report)), "1", colour);
  out.append("\nReport ").append(Printable(report.ID));
  out.append(" (profile ").append(Printable(report.Profile));
  out.append(", ").append(Printable(report.Status)).append(")\n\n");
  if (report.Checks.empty()) {
    out.append("No checks.\n");
    return out;
  }
  Table table({"STATUS", "CATEGORY", "ID", "DURATION", "EXPLANATION"});
  for (const auto& check : report.Checks) {
    table.Add({StatusCell(check.Status, colour),
               {check.Category},
               {check.ID},
               {report_export::DurationText(check.DurationMs)},
               {check.Explanation}});
  }
  out.append(table.Render(colour));
  // Under the explanations: how to fix each finding the service says how to.
  std::string fixes;
  for (const auto& check : report.Checks) {
    const auto fix = report_export::RemedyOf(check);
    if (!fix) continue;
    fixes.append("  ").append(Paint(Printable(check.ID), "1", colour)).append(": ");
    fixes.append(Printable(fix->text));
    if (!fix->references.empty())
      fixes.append(" (").append(Printable(fix->ReferencesText())).append(")");
    fixes.append("\n");
  }
  if (!fixes.empty())
    out.append("\n").append(Paint("How to fix:", "1", colour)).append("\n").append(fixes);
  return out;
}

int Verdict(const client::ReportDetail& report, FailOn failOn) {
  if (report.Status != protocol::report_status::kCompleted) return kExitService;
  for (const auto& check : report.Checks) {
    if (check.Status == cs::kFail) return kExitChecksFailed;
    if (failOn == FailOn::kWarn && check.Status == cs::kWarn) return kExitChecksFailed;
  }
  return kExitOk;
}

}  // namespace cli

#include "export/summary.h"

#include "export/badge.h"
#include "text/ascii_case.h"

namespace report_export {

std::string DurationText(std::int64_t ms) { return std::to_string(ms) + "ms"; }

std::string SummaryLine(const client::ReportDetail& report) {
  std::string out;
  if (report.Summary) {
    const auto& s = *report.Summary;
    out.append("Domain: ").append(report.Domain);
    out.append("  |  Passed: ").append(std::to_string(s.Passed));
    out.append("  |  Warnings: ").append(std::to_string(s.Warnings));
    out.append("  |  Failures: ").append(std::to_string(s.Failures));
    out.append("  |  Total Checks: ").append(std::to_string(s.TotalChecks));
    out.append(" (").append(DurationText(s.TotalDuration)).append(")");
    return out;
  }
  out.append("Report: ").append(report.Domain);
  out.append(" | Profile: ").append(report.Profile);
  out.append(" | Status: ").append(text::AsciiUpper(report.Status));
  return out;
}

std::string CheckTitle(const engine::types::Result& result) {
  std::string out = StatusBadge(result.Status).Text();
  out.append(" [").append(result.Category).append("] ").append(result.ID);
  out.append(" (").append(DurationText(result.DurationMs)).append(")");
  return out;
}

std::string CountsText(const client::ReportDetail& report) {
  if (!report.Summary) return {};
  const auto& s = *report.Summary;
  std::string out = std::to_string(s.Passed) + " passed, " + std::to_string(s.Warnings) +
                    " warnings, " + std::to_string(s.Failures) + " failures";
  if (s.Info > 0) out.append(", ").append(std::to_string(s.Info)).append(" info");
  if (s.Skipped > 0) out.append(", ").append(std::to_string(s.Skipped)).append(" skipped");
  return out;
}

}  // namespace report_export

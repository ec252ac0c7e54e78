#pragma once

#include <string>

#include "client/records.h"

namespace report_export {

// The summary line of a report, as the findings view shows it. With a
// summary: "Domain: %s  |  Passed: %d  |  Warnings: %d  |  Failures: %d  |
// Total Checks: %d (%dms)" (the report's own domain); without one:
// "Report: %s | Profile: %s | Status: %s" with the status upper-cased
// (ASCII letters only). Never fails; any thread.
std::string SummaryLine(const client::ReportDetail& report);

// The title of one check's card: "%s [%s] %s (%dms)" with the status badge,
// the category, the ID and the duration. Never fails; any thread.
std::string CheckTitle(const engine::types::Result& result);

// The counts of a report's checks by status, for a list of reports: "3
// passed, 1 warnings, 1 failures" followed by ", 2 info" and ", 1 skipped"
// when there are any; empty without a summary. Never fails; any thread.
std::string CountsText(const client::ReportDetail& report);

// "12ms": a check's duration as the card title writes it.
std::string DurationText(std::int64_t ms);

}  // namespace report_export

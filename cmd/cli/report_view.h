#pragma once

#include <string>
#include <string_view>

#include "arguments.h"
#include "client/records.h"
#include "table.h"

namespace cli {

// A check status as a table cell: the badge in its colour on a terminal
// ("✅ PASS"), the badge's word alone otherwise ("PASS").
Cell StatusCell(std::string_view status, bool colour);

// The report as the human output shows it: the summary line, a line with
// the report ID, profile and status, then a table of the checks (status,
// category, ID, duration, explanation), or "No checks.", then "How to fix:"
// and a line per check whose evidence holds a remedy (its ID, the remedy,
// its references). Every service text is made printable. Ends with a line
// feed.
std::string RenderReport(const client::ReportDetail& report, bool colour);

// The exit status a report stands for: kExitService when its status is not
// "completed"; otherwise kExitChecksFailed when a check failed (or warned,
// with FailOn::kWarn); otherwise kExitOk.
int Verdict(const client::ReportDetail& report, FailOn failOn);

}  // namespace cli

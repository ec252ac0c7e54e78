#pragma once

#include <string>

#include "client/records.h"

namespace report_export {

// The report as Markdown (CommonMark with a GitHub table): a heading with
// the domain, the summary line, the report ID, profile, status and times,
// a table of the checks (status badge, category, ID, duration,
// explanation) and each check's evidence in the indented display form in a
// fenced block. Every text from the report is escaped: markup, backticks,
// pipes and HTML in it show as typed, and a line break in it becomes <br>,
// so no text can end a table row or open an element; other controls, in the
// evidence too, become U+FFFD. Ends with a line feed.
// Never fails; any thread.
std::string ToMarkdown(const client::ReportDetail& report);

}  // namespace report_export

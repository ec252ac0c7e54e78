#pragma once

#include <string>
#include <string_view>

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

// One text escaped for a line of Markdown, as ToMarkdown escapes the
// report's texts. Any thread.
std::string MarkdownInline(std::string_view text);

}  // namespace report_export

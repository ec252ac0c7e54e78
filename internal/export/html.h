#pragma once

#include <string>

#include "client/records.h"

namespace report_export {

// The report as one self-contained, printable HTML5 document (styles inline,
// nothing fetched): the domain, the summary line, the report ID, profile,
// status and times, a table of the checks with the status badges in colour
// (also in print), and each check's evidence in the indented display form.
// Every text from the report is HTML-escaped, so none can open an element
// or an attribute. Never fails; any thread.
std::string ToHtml(const client::ReportDetail& report);

}  // namespace report_export

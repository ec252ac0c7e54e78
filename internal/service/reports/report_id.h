#pragma once

#include <random>
#include <string>
#include <string_view>

namespace service::reports {

// A new report ID: "rpt_" and 16 lower-case hexadecimal digits drawn from
// `random`. Every store and every instance makes its IDs this way, so an ID
// of another form names no report. The caller guards `random`.
std::string NewReportID(std::mt19937_64& random);

// Whether `id` has the form NewReportID gives. Any thread.
bool IsReportID(std::string_view id);

}  // namespace service::reports

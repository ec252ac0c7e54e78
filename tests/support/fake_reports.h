#pragma once

// A fake service that holds several reports: the report list a page at a
// time (GET /api/v1/reports?limit=N and ...&before=ID, newest first) and
// each report in full (GET /api/v1/reports/ID).

#include <string>
#include <vector>

#include "support/fake_service.h"

namespace testsupport {

// One report as the service keeps it; `checks` are JSON objects.
struct HeldReport {
  std::string id;
  std::string domain;
  std::string status = "completed";
  std::string createdAt;  // "2026-12-21T08:00:00Z"
  std::vector<std::string> checks;
};

// The report's JSON, with a summary that counts its checks' statuses.
std::string HeldReportJson(const HeldReport& report, bool withChecks = true);

// Scripts the list of `newestFirst` for each limit in `limits` (every page
// that starts at the top or after one of the reports) and each report's
// fetch.
void ServeReports(FakeService& service, const std::vector<HeldReport>& newestFirst,
                  const std::vector<int>& limits);

}  // namespace testsupport

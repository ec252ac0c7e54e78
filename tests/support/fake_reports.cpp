#include "support/fake_reports.h"

#include <algorithm>

namespace testsupport {

namespace {

int count(const HeldReport& r, const std::string& status) {
  return static_cast<int>(
      std::count_if(r.checks.begin(), r.checks.end(), [&](const std::string& c) {
        return c.find("\"status\":\"" + status + "\"") != std::string::npos;
      }));
}

}  // namespace

std::string HeldReportJson(const HeldReport& r, bool withChecks) {
  std::string body =
      R"({"id":")" + r.id + R"(","domain":")" + r.domain + R"(","profile":"full","status":")" +
      r.status + R"(","created_at":")" + r.createdAt + R"(","summary":{"domain":")" + r.domain +
      R"(","profile":"full","passed":)" + std::to_string(count(r, "pass")) + R"(,"warnings":)" +
      std::to_string(count(r, "warn")) + R"(,"failures":)" + std::to_string(count(r, "fail")) +
      R"(,"info":)" + std::to_string(count(r, "info")) + R"(,"skipped":0,"total_checks":)" +
      std::to_string(r.checks.size()) + R"(,"total_duration_ms":10})";
  if (withChecks) {
    body += R"(,"checks":[)";
    for (std::size_t i = 0; i < r.checks.size(); ++i) body += (i ? "," : "") + r.checks[i];
    body += "]";
  }
  return body + "}";
}

void ServeReports(FakeService& service, const std::vector<HeldReport>& newestFirst,
                  const std::vector<int>& limits) {
  for (const HeldReport& r : newestFirst) {
    service.on("GET", "/api/v1/reports/" + r.id, Reply::Json(HeldReportJson(r)));
  }
  for (const int limit : limits) {
    // A page from the top (start 0) and one after each report.
    for (std::size_t start = 0; start <= newestFirst.size(); ++start) {
      std::string target = "/api/v1/reports?limit=" + std::to_string(limit);
      if (start > 0) target += "&before=" + newestFirst[start - 1].id;
      std::string page = R"({"reports":[)";
      for (std::size_t i = start;
           i < std::min(newestFirst.size(), start + static_cast<std::size_t>(limit)); ++i) {
        page += (i > start ? "," : "") + HeldReportJson(newestFirst[i], false);
      }
      service.on("GET", target, Reply::Json(page + "]}"));
    }
  }
}

}  // namespace testsupport

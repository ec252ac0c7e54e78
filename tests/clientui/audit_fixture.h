#pragma once

// Scripted replies of the report endpoints, shared by the audit tests.

#include <string>
#include <vector>

#include "support/fake_service.h"

namespace audittest {

inline std::string checkJson(const std::string& id, const std::string& status,
                             const std::string& evidence = R"({"ok":true})") {
  return R"({"id":")" + id + R"(","category":"dns","status":")" + status +
         R"(","explanation":"why","evidence":)" + evidence + R"(,"vantage":"eu","duration_ms":5})";
}

inline std::string reportJson(const std::string& id, const std::string& status,
                              const std::vector<std::string>& checks = {}) {
  std::string body = R"({"id":")" + id + R"(","domain":"example.com","profile":"full","status":")" +
                     status + R"(")";
  if (!checks.empty()) {
    body += R"(,"checks":[)";
    for (std::size_t i = 0; i < checks.size(); ++i) body += (i ? "," : "") + checks[i];
    body += "]";
  }
  return body + "}";
}

// One event line of the stream.
inline std::string eventLine(const std::string& status, long percentage,
                             const std::string& message) {
  return R"(data: {"report_id":"r","status":")" + status + R"(","percentage":)" +
         std::to_string(percentage) + R"(,"message":")" + message + "\"}\n";
}

inline testsupport::Piece piece(std::string bytes) {
  return testsupport::Piece{std::move(bytes), {}};
}

// Scripts the queue reply, the event stream and the final fetch of report `id`.
inline void serveAudit(testsupport::FakeService& service, const std::string& id,
                       testsupport::Reply events, testsupport::Reply final) {
  service.on("POST", "/api/v1/reports", testsupport::Reply::Json(reportJson(id, "queued")));
  service.on("GET", "/api/v1/reports/" + id + "/events", std::move(events));
  service.on("GET", "/api/v1/reports/" + id, std::move(final));
}

// Targets of the requests the service saw that had `method`, in arrival order.
inline std::vector<std::string> targets(const testsupport::FakeService& service,
                                        const std::string& method) {
  std::vector<std::string> out;
  for (const auto& r : service.requests())
    if (r.method == method) out.push_back(r.target);
  return out;
}

}  // namespace audittest

#pragma once

// The list of a service's recent reports.
//
// Request: GET /api/v1/reports?limit=N&before=ID
//   limit   a decimal number from 1 to kMaxReportListLimit; always sent.
//   before  a report ID, sent only when not empty, percent-encoded (every
//           byte except A-Z a-z 0-9 - . _ ~ as %XX with upper-case hex
//           digits). The reply then starts with the report that follows
//           that one in the list's order, so a caller pages on with the ID
//           of the last report it got.
// Reply: 200 with {"reports":[...]}: at most `limit` elements, newest
//   first (created_at descending, then ID descending for equal times),
//   each a ReportDetail with "id", "domain", "profile", "status" and
//   "created_at", "started_at", "completed_at" and "summary" as the report
//   has them; "checks" may be left out. An empty array when no report is
//   left. Bearer authorization as on every other request.
//   400 for a limit outside the range or a `before` the service does not
//   know. 404 or 405: the service keeps no list (Client::ListReports then
//   gives nothing).

#include <tuple>
#include <vector>

#include "client/records.h"
#include "wire/record.h"

namespace client {

inline constexpr int kMaxReportListLimit = 100;
inline constexpr int kDefaultReportListLimit = 20;

// The envelope of the list reply.
struct ReportList {
  std::vector<ReportDetail> Reports;

  friend bool operator==(const ReportList&, const ReportList&) = default;
};

}  // namespace client

template <>
struct wire::Members<client::ReportList> {
  using T = client::ReportList;
  static constexpr auto kList = std::tuple{
      member("reports", &T::Reports),
  };
};

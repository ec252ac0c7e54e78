#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "client/client.h"

namespace client {

// Pages of the report list read at most when looking for one domain's
// reports, kMaxReportListLimit each.
inline constexpr int kMaxDomainScanPages = 10;

// The newest `count` reports of `domain` (its letters in any ASCII case,
// surrounding white space ignored) among those that follow report `before`
// in the list's order (all of them when `before` is empty), newest first,
// as the list gives them (without their checks: fetch each with GetReport).
// Fewer when the list ends or kMaxDomainScanPages pages have been read.
// Nothing when the service keeps no list (404 or 405). Errors of
// ListReports. Any thread; blocks.
wire::Expected<std::optional<std::vector<ReportDetail>>> ReportsOfDomain(
    const Client& client, const context::Context& ctx, std::string_view domain, std::size_t count,
    std::string_view before = {});

}  // namespace client

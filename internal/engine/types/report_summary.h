#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/types/result.h"
#include "wire/record.h"

namespace engine::types {

// The totals of one report.
struct ReportSummary {
  std::string Domain;
  std::string Profile;
  std::int64_t TotalChecks = 0;
  std::int64_t Passed = 0;
  std::int64_t Warnings = 0;
  std::int64_t Failures = 0;
  std::int64_t Info = 0;
  std::int64_t Skipped = 0;
  std::int64_t TotalDuration = 0;  // milliseconds
  std::vector<Result> Checks;

  friend bool operator==(const ReportSummary&, const ReportSummary&) = default;
};

}  // namespace engine::types

template <>
struct wire::Members<engine::types::ReportSummary> {
  using T = engine::types::ReportSummary;
  static constexpr auto kList = std::tuple{
      member("domain", &T::Domain),
      member("profile", &T::Profile),
      member("total_checks", &T::TotalChecks),
      member("passed", &T::Passed),
      member("warnings", &T::Warnings),
      member("failures", &T::Failures),
      member("info", &T::Info),
      member("skipped", &T::Skipped),
      member("total_duration_ms", &T::TotalDuration),
      member("checks", &T::Checks, Omit::kWhenEmpty),
  };
};

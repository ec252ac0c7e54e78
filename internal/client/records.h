#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/tool.h"
#include "engine/types/report_summary.h"
#include "engine/types/result.h"
#include "wire/record.h"
#include "wire/time.h"

namespace client {

// The reply of the health request.
struct Health {
  std::string Service;
  std::string Database;
  std::string Version;

  friend bool operator==(const Health&, const Health&) = default;
};

// The envelope of the tool-list reply.
struct toolResponse {
  std::vector<catalog::Tool> Tools;

  friend bool operator==(const toolResponse&, const toolResponse&) = default;
};

// One report, queued, running or finished.
struct ReportDetail {
  std::string ID;
  std::string Domain;
  std::string Profile;
  std::string Status;
  std::optional<engine::types::ReportSummary> Summary;
  std::vector<engine::types::Result> Checks;
  wire::Time CreatedAt;
  std::optional<wire::Time> StartedAt;
  std::optional<wire::Time> CompletedAt;

  friend bool operator==(const ReportDetail&, const ReportDetail&) = default;
};

}  // namespace client

template <>
struct wire::Members<client::Health> {
  using T = client::Health;
  static constexpr auto kList = std::tuple{
      member("service", &T::Service),
      member("database", &T::Database),
      member("version", &T::Version),
  };
};

template <>
struct wire::Members<client::toolResponse> {
  using T = client::toolResponse;
  static constexpr auto kList = std::tuple{
      member("tools", &T::Tools),
  };
};

template <>
struct wire::Members<client::ReportDetail> {
  using T = client::ReportDetail;
  static constexpr auto kList = std::tuple{
      member("id", &T::ID),
      member("domain", &T::Domain),
      member("profile", &T::Profile),
      member("status", &T::Status),
      member("summary", &T::Summary, Omit::kWhenEmpty),
      member("checks", &T::Checks, Omit::kWhenEmpty),
      member("created_at", &T::CreatedAt),
      member("started_at", &T::StartedAt, Omit::kWhenEmpty),
      member("completed_at", &T::CompletedAt, Omit::kWhenEmpty),
  };
};

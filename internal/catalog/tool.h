#pragma once

#include <string>
#include <tuple>

#include "wire/record.h"

namespace catalog {

// Text kinds: named texts whose values the client does not restrict.
using Provenance = std::string;
using Availability = std::string;
using ExecutionType = std::string;

// One diagnostic tool of the service's catalog.
struct Tool {
  std::string ID;
  std::string Name;
  std::string Category;
  std::string Purpose;
  catalog::Provenance Provenance;
  catalog::Availability Availability;
  catalog::ExecutionType Execution;
  std::string DataSource;
  bool ConsentRequired = false;

  friend bool operator==(const Tool&, const Tool&) = default;
};

}  // namespace catalog

template <>
struct wire::Members<catalog::Tool> {
  using T = catalog::Tool;
  static constexpr auto kList = std::tuple{
      member("id", &T::ID),
      member("name", &T::Name),
      member("category", &T::Category),
      member("purpose", &T::Purpose),
      member("provenance", &T::Provenance),
      member("availability", &T::Availability),
      member("execution", &T::Execution),
      member("data_source", &T::DataSource, Omit::kWhenEmpty),
      member("consent_required", &T::ConsentRequired, Omit::kWhenEmpty),
  };
};

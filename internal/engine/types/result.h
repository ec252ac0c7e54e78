#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "wire/raw_value.h"
#include "wire/record.h"
#include "wire/time.h"

namespace engine::types {

// Text kinds: named texts whose values the client does not restrict.
using CheckStatus = std::string;  // "pass", "fail", "warn", "info", anything else
using Category = std::string;

// The finding of one check.
struct Result {
  std::string ID;
  types::Category Category;
  types::CheckStatus Status;
  std::string Explanation;
  wire::RawValue Evidence;
  std::string Vantage;
  std::int32_t DurationMs = 0;
  wire::Time ObservedAt;
  std::string Provenance;

  friend bool operator==(const Result&, const Result&) = default;
};

}  // namespace engine::types

template <>
struct wire::Members<engine::types::Result> {
  using T = engine::types::Result;
  static constexpr auto kList = std::tuple{
      member("id", &T::ID),
      member("category", &T::Category),
      member("status", &T::Status),
      member("explanation", &T::Explanation),
      member("evidence", &T::Evidence),
      member("vantage", &T::Vantage),
      member("duration_ms", &T::DurationMs),
      member("observed_at", &T::ObservedAt),
      member("provenance", &T::Provenance, Omit::kWhenEmpty),
  };
};

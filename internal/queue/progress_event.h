#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "wire/record.h"
#include "wire/time.h"

namespace queue {

// One progress record of a report's event stream.
struct ProgressEvent {
  std::string ReportID;
  std::string Status;
  std::string CheckID;
  std::string Message;
  std::int64_t Percentage = 0;
  wire::Time Timestamp;

  friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;
};

}  // namespace queue

template <>
struct wire::Members<queue::ProgressEvent> {
  using T = queue::ProgressEvent;
  static constexpr auto kList = std::tuple{
      member("report_id", &T::ReportID),
      member("status", &T::Status),
      member("check_id", &T::CheckID, Omit::kWhenEmpty),
      member("message", &T::Message),
      member("percentage", &T::Percentage, Omit::kWhenEmpty),
      member("timestamp", &T::Timestamp),
  };
};

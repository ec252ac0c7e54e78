#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/error.h"

namespace wire {

// A point in time as RFC 3339 writes it: civil date and time of day with
// nanoseconds, plus the UTC offset it was written with. The default value
// (all fields zero) is the zero point in time.
struct Time {
  std::int32_t year = 0;
  std::int32_t month = 0;  // 1..12, 0 only in the zero point
  std::int32_t day = 0;    // 1..31, 0 only in the zero point
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;  // 0..60 (a leap second is accepted as written)
  std::int32_t nanosecond = 0;
  std::int32_t offsetMinutes = 0;  // east of UTC; "Z" is 0

  bool IsZero() const { return *this == Time{}; }
  friend bool operator==(const Time&, const Time&) = default;

  // Reads an RFC 3339 date-time ("2026-12-21T08:04:58.5+01:00", "...Z"; a
  // lower-case t or z is taken too; a fraction of one or more digits, those
  // beyond nanoseconds cut off), with every
  // field range-checked. "0001-01-01T00:00:00Z" reads as the zero point.
  // Fails with a short description for any other text. Any thread.
  static Expected<Time> Parse(std::string_view text);

  // RFC 3339 text: fraction only when non-zero (shortest, up to 9 digits),
  // "Z" for a zero offset. The zero point is written "0001-01-01T00:00:00Z"
  // (month and day 0 are no RFC 3339 date), which Parse reads back as zero.
  std::string Format() const;

  // The current time in UTC, for writers of records (the local service).
  static Time NowUTC();

  // Nanoseconds since 1970-01-01T00:00:00Z, the UTC offset applied: later
  // times give larger numbers. The service orders and keeps reports by it.
  std::int64_t UnixNanos() const;

  // The UTC time `nanos` nanoseconds after 1970-01-01T00:00:00Z, as NowUTC
  // writes it; FromUnixNanos(n).UnixNanos() == n.
  static Time FromUnixNanos(std::int64_t nanos);
};

}  // namespace wire

#include "wire/time.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeTest, ParsesRfc3339) {
  struct Case {
    const char* text;
    wire::Time want;
  } cases[] = {
      {"2026-12-21T08:04:58Z", {2026, 12, 21, 8, 4, 58, 0, 0}},
      {"2026-12-21t08:04:58z", {2026, 12, 21, 8, 4, 58, 0, 0}},
      {"2026-12-21T08:04:58.5+01:00", {2026, 12, 21, 8, 4, 58, 500000000, 60}},
      {"2026-12-21T08:04:58.123456789-05:30", {2026, 12, 21, 8, 4, 58, 123456789, -330}},
      {"2024-02-29T23:59:60Z", {2024, 2, 29, 23, 59, 60, 0, 0}},
      {"0001-01-01T00:00:00Z", {}},  // the zero point in time
      // RFC 3339 puts no bound on the fraction; digits beyond nanoseconds are cut off
      {"2026-12-21T08:04:58.1234567891Z", {2026, 12, 21, 8, 4, 58, 123456789, 0}},
      {"2026-12-21T08:04:58.000000000999999+01:00", {2026, 12, 21, 8, 4, 58, 0, 60}},
  };
  for (const auto& c : cases) {
    auto t = wire::Time::Parse(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(*t, c.want) << c.text;
  }
}

TEST(TimeTest, RejectsEverythingElse) {
  for (const char* text : {"",
                           "2026-12-21",
                           "2026-12-21T08:04:58",
                           "2026-12-21 08:04:58Z",
                           "2026-12-21T08:04Z",
                           "2026-13-01T00:00:00Z",
                           "2026-00-01T00:00:00Z",
                           "2025-02-29T00:00:00Z",
                           "2026-04-31T00:00:00Z",
                           "2026-12-21T24:00:00Z",
                           "2026-12-21T00:60:00Z",
                           "2026-12-21T00:00:61Z",
                           "2026-12-21T08:04:58.Z",
                           "2026-12-21T08:04:58+0100",
                           "2026-12-21T08:04:58+24:00",
                           "2026-12-21T08:04:58+01:60",
                           "2026-12-21T08:04:58Z ",
                           " 2026-12-21T08:04:58Z",
                           "26-12-21T08:04:58Z",
                           "2026-1-21T08:04:58Z",
                           "+2026-12-21T08:04:58Z",
                           "2026-12-21T08:04:58UTC"}) {
    auto t = wire::Time::Parse(text);
    ASSERT_FALSE(t.has_value()) << text;
    EXPECT_EQ(t.error().kind, wire::ErrorKind::kSyntax) << text;
  }
}

TEST(TimeTest, FormatReadsBack) {
  struct Case {
    wire::Time t;
    const char* text;
  } cases[] = {
      {{2026, 12, 21, 8, 4, 58, 0, 0}, "2026-12-21T08:04:58Z"},
      {{2026, 1, 2, 3, 4, 5, 500000000, 60}, "2026-01-02T03:04:05.5+01:00"},
      {{2026, 1, 2, 3, 4, 5, 123456789, -330}, "2026-01-02T03:04:05.123456789-05:30"},
      {{2026, 1, 2, 3, 4, 5, 1000, 0}, "2026-01-02T03:04:05.000001Z"},
      {{}, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.t.Format(), c.text);
    auto back = wire::Time::Parse(c.t.Format());
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(*back, c.t) << c.text;
  }
  auto now = wire::Time::NowUTC();
  EXPECT_GE(now.year, 2024);
  auto back = wire::Time::Parse(now.Format());
  ASSERT_TRUE(back.has_value()) << now.Format();
  EXPECT_EQ(*back, now);
}

// One instant written with different offsets counts the same; the UTC
// form reads back from its count, and later instants count more.
TEST(TimeTest, UnixNanosCountsTheInstant) {
  struct Case {
    wire::Time t;
    std::int64_t nanos;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0, 0}, 0},
      {{1970, 1, 1, 1, 0, 0, 1, 60}, 1},
      {{1969, 12, 31, 23, 59, 59, 999999999, 0}, -1},
      {{2026, 12, 21, 8, 4, 58, 5, 0}, 1'797'840'298'000'000'005},
      {{2026, 12, 21, 2, 34, 58, 5, -330}, 1'797'840'298'000'000'005},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.t.UnixNanos(), c.nanos) << c.t.Format();
    const wire::Time utc = wire::Time::FromUnixNanos(c.nanos);
    EXPECT_EQ(utc.offsetMinutes, 0);
    EXPECT_EQ(utc.UnixNanos(), c.nanos);
    if (c.t.offsetMinutes == 0) {
      EXPECT_EQ(utc, c.t);
    }
  }
  const wire::Time now = wire::Time::NowUTC();
  EXPECT_EQ(wire::Time::FromUnixNanos(now.UnixNanos()), now);
}

}  // namespace

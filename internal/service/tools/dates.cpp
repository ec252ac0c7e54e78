#include "service/tools/dates.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "service/net/records/tags.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"
#include "wire/time.h"

namespace service::tools {
namespace {

std::optional<std::int64_t> civil(int y, int mo, int d, int h, int mi, int s) {
  using namespace std::chrono;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                           day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return std::nullopt;
  return static_cast<std::int64_t>(sys_days(ymd).time_since_epoch().count()) * 86400 + h * 3600 +
         mi * 60 + s;
}

// Reads exactly `n` digits at `at`.
bool digits(std::string_view t, std::size_t at, std::size_t n, int& out) {
  if (at + n > t.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> ParseRfc3339(std::string_view input) {
  const auto t = wire::Time::Parse(records::Trim(input));
  if (!t) return std::nullopt;
  auto base = civil(t->year, t->month, t->day, t->hour, t->minute, t->second);
  if (!base) return std::nullopt;
  return *base - static_cast<std::int64_t>(t->offsetMinutes) * 60;
}

std::optional<std::int64_t> ParseDate(std::string_view input) {
  const std::string text = records::Trim(input);
  if (auto strict = ParseRfc3339(text)) return strict;
  const std::string_view t = text;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (digits(t, 0, 4, y) && t.size() >= 10 && (t[4] == '-' || t[4] == '.' || t[4] == '/') &&
      t[7] == t[4] && digits(t, 5, 2, mo) && digits(t, 8, 2, d)) {
    if (t.size() == 10) return civil(y, mo, d, 0, 0, 0);
    // "2026-01-02 03:04:05" and "2026-01-02T03:04:05" with an optional zone word after it.
    if ((t[10] == ' ' || t[10] == 'T') && t.size() >= 19 && digits(t, 11, 2, h) && t[13] == ':' &&
        digits(t, 14, 2, mi) && t[16] == ':' && digits(t, 17, 2, s)) {
      return civil(y, mo, d, h, mi, s);
    }
    return std::nullopt;
  }
  static constexpr std::array<std::string_view, 12> kMonths{
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (t.size() >= 11 && digits(t, 0, 2, d) && t[2] == '-' && t[6] == '-' && digits(t, 7, 4, y)) {
    const std::string m = text::AsciiLower(t.substr(3, 3));
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
      if (kMonths[i] == m) return civil(y, static_cast<int>(i) + 1, d, 0, 0, 0);
    }
  }
  return std::nullopt;
}

std::string FormatDate(std::int64_t unixSeconds) {
  using namespace std::chrono;
  const auto days =
      static_cast<int>(unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400);
  const std::int64_t rest = unixSeconds - static_cast<std::int64_t>(days) * 86400;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return buf;
}

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace service::tools

#include "wire/time.h"

#include <chrono>

namespace wire {
namespace {

// The zero point in time travels as the first instant of year 1, so that a
// record written with it reads back as the zero point again.
constexpr std::string_view kZeroText = "0001-01-01T00:00:00Z";

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `n` decimal digits at `pos`.
bool digits(std::string_view s, std::size_t pos, std::size_t n, std::int32_t& out) {
  if (pos + n > s.size()) return false;
  std::int32_t v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

void put(std::string& out, std::int32_t v, int width) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

}  // namespace

Expected<Time> Time::Parse(std::string_view s) {
  auto bad = [&] {
    return Fail(ErrorKind::kSyntax,
                "cannot parse \"" + std::string(s.substr(0, 64)) + "\" as an RFC 3339 time");
  };
  Time t;
  // 2006-01-02T15:04:05
  if (s.size() < 20) return bad();
  if (!digits(s, 0, 4, t.year) || s[4] != '-' || !digits(s, 5, 2, t.month) || s[7] != '-' ||
      !digits(s, 8, 2, t.day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, t.hour) ||
      s[13] != ':' || !digits(s, 14, 2, t.minute) || s[16] != ':' || !digits(s, 17, 2, t.second)) {
    return bad();
  }
  std::size_t pos = 19;
  if (s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    std::int32_t frac = 0;
    // Any number of digits is RFC 3339; those beyond nanoseconds are cut off.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (pos - start < 9) frac = frac * 10 + (s[pos] - '0');
      ++pos;
    }
    std::size_t n = pos - start;
    if (n == 0) return bad();
    for (std::size_t i = n; i < 9; ++i) frac *= 10;
    t.nanosecond = frac;
  }
  if (pos >= s.size()) return bad();
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    std::int32_t oh = 0;
    std::int32_t om = 0;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    t.offsetMinutes = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  if (pos != s.size()) return bad();
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysIn(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 60) {
    return Fail(ErrorKind::kSyntax, "time \"" + std::string(s) + "\" has a field out of range");
  }
  if (t == Time{1, 1, 1, 0, 0, 0, 0, 0}) return Time{};
  return t;
}

std::string Time::Format() const {
  if (IsZero()) return std::string(kZeroText);
  std::string out;
  out.reserve(35);
  put(out, year, 4);
  out.push_back('-');
  put(out, month, 2);
  out.push_back('-');
  put(out, day, 2);
  out.push_back('T');
  put(out, hour, 2);
  out.push_back(':');
  put(out, minute, 2);
  out.push_back(':');
  put(out, second, 2);
  if (nanosecond > 0) {
    std::int32_t frac = nanosecond;
    int width = 9;
    while (frac % 10 == 0) {
      frac /= 10;
      --width;
    }
    out.push_back('.');
    put(out, frac, width);
  }
  if (offsetMinutes == 0) {
    out.push_back('Z');
  } else {
    std::int32_t m = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    out.push_back(offsetMinutes < 0 ? '-' : '+');
    put(out, m / 60, 2);
    out.push_back(':');
    put(out, m % 60, 2);
  }
  return out;
}

Time Time::NowUTC() {
  using namespace std::chrono;
  return FromUnixNanos(
      time_point_cast<nanoseconds>(system_clock::now()).time_since_epoch().count());
}

std::int64_t Time::UnixNanos() const {
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(year),
                           std::chrono::month(static_cast<unsigned>(month)),
                           std::chrono::day(static_cast<unsigned>(day))};
  const auto at = sys_days(ymd) + hours(hour) + minutes(minute - offsetMinutes) + seconds(second) +
                  nanoseconds(nanosecond);
  return duration_cast<nanoseconds>(at.time_since_epoch()).count();
}

Time Time::FromUnixNanos(std::int64_t nanos) {
  using namespace std::chrono;
  const sys_time<nanoseconds> at{nanoseconds(nanos)};
  const auto day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> hms{at - day};
  Time t;
  t.year = static_cast<std::int32_t>(int(ymd.year()));
  t.month = static_cast<std::int32_t>(unsigned(ymd.month()));
  t.day = static_cast<std::int32_t>(unsigned(ymd.day()));
  t.hour = static_cast<std::int32_t>(hms.hours().count());
  t.minute = static_cast<std::int32_t>(hms.minutes().count());
  t.second = static_cast<std::int32_t>(hms.seconds().count());
  t.nanosecond = static_cast<std::int32_t>(hms.subseconds().count());
  return t;
}

}  // namespace wire

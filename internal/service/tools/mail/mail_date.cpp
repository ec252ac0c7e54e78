#include "service/tools/mail/mail_date.h"

#include <ctime>
#include <vector>

#include "service/net/records/tags.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;  // comments such as "(CET)" are left out
  for (char c : s) {
    if (c == '(') ++depth;
    if (depth > 0) {
      if (c == ')') --depth;
      continue;
    }
    if (c == ' ' || c == '\t' || c == ',') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The zone's offset from UTC in seconds.
std::optional<long> zoneOffset(const std::string& z) {
  if (z.size() == 5 && (z[0] == '+' || z[0] == '-') && digits(z.substr(1))) {
    const long h = std::stol(z.substr(1, 2)), m = std::stol(z.substr(3, 2));
    return (z[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
  }
  static constexpr std::pair<std::string_view, long> kNames[] = {
      {"ut", 0},          {"gmt", 0},         {"z", 0},           {"utc", 0},
      {"est", -5 * 3600}, {"edt", -4 * 3600}, {"cst", -6 * 3600}, {"cdt", -5 * 3600},
      {"mst", -7 * 3600}, {"mdt", -6 * 3600}, {"pst", -8 * 3600}, {"pdt", -7 * 3600}};
  const std::string l = text::AsciiLower(z);
  for (const auto& [name, offset] : kNames) {
    if (l == name) return offset;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> ParseMailDate(std::string_view text) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  std::vector<std::string> w = words(text);
  if (!w.empty() && !digits(w[0])) w.erase(w.begin());  // the day of the week
  if (w.size() < 4) return std::nullopt;
  if (!digits(w[0]) || w[0].size() > 2 || !digits(w[2]) || w[2].size() > 4) return std::nullopt;
  std::tm tm{};
  tm.tm_mday = std::stoi(w[0]);
  tm.tm_mon = -1;
  const std::string month = text::AsciiLower(w[1].substr(0, 3));
  for (int i = 0; i < 12; ++i) {
    if (month == kMonths[i]) tm.tm_mon = i;
  }
  int year = std::stoi(w[2]);
  if (w[2].size() == 2) year += year < 50 ? 2000 : 1900;
  if (w[2].size() == 3) year += 1900;
  tm.tm_year = year - 1900;
  // "10:15:30" or "10:15".
  const std::string& t = w[3];
  const auto c1 = t.find(':');
  const auto c2 = c1 == std::string::npos ? c1 : t.find(':', c1 + 1);
  if (tm.tm_mon < 0 || c1 == std::string::npos || c1 > 2 || !digits(t.substr(0, c1)))
    return std::nullopt;
  const std::string mm =
      t.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
  const std::string ss = c2 == std::string::npos ? "0" : t.substr(c2 + 1);
  if (!digits(mm) || !digits(ss) || mm.size() > 2 || ss.size() > 2) return std::nullopt;
  tm.tm_hour = std::stoi(t.substr(0, c1));
  tm.tm_min = std::stoi(mm);
  tm.tm_sec = std::stoi(ss);
  if (tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
    return std::nullopt;
  long offset = 0;
  if (w.size() > 4) {
    const auto z = zoneOffset(w[4]);
    if (!z) return std::nullopt;
    offset = *z;
  }
  return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

std::string Iso8601(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace service::tools

#include "service/reports/report_id.h"

#include <cstdint>

#include "text/hex.h"

namespace service::reports {
namespace {

constexpr std::string_view kPrefix = "rpt_";
constexpr std::size_t kDigits = 16;

}  // namespace

std::string NewReportID(std::mt19937_64& random) {
  std::uint64_t v = random();
  std::string id(kPrefix);
  for (std::size_t i = 0; i < kDigits; ++i, v >>= 4) {
    id.push_back(text::HexDigit(static_cast<unsigned>(v)));
  }
  return id;
}

bool IsReportID(std::string_view id) {
  if (id.size() != kPrefix.size() + kDigits || !id.starts_with(kPrefix)) return false;
  for (const char c : id.substr(kPrefix.size())) {
    if (!text::IsHexDigit(c) || (c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

}  // namespace service::reports

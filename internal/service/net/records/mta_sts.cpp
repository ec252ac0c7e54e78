#include "service/net/records/mta_sts.h"

#include <charconv>

#include "service/net/records/tags.h"
#include "text/ascii_case.h"

namespace service::net::records {

StsPolicy ParseStsPolicy(std::string_view text) {
  StsPolicy p;
  bool sawMaxAge = false;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      p.errors.push_back("\"" + line + "\" is not a key: value line");
      continue;
    }
    const std::string key = text::AsciiLower(Trim(std::string_view(line).substr(0, colon)));
    const std::string value = Trim(std::string_view(line).substr(colon + 1));
    if (key == "version") {
      p.version = value;
    } else if (key == "mode") {
      p.mode = value;
    } else if (key == "mx") {
      p.mx.push_back(text::AsciiLower(value));
    } else if (key == "max_age") {
      sawMaxAge = true;
      std::int64_t v = -1;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (ec == std::errc() && end == value.data() + value.size() && v >= 0 && v <= 31557600) {
        p.maxAge = v;
      } else {
        p.errors.push_back("max_age \"" + value + "\" is not 0 to 31557600 seconds");
      }
    }
  }
  if (p.version != "STSv1") p.errors.push_back("version must be STSv1");
  if (p.mode != "enforce" && p.mode != "testing" && p.mode != "none") {
    p.errors.push_back(p.mode.empty() ? "mode is missing"
                                      : "mode \"" + p.mode + "\" is not enforce, testing or none");
  }
  if (!sawMaxAge) p.errors.push_back("max_age is missing");
  if (p.mx.empty() && p.mode != "none") p.errors.push_back("no mx line");
  return p;
}

bool StsMxMatches(std::string_view pattern, std::string_view host) {
  std::string pat = text::AsciiLower(pattern), h = text::AsciiLower(host);
  if (!h.empty() && h.back() == '.') h.pop_back();
  if (!pat.empty() && pat.back() == '.') pat.pop_back();
  if (pat.starts_with("*.")) {
    const auto dot = h.find('.');
    return dot != std::string::npos && dot > 0 && h.substr(dot) == pat.substr(1);
  }
  return pat == h;
}

}  // namespace service::net::records

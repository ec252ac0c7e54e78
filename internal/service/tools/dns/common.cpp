#include "service/tools/dns/common.h"

#include <algorithm>
#include <cmath>

#include "service/net/records/tags.h"
#include "service/tools/failure.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {

wire::Expected<std::string> ReadNameInput(std::string_view input) {
  std::string s = records::Trim(input);
  if (const auto scheme = s.find("://"); scheme != std::string::npos) {
    s.erase(0, scheme + 3);
    s.resize(std::min(s.size(), s.find_first_of("/?#")));
    if (const auto colon = s.rfind(':'); colon != std::string::npos) s.resize(colon);
  }
  if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
  if (const auto at = s.rfind('@'); at != std::string::npos) s.erase(0, at + 1);
  return ReadDomain(s);
}

wire::Expected<NameAndType> ReadNameAndType(std::string_view input, std::string_view fallback) {
  static constexpr std::string_view kTypes[] = {"A",     "AAAA", "CAA",   "CNAME", "DNSKEY", "DS",
                                                "HTTPS", "MX",   "NAPTR", "NS",    "PTR",    "SOA",
                                                "SRV",   "SVCB", "TLSA",  "TXT"};
  std::string s = records::Trim(input);
  NameAndType out{.name = "", .type = std::string(fallback)};
  if (const auto space = s.find_last_of(" \t"); space != std::string::npos) {
    const std::string type = text::AsciiUpper(s.substr(space + 1));
    bool known = false;
    for (std::string_view k : kTypes) known = known || k == type;
    if (!known) {
      return wire::Fail(wire::ErrorKind::kInvalidInput,
                        "expected a name, then optionally a record type such as MX; \"" +
                            s.substr(space + 1) + "\" is not a record type these tools ask for");
    }
    out.type = type;
    s.resize(space);
  }
  auto name = ReadNameInput(s);
  if (!name) return std::unexpected(name.error());
  out.name = *name;
  return out;
}

wire::Map NotLookedUp(std::string_view what, const wire::Error& e,
                      std::chrono::steady_clock::time_point start) {
  return FailedStep("lookup", e, start, {},
                    std::string(what) + " could not be looked up: " + e.message + ".");
}

std::string AliasIn(const dns::Answer& a, std::string_view name) {
  for (const dns::Record& r : a.answer) {
    if (r.type == "CNAME" && r.name == name && !r.data.empty()) return r.data[0];
  }
  return "";
}

}  // namespace service::tools

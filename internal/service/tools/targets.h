#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/net/egress/address.h"
#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// An http or https URL as the web tools take it: a bare host ("example.com",
// "example.com:8443/path") becomes https://; a host in Unicode becomes its
// xn-- form. `origin` is "scheme://host[:port]" without a default port.
struct WebTarget {
  std::string url;
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 literal without brackets
  std::uint16_t port = 0;
  std::string path;  // from the first "/", "/" when none was given
  std::string origin;
};
// Fails (kInvalidInput) with a sentence saying what was expected.
wire::Expected<WebTarget> ReadWebTarget(std::string_view input);

// The same URL with another path ("/robots.txt"), query dropped.
std::string WithPath(const WebTarget& t, std::string_view path);

// What the registry tools look up: a domain name, an IP address or an AS
// number ("AS13335", "as13335", "13335"). A URL or host:port gives its host.
struct LookupTarget {
  enum class Kind { kDomain, kAddress, kAsn };
  Kind kind = Kind::kDomain;
  std::string text;  // the domain, the address in canonical form, or the number
  egress::Address address{};
  std::uint32_t asn = 0;
};
wire::Expected<LookupTarget> ReadLookupTarget(std::string_view input);

// A host name or IP address from "host", "host:port", "[v6]" or a URL.
wire::Expected<std::string> ReadHost(std::string_view input);

// The registered domain of `host` ("www.example.co.uk" -> "example.co.uk")
// by the Public Suffix List of `env`; `host` itself when the list cannot
// tell (a public suffix, an unreadable list). Any thread.
std::string RegisteredDomain(const Env& env, const std::string& host);

// The time budget of one tool run, counted from its construction.
class Budget {
 public:
  // Lasts `total`, or the cap SetToolBudgetCap set when that is shorter.
  explicit Budget(std::chrono::milliseconds total);
  // What is left, never below zero, capped at `cap` when given.
  std::chrono::milliseconds Left(std::chrono::milliseconds cap = std::chrono::hours(1)) const;
  bool Over() const { return std::chrono::steady_clock::now() >= end_; }
  // When the run began.
  std::chrono::steady_clock::time_point Started() const { return start_; }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point end_;
};

// A run that gives up after this has its answer out before the desktop's
// 30-second exchange limit; the others keep to the short budget.
inline constexpr std::chrono::milliseconds kToolBudget{10'000};
inline constexpr std::chrono::milliseconds kLongToolBudget{27'000};

// Caps every Budget made from now on (zero: no cap, as at start), so that a
// service's tests can spend a run's budget at once. Any thread.
void SetToolBudgetCap(std::chrono::milliseconds cap);

// `e` with "ID: " in front, of the same kind.
inline wire::Error Prefixed(std::string_view id, const wire::Error& e) {
  return wire::Wrap(std::string(id) + ": ", e);
}
// A bad-input failure of tool `id`.
inline std::unexpected<wire::Error> BadInput(std::string_view id, std::string_view sentence) {
  return wire::Fail(wire::ErrorKind::kInvalidInput, std::string(id) + ": " + std::string(sentence));
}

// One JSON value of any kind (an RDAP reply, a search result list).
wire::Expected<wire::Value> ReadJson(std::string_view text);

// Milliseconds since `start`, to a tenth.
double MillisSince(std::chrono::steady_clock::time_point start);

}  // namespace service::tools

namespace service::tools {

// "1 cookie", "3 cookies", "2 addresses": `n` and `word`, with an s (es
// after an s) unless n is 1.
inline std::string Plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) +
         (n == 1                ? ""
          : word.ends_with('s') ? "es"
                                : "s");
}

}  // namespace service::tools

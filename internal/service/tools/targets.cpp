#include "service/tools/targets.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <memory>

#include "service/net/records/public_suffix.h"
#include "service/net/records/tags.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"
#include "wire/reader.h"

namespace service::tools {
namespace {

constexpr std::string_view kExpectUrl =
    "expected a URL or a host name, such as https://example.com/";

struct Authority {
  std::string host;
  std::string port;  // digits as given, or empty
};

// Splits "user@host:port" (userinfo dropped) or "[v6]:port".
wire::Expected<Authority> splitAuthority(std::string_view a) {
  if (const auto at = a.rfind('@'); at != std::string_view::npos) a.remove_prefix(at + 1);
  Authority out;
  if (a.starts_with('[')) {
    const auto close = a.find(']');
    if (close == std::string_view::npos)
      return wire::Fail(wire::ErrorKind::kInvalidInput, "missing ']'");
    out.host = std::string(a.substr(1, close - 1));
    if (close + 1 < a.size()) {
      if (a[close + 1] != ':')
        return wire::Fail(wire::ErrorKind::kInvalidInput, "expected ':' after ']'");
      out.port = std::string(a.substr(close + 2));
    }
  } else if (a.find(':') != a.rfind(':')) {
    out.host = std::string(a);  // a bare IPv6 address
  } else {
    const auto colon = a.find(':');
    out.host = std::string(a.substr(0, colon));
    if (colon != std::string_view::npos) {
      out.port = std::string(a.substr(colon + 1));
      if (out.port.empty()) return wire::Fail(wire::ErrorKind::kInvalidInput, "the port is empty");
    }
  }
  return out;
}

// A host as the tools name it: an IP literal in canonical form, or a
// domain name checked by ReadDomain after IDNA.
wire::Expected<std::string> checkHost(const std::string& host) {
  if (host.empty())
    return wire::Fail(wire::ErrorKind::kInvalidInput, "a host name or address is required");
  if (const auto a = egress::Address::Parse(host)) return a->text();
  if (host.find(':') != std::string::npos)
    return wire::Fail(wire::ErrorKind::kInvalidInput, "\"" + host + "\" is not an IPv6 address");
  auto d = ReadDomain(host);
  if (!d) return wire::Fail(wire::ErrorKind::kInvalidInput, d.error().message);
  return d;
}

wire::Expected<std::uint16_t> readPort(const std::string& text, std::uint16_t fallback) {
  if (text.empty()) return fallback;
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v == 0 || v > 65535)
    return wire::Fail(wire::ErrorKind::kInvalidInput, "the port must be 1 to 65535");
  return static_cast<std::uint16_t>(v);
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

std::string RegisteredDomain(const Env& env, const std::string& host) {
  auto base = records::OrganizationalDomain(host, env.publicSuffixList);
  return base && !base->empty() ? *base : host;
}

wire::Expected<WebTarget> ReadWebTarget(std::string_view input) {
  std::string s = records::Trim(input);
  if (s.empty()) return wire::Fail(wire::ErrorKind::kInvalidInput, std::string(kExpectUrl));
  if (auto scheme = HostlessScheme(s)) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "only http and https URLs can be checked, not " + *scheme + ":");
  }
  WebTarget t;
  std::string_view rest = s;
  if (const auto sep = rest.find("://"); sep != std::string_view::npos) {
    t.scheme = text::AsciiLower(rest.substr(0, sep));
    rest.remove_prefix(sep + 3);
    if (t.scheme != "http" && t.scheme != "https") {
      return wire::Fail(wire::ErrorKind::kInvalidInput,
                        "only http and https URLs can be checked, not " + t.scheme + ":");
    }
  } else {
    t.scheme = "https";
    if (rest.starts_with("//")) rest.remove_prefix(2);
  }
  const auto end = rest.find_first_of("/?#");
  auto auth = splitAuthority(rest.substr(0, end));
  if (!auth)
    return wire::Fail(auth.error().kind, auth.error().message + "; " + std::string(kExpectUrl));
  auto host = checkHost(auth->host);
  if (!host) return std::unexpected(host.error());
  const std::uint16_t defaultPort = t.scheme == "https" ? 443 : 80;
  auto port = readPort(auth->port, defaultPort);
  if (!port) return std::unexpected(port.error());
  t.host = *host;
  t.port = *port;
  std::string path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (const auto hash = path.find('#'); hash != std::string::npos) path.resize(hash);
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  const bool v6 = host->find(':') != std::string::npos;
  t.origin = t.scheme + "://" + (v6 ? "[" + t.host + "]" : t.host) +
             (t.port == defaultPort ? "" : ":" + std::to_string(t.port));
  // libcurl escapes what a URL cannot hold (spaces) and refuses control characters.
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  const std::string candidate = t.origin + path;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, candidate.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return wire::Fail(wire::ErrorKind::kInvalidInput, "\"" + s + "\" is not a usable URL");
  }
  char* full = nullptr;
  curl_url_get(u.get(), CURLUPART_URL, &full, 0);
  t.url = full ? full : candidate;
  curl_free(full);
  t.path = t.url.substr(std::min(t.url.size(), t.origin.size()));
  if (t.path.empty()) t.path = "/";
  return t;
}

std::string WithPath(const WebTarget& t, std::string_view path) {
  return t.origin + std::string(path);
}

wire::Expected<std::string> ReadHost(std::string_view input) {
  std::string s = records::Trim(input);
  if (s.empty())
    return wire::Fail(wire::ErrorKind::kInvalidInput, "a host name or address is required");
  if (const auto a = egress::Address::Parse(s)) return a->text();
  if (auto scheme = HostlessScheme(s)) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      NoHostIn(*scheme) + "; expected a host name or an address");
  }
  std::string_view rest = s;
  if (const auto sep = rest.find("://"); sep != std::string_view::npos) rest.remove_prefix(sep + 3);
  auto auth = splitAuthority(rest.substr(0, rest.find_first_of("/?#")));
  if (!auth) return std::unexpected(auth.error());
  if (auto p = readPort(auth->port, 1); !p) return std::unexpected(p.error());
  return checkHost(auth->host);
}

wire::Expected<LookupTarget> ReadLookupTarget(std::string_view input) {
  const std::string s = records::Trim(input);
  LookupTarget t;
  std::string_view digits = s;
  if (digits.size() > 2 && (digits[0] == 'a' || digits[0] == 'A') &&
      (digits[1] == 's' || digits[1] == 'S')) {
    digits.remove_prefix(2);
  }
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    unsigned long long n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || n > 4294967295ULL) {
      return wire::Fail(wire::ErrorKind::kInvalidInput,
                        "\"" + s + "\": an AS number is at most 4294967295");
    }
    t.kind = LookupTarget::Kind::kAsn;
    t.asn = static_cast<std::uint32_t>(n);
    t.text = std::to_string(n);
    return t;
  }
  constexpr std::string_view kExpectLookup =
      "expected a domain name, an IP address or an AS number such as AS64500";
  if (auto scheme = HostlessScheme(s)) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      NoHostIn(*scheme) + "; " + std::string(kExpectLookup));
  }
  auto host = ReadHost(s);
  if (!host) {
    return wire::Fail(host.error().kind, host.error().message + "; " + std::string(kExpectLookup));
  }
  t.text = *host;
  if (const auto a = egress::Address::Parse(*host)) {
    t.kind = LookupTarget::Kind::kAddress;
    t.address = *a;
  }
  return t;
}

namespace {
std::atomic<std::int64_t> budgetCapMillis{0};
}  // namespace

void SetToolBudgetCap(std::chrono::milliseconds cap) { budgetCapMillis = cap.count(); }

Budget::Budget(std::chrono::milliseconds total) {
  const std::int64_t cap = budgetCapMillis;
  if (cap > 0) total = std::min(total, std::chrono::milliseconds(cap));
  end_ = start_ + total;
}

std::chrono::milliseconds Budget::Left(std::chrono::milliseconds cap) const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      end_ - std::chrono::steady_clock::now());
  if (left.count() < 0) return std::chrono::milliseconds(0);
  return std::min(left, cap);
}

wire::Expected<wire::Value> ReadJson(std::string_view text) {
  wire::Object o;
  std::string wrapped = "{\"v\":";
  wrapped.append(text).append("}");
  if (auto r = wire::ReadPayload(wrapped, o); !r) {
    return wire::Fail(wire::ErrorKind::kSyntax, "not JSON: " + r.error().message);
  }
  return o.members->at("v");
}

double MillisSince(std::chrono::steady_clock::time_point start) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  return static_cast<double>(us / 100) / 10.0;
}

}  // namespace service::tools

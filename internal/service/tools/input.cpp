#include "service/tools/input.h"

#include <charconv>

#include "service/net/egress/address.h"
#include "service/net/records/tags.h"
#include "service/reports/domain.h"
#include "text/ascii_case.h"

namespace service::net {
namespace {

std::unexpected<wire::Error> invalid(std::string message) {
  return wire::Fail(wire::ErrorKind::kInvalidInput, std::move(message));
}

}  // namespace

std::optional<std::string> HostlessScheme(std::string_view input) {
  const std::string s = records::Trim(input);
  const auto colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string scheme = text::AsciiLower(s.substr(0, colon));
  if (scheme.front() < 'a' || scheme.front() > 'z') return std::nullopt;
  // RFC 3986 scheme characters; a dot is left out, so "host.example:x" stays a host.
  if (scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-") != std::string::npos)
    return std::nullopt;
  const std::string_view rest = std::string_view(s).substr(colon + 1);
  if (rest.starts_with("//") || rest.starts_with(':')) return std::nullopt;
  if (!rest.empty() && rest.front() >= '0' && rest.front() <= '9')
    return std::nullopt;  // host:port, host:22,80
  if (egress::Address::Parse(s.substr(0, s.find_first_of("/?# ")))) return std::nullopt;
  return scheme;
}

std::string NoHostIn(std::string_view scheme) {
  return "a " + std::string(scheme) + ": URI names no host";
}

wire::Expected<std::string> ReadDomain(std::string_view input) {
  std::string d = text::AsciiLower(records::Trim(input));
  if (!d.empty() && d.back() == '.') d.pop_back();
  if (d.empty()) return invalid("a domain name is required");
  bool unicode = false;
  for (const char c : d) unicode = unicode || static_cast<unsigned char>(c) >= 0x80;
  if (unicode) {
    // An IDN is looked up by its A-labels, made as a report makes them.
    auto name = service::reports::ParseDomain(d);
    std::string why = name ? "" : name.error().message;
    for (std::size_t i = 0; name && i < name->labels.size() && why.empty(); ++i) {
      const auto& label = name->labels[i];
      if (!label.error.empty()) why = "\"" + label.text + "\": " + label.error;
    }
    if (!why.empty()) return invalid(service::reports::NotInDns(d, why));
    d = name->ascii();
  }
  if (d.size() > 253) return invalid("\"" + d + "\" is longer than 253 characters");
  if (egress::Address::Parse(d))
    return invalid("\"" + d + "\" is an IP address, not a domain name");
  std::size_t start = 0;
  while (start <= d.size()) {
    const auto dot = d.find('.', start);
    const std::size_t end = dot == std::string::npos ? d.size() : dot;
    const std::size_t len = end - start;
    if (len == 0) return invalid("\"" + d + "\" has an empty label");
    if (len > 63) return invalid("\"" + d + "\" has a label longer than 63 characters");
    for (std::size_t i = start; i < end; ++i) {
      const char c = d[i];
      const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!ok) {
        return invalid("\"" + d + "\" holds a character a DNS name cannot have");
      }
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return d;
}

wire::Expected<HostPort> ReadHostPort(std::string_view input, std::uint16_t defaultPort) {
  if (auto scheme = HostlessScheme(input))
    return invalid(NoHostIn(*scheme) + "; expected a host name or an address");
  std::string_view s = input;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (const auto scheme = s.find("://"); scheme != std::string_view::npos)
    s.remove_prefix(scheme + 3);
  s = s.substr(0, s.find_first_of("/?#"));
  if (const auto at = s.rfind('@'); at != std::string_view::npos) s.remove_prefix(at + 1);
  HostPort hp;
  hp.port = defaultPort;
  std::string_view portText;
  if (!s.empty() && s.front() == '[') {
    const auto close = s.find(']');
    if (close == std::string_view::npos)
      return invalid("\"" + std::string(input) + "\": missing ']'");
    hp.host = std::string(s.substr(1, close - 1));
    if (close + 1 < s.size()) {
      if (s[close + 1] != ':')
        return invalid("\"" + std::string(input) + "\": expected ':' after ']'");
      portText = s.substr(close + 2);
    }
  } else if (s.find(':') != s.rfind(':')) {
    hp.host = std::string(s);  // a bare IPv6 address
  } else {
    const auto colon = s.find(':');
    hp.host = std::string(s.substr(0, colon));
    if (colon != std::string_view::npos) portText = s.substr(colon + 1);
    if (colon != std::string_view::npos && portText.empty()) {
      return invalid("\"" + std::string(input) + "\": the port is empty");
    }
  }
  if (hp.host.empty()) return invalid("a host name or address is required");
  if (!egress::Address::Parse(hp.host)) {
    auto d = ReadDomain(hp.host);
    if (!d) return std::unexpected(d.error());
    hp.host = *d;
  }
  if (!portText.empty()) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), v);
    if (ec != std::errc() || end != portText.data() + portText.size() || v == 0 || v > 65535) {
      return invalid("\"" + std::string(input) + "\": the port must be 1 to 65535");
    }
    hp.port = static_cast<std::uint16_t>(v);
  }
  return hp;
}

}  // namespace service::net

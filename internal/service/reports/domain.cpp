#include "service/reports/domain.h"

#include <cctype>

#include "service/reports/punycode.h"
#include "text/ascii_case.h"
#include "text/control.h"

namespace service::reports {
namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string DomainName::ascii() const {
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out.push_back('.');
    out.append(labels[i].ascii);
  }
  return out;
}

wire::Expected<DomainName> ParseDomain(std::string_view text) {
  if (text.empty()) return wire::Fail("domain: enter a domain name");
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || text::IsControl(ch)) {
      return wire::Fail("domain: a domain name holds no spaces or control characters");
    }
    if (c < 0x80 && !std::isalnum(c) && c != '-' && c != '_' && c != '.') {
      return wire::Fail("domain: the character '" + std::string(1, ch) +
                        "' cannot stand in a domain name (enter a name such as example.com, "
                        "not a URL or an e-mail address)");
    }
  }
  if (!DecodeUtf8(text)) return wire::Fail("domain: the name is not valid UTF-8");

  DomainName name;
  name.input = std::string(text);
  std::string_view rest = text;
  if (rest.ends_with('.')) {
    name.trailingDot = true;
    rest.remove_suffix(1);
  }
  if (rest.size() > kMaxNameLength) {
    return wire::Fail("domain: the name is longer than " + std::to_string(kMaxNameLength) +
                      " characters");
  }
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.empty()) return wire::Fail("domain: \"" + name.input + "\" has an empty label");
    Label l;
    l.text = std::string(label);
    for (char c : label) l.unicode = l.unicode || static_cast<unsigned char>(c) >= 0x80;
    if (l.unicode) {
      // Only ASCII letters are folded; full IDNA mapping is not applied.
      wire::Expected<std::string> encoded = wire::Fail("invalid UTF-8");
      if (auto points = DecodeUtf8(text::AsciiLower(label))) encoded = PunycodeEncode(*points);
      if (encoded) {
        l.ascii = "xn--" + *encoded;
      } else {
        l.ascii = text::AsciiLower(label);
        l.error = encoded.error().message;
      }
    } else {
      l.ascii = text::AsciiLower(label);
    }
    name.labels.push_back(std::move(l));
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  if (name.labels.size() == 4) {
    bool quad = true;
    for (const Label& l : name.labels) quad = quad && allDigits(l.text);
    if (quad) return wire::Fail("domain: " + name.input + " is an IP address, not a domain name");
  }
  return name;
}

}  // namespace service::reports

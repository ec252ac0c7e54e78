#include "service/reports/domain.h"

#include <idn2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "text/ascii_case.h"
#include "text/ascii_class.h"
#include "text/control.h"
#include "wire/utf8.h"

namespace service::reports {
namespace {

// IDNA2008 through the UTS 46 mapping, non-transitional: "ß" stays "ß".
constexpr int kIdnaFlags = IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT;

// The separators UTS 46 maps to a full stop (ideographic, fullwidth and
// halfwidth ideographic), so a name typed with them splits as it would in DNS.
constexpr std::string_view kDots[] = {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"};

bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool validUtf8(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const std::size_t n = wire::utf8::SequenceLength(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

struct Freer {
  void operator()(void* p) const { std::free(p); }
};

std::string codePointName(std::uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Why libidn2 refused `label` with `rc`, in words for the operator: the
// first code point that is refused on its own when there is one.
std::string idnaProblem(const std::string& label, int rc) {
  std::uint32_t* raw = nullptr;
  if (idn2_to_unicode_8z4z(label.c_str(), &raw, 0) == IDN2_OK) {
    const std::unique_ptr<std::uint32_t, Freer> points(raw);
    for (const std::uint32_t* p = raw; *p; ++p) {
      if (*p < 0x80) continue;
      const std::uint32_t one[2] = {*p, 0};
      char* out = nullptr;
      const int alone = idn2_to_ascii_4z(one, &out, kIdnaFlags);
      std::free(out);
      if (alone == IDN2_OK) continue;
      if (*p == 0xFFFD) {
        return "U+FFFD, the replacement character that stands in for text that could not be "
               "read (invalid UTF-8 or a lone surrogate), cannot stand in a domain name";
      }
      return codePointName(*p) + " is disallowed or unassigned in IDNA2008 domain names";
    }
  }
  return std::string("not a valid IDNA2008 label: ") + idn2_strerror(rc);
}

// Fills the A-label (and for an "xn--" label the U-label) or the error.
void convert(Label& l) {
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(l.text.c_str(), &raw, kIdnaFlags);
  const std::unique_ptr<char, Freer> ascii(raw);
  if (rc != IDN2_OK) {
    l.ascii = text::AsciiLower(l.text);
    l.error = idnaProblem(l.text, rc);
    return;
  }
  l.ascii = ascii.get();
  if (l.unicode) return;
  char* u = nullptr;
  if (idn2_to_unicode_8z8z(l.ascii.c_str(), &u, 0) == IDN2_OK) {
    const std::unique_ptr<char, Freer> unicode(u);
    l.uLabel = unicode.get();
  }
  bool ascii7 = true;
  for (char c : l.uLabel) ascii7 = ascii7 && static_cast<unsigned char>(c) < 0x80;
  if (ascii7) l.error = "the label decodes to plain ASCII, so it is no IDN";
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
    if (c < 0x80 && !text::IsAsciiAlnum(ch) && c != '-' && c != '_' && c != '.') {
      return wire::Fail("domain: the character '" + std::string(1, ch) +
                        "' cannot stand in a domain name (enter a name such as example.com, "
                        "not a URL or an e-mail address)");
    }
  }
  if (!validUtf8(text)) return wire::Fail("domain: the name is not valid UTF-8");

  DomainName name;
  name.input = std::string(text);
  std::string dotted(text);
  for (std::string_view dot : kDots) {
    for (std::size_t at = dotted.find(dot); at != std::string::npos; at = dotted.find(dot, at)) {
      dotted.replace(at, dot.size(), ".");
    }
  }
  std::string_view rest = dotted;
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
    if (l.unicode || text::AsciiLower(label.substr(0, 4)) == "xn--") {
      convert(l);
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

std::string RefusedUnicodeLabel(const DomainName& name) {
  for (const Label& l : name.labels) {
    if (l.unicode && !l.error.empty()) return "\"" + l.text + "\": " + l.error;
  }
  return "";
}

std::string NotInDns(std::string_view name, std::string_view why) {
  return "\"" + std::string(name) + "\" is not a name DNS can hold (" + std::string(why) + ")";
}

}  // namespace service::reports

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wire/error.h"

namespace service::reports {

// Longest name in octets, without the final dot (RFC 1035 wire limit less
// the length bytes).
inline constexpr std::size_t kMaxNameLength = 253;
inline constexpr std::size_t kMaxLabelLength = 63;

struct Label {
  std::string text;      // as given
  std::string ascii;     // lower-case A-label form ("xn--..." for a non-ASCII label)
  bool unicode = false;  // the given label holds non-ASCII characters
  std::string uLabel;    // the Unicode form of a valid "xn--" label
  // Why a non-ASCII or "xn--" label is no IDNA2008 label (UTS 46 mapping,
  // non-transitional), if it is not.
  std::string error;
};

// A name split into labels, as accepted for a report.
struct DomainName {
  std::string input;
  std::vector<Label> labels;
  bool trailingDot = false;

  // Labels' A-label forms joined with dots, without the final dot.
  std::string ascii() const;
};

// Accepts what can be a DNS name: 1 to 253 octets (one final dot allowed),
// non-empty labels of letters, digits, hyphens, underscores and non-ASCII
// UTF-8 characters; not an IP address. Non-ASCII and "xn--" labels are
// converted by IDNA2008 with the UTS 46 mapping (libidn2); a label that
// cannot be converted keeps its reason in Label::error. The checks of a
// report judge the rest (label lengths, hyphens, the top-level domain, the
// IDN form). Fails with a message that says what is wrong. Any thread.
wire::Expected<DomainName> ParseDomain(std::string_view text);

// The first label typed in Unicode that IDNA2008 refuses (a U+FFFD that
// stands in for unreadable text, a disallowed or unassigned code point), as
// "\"label\": why"; empty when there is none. Such a name is refused at every
// entry point, in the words of NotInDns.
std::string RefusedUnicodeLabel(const DomainName& name);

// "\"NAME\" is not a name DNS can hold (WHY)".
std::string NotInDns(std::string_view name, std::string_view why);

}  // namespace service::reports

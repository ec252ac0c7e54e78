#include "service/reports/local_checks.h"

#include <array>
#include <string>
#include <utility>

#include "protocol/words.h"
#include "text/ascii_class.h"
#include "wire/values.h"

namespace service::reports {
namespace {

using protocol::check_status::kFail;
using protocol::check_status::kInfo;
using protocol::check_status::kPass;
using protocol::check_status::kWarn;

using wire::Number;
using wire::Text;
using wire::Texts;

bool ldh(char c) { return text::IsAsciiAlnum(c) || c == '-'; }

// A check is an ID, a category, a title and a function of the name.
class FnCheck final : public Check {
 public:
  using Fn = Outcome (*)(const DomainName&);
  FnCheck(std::string_view id, std::string_view category, std::string_view title, Fn fn)
      : id_(id), category_(category), title_(title), fn_(fn) {}
  std::string_view ID() const override { return id_; }
  std::string_view Category() const override { return category_; }
  std::string_view Title() const override { return title_; }
  Outcome Run(const DomainName& name, std::stop_token) const override { return fn_(name); }

 private:
  std::string_view id_, category_, title_;
  Fn fn_;
};

Outcome nameLength(const DomainName& name) {
  const std::string ascii = name.ascii();
  Outcome o;
  o.evidence["name"] = Text(ascii);
  o.evidence["length"] = Number(static_cast<double>(ascii.size()));
  o.evidence["limit"] = Number(kMaxNameLength);
  if (ascii.size() <= kMaxNameLength) {
    o.status = kPass;
    o.explanation = "The name is " + std::to_string(ascii.size()) + " octets long, within the " +
                    std::to_string(kMaxNameLength) + "-octet limit of DNS.";
  } else {
    o.status = kFail;
    o.explanation = "In its ASCII form the name is " + std::to_string(ascii.size()) +
                    " octets long; DNS allows at most " + std::to_string(kMaxNameLength) + ".";
  }
  return o;
}

Outcome labelLength(const DomainName& name) {
  Outcome o;
  wire::List labels;
  std::vector<std::string> tooLong;
  for (const Label& l : name.labels) {
    wire::Map entry;
    entry["label"] = Text(l.ascii);
    entry["length"] = Number(static_cast<double>(l.ascii.size()));
    labels.push_back(wire::Value::Of(std::move(entry)));
    if (l.ascii.size() > kMaxLabelLength) tooLong.push_back(l.ascii);
  }
  o.evidence["labels"] = wire::Value::Of(std::move(labels));
  o.evidence["limit"] = Number(kMaxLabelLength);
  o.evidence["too_long"] = Texts(tooLong);
  if (tooLong.empty()) {
    o.status = kPass;
    o.explanation = "Every label is at most " + std::to_string(kMaxLabelLength) + " octets long.";
  } else {
    o.status = kFail;
    o.explanation = std::to_string(tooLong.size()) + " label(s) exceed the DNS limit of " +
                    std::to_string(kMaxLabelLength) + " octets.";
  }
  return o;
}

Outcome labelCharacters(const DomainName& name) {
  std::vector<std::string> badChars, edgeHyphen, underscore;
  for (const Label& l : name.labels) {
    const std::string& a = l.ascii;
    bool bad = false, under = false;
    for (char c : a) {
      if (c == '_') {
        under = true;
      } else if (!ldh(c)) {
        bad = true;
      }
    }
    if (bad) badChars.push_back(a);
    if (under) underscore.push_back(a);
    if (a.starts_with('-') || a.ends_with('-')) edgeHyphen.push_back(a);
  }
  Outcome o;
  o.evidence["invalid_characters"] = Texts(badChars);
  o.evidence["leading_or_trailing_hyphen"] = Texts(edgeHyphen);
  o.evidence["underscore"] = Texts(underscore);
  o.evidence["rule"] = Text("letters, digits and hyphens; no hyphen at either end (RFC 1123)");
  if (!badChars.empty() || !edgeHyphen.empty()) {
    o.status = kFail;
    o.explanation = "Some labels break the host name rule: letters, digits and inner hyphens only.";
  } else if (!underscore.empty()) {
    o.status = kWarn;
    o.explanation =
        "Underscores are allowed in DNS records (such as _dmarc) but not in host "
        "names, so this name cannot name a host.";
  } else {
    o.status = kPass;
    o.explanation = "Every label holds only letters, digits and inner hyphens.";
  }
  return o;
}

Outcome tldPresent(const DomainName& name) {
  Outcome o;
  const std::string& tld = name.labels.back().ascii;
  o.evidence["labels"] = Number(static_cast<double>(name.labels.size()));
  o.evidence["tld"] = Text(tld);
  if (name.labels.size() < 2) {
    o.status = kFail;
    o.explanation = "The name has a single label and no top-level domain.";
  } else if (tld.find_first_not_of("0123456789") == std::string::npos) {
    o.status = kFail;
    o.explanation = "The top-level domain \"" + tld + "\" is all digits, which no TLD may be.";
  } else if (tld.size() < 2) {
    o.status = kWarn;
    o.explanation = "The top-level domain \"" + tld + "\" has one character; no such TLD exists.";
  } else {
    o.status = kPass;
    o.explanation = "The name ends in the top-level domain \"" + tld + "\".";
  }
  return o;
}

Outcome idnForm(const DomainName& name) {
  Outcome o;
  wire::List mapped;
  std::vector<std::string> invalid;
  for (const Label& l : name.labels) {
    if (!l.unicode && !l.ascii.starts_with("xn--")) continue;
    wire::Map entry;
    if (l.unicode) {
      entry["u_label"] = Text(l.text);
      entry["a_label"] = l.error.empty() ? Text(l.ascii) : wire::Value();
    } else {
      entry["a_label"] = Text(l.ascii);
      entry["u_label"] = l.error.empty() ? Text(l.uLabel) : wire::Value();
    }
    if (!l.error.empty()) {
      entry["error"] = Text(l.error);
      invalid.push_back(l.text + ": " + l.error);
    }
    mapped.push_back(wire::Value::Of(std::move(entry)));
  }
  const bool idn = !mapped.empty();
  o.evidence["labels"] = wire::Value::Of(std::move(mapped));
  o.evidence["invalid"] = Texts(invalid);
  o.evidence["rules"] = Text("IDNA2008 with the UTS 46 mapping, non-transitional");
  if (!invalid.empty()) {
    o.status = kFail;
    o.explanation =
        "Some internationalised labels are not valid IDNA2008 labels, so DNS cannot "
        "hold the name: ";
    for (std::size_t i = 0; i < invalid.size(); ++i) {
      if (i > 0) o.explanation += "; ";
      o.explanation += invalid[i];
    }
    o.explanation += ".";
  } else if (idn) {
    o.status = kInfo;
    o.explanation =
        "The name is internationalised; in DNS it travels in its xn-- (Punycode) form, "
        "shown beside each label.";
  } else {
    o.status = kPass;
    o.explanation = "The name is plain ASCII; no IDN conversion is needed.";
  }
  return o;
}

Outcome reservedHyphens(const DomainName& name) {
  std::vector<std::string> reserved;
  for (const Label& l : name.labels) {
    if (l.ascii.size() >= 4 && l.ascii.compare(2, 2, "--") == 0 && !l.ascii.starts_with("xn--")) {
      reserved.push_back(l.ascii);
    }
  }
  Outcome o;
  o.evidence["labels"] = Texts(reserved);
  if (reserved.empty()) {
    o.status = kPass;
    o.explanation = "No label has hyphens in its third and fourth positions.";
  } else {
    o.status = kWarn;
    o.explanation =
        "Hyphens in the third and fourth positions are reserved for encodings such "
        "as xn-- (RFC 5891); these labels use them otherwise.";
  }
  return o;
}

Outcome specialUse(const DomainName& name) {
  struct Special {
    std::string_view suffix;
    std::string_view rfc;
  };
  static constexpr std::array kSpecial{
      Special{"localhost", "RFC 6761"},   Special{"invalid", "RFC 6761"},
      Special{"test", "RFC 6761"},        Special{"example", "RFC 6761"},
      Special{"example.com", "RFC 6761"}, Special{"example.net", "RFC 6761"},
      Special{"example.org", "RFC 6761"}, Special{"local", "RFC 6762"},
      Special{"onion", "RFC 7686"},       Special{"home.arpa", "RFC 8375"},
      Special{"alt", "RFC 9476"},
  };
  const std::string ascii = name.ascii();
  Outcome o;
  for (const Special& s : kSpecial) {
    if (ascii == s.suffix || ascii.ends_with("." + std::string(s.suffix))) {
      o.status = kWarn;
      o.explanation = "The name lies under the special-use domain \"" + std::string(s.suffix) +
                      "\" (" + std::string(s.rfc) + "), which the public DNS does not serve.";
      o.evidence["special_use"] = Text(s.suffix);
      o.evidence["reference"] = Text(s.rfc);
      return o;
    }
  }
  o.status = kPass;
  o.explanation = "The name is not under a special-use domain.";
  o.evidence["special_use"] = wire::Value();
  return o;
}

Outcome normalizedForm(const DomainName& name) {
  const std::string ascii = name.ascii();
  Outcome o;
  o.evidence["input"] = Text(name.input);
  o.evidence["normalized"] = Text(ascii);
  if (ascii == name.input) {
    o.status = kPass;
    o.explanation = "The name is already in its normal form.";
  } else {
    o.status = kInfo;
    o.explanation =
        "In normal form (lower case, ASCII, no final dot) the name reads " + ascii + ".";
  }
  return o;
}

}  // namespace

std::vector<std::shared_ptr<const Check>> LocalChecks() {
  static const std::vector<std::shared_ptr<const Check>> kChecks{
      std::make_shared<FnCheck>("name-length", "syntax", "Name length", &nameLength),
      std::make_shared<FnCheck>("label-length", "syntax", "Label lengths", &labelLength),
      std::make_shared<FnCheck>("label-characters", "syntax", "Label characters", &labelCharacters),
      std::make_shared<FnCheck>("tld-present", "syntax", "Top-level domain", &tldPresent),
      std::make_shared<FnCheck>("idn-form", "idn", "IDN and Punycode form", &idnForm),
      std::make_shared<FnCheck>("reserved-hyphens", "syntax", "Reserved hyphen positions",
                                &reservedHyphens),
      std::make_shared<FnCheck>("special-use", "policy", "Special-use domains", &specialUse),
      std::make_shared<FnCheck>("normalized-form", "syntax", "Normal form", &normalizedForm),
  };
  return kChecks;
}

}  // namespace service::reports

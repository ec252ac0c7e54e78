#include "service/net/records/spf.h"

#include <arpa/inet.h>

#include <charconv>
#include <optional>
#include <set>

#include "service/net/records/tags.h"
#include "service/net/records/txt.h"
#include "text/ascii_case.h"

namespace service::net::records {
namespace {

bool validPrefix(std::string_view text, int max) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v >= 0 && v <= max;
}

// "192.0.2.0/24" or "2001:db8::/32".
bool validNetwork(std::string_view value, bool v6) {
  const auto slash = value.find('/');
  const std::string addr(value.substr(0, slash));
  unsigned char buf[16];
  if (inet_pton(v6 ? AF_INET6 : AF_INET, addr.c_str(), buf) != 1) return false;
  return slash == std::string_view::npos || validPrefix(value.substr(slash + 1), v6 ? 128 : 32);
}

// Whether the lookups of one a, mx or exists term find nothing; an error
// when they could not be made.
wire::Expected<bool> voidLookup(const dns::Resolver& resolver, const SpfTerm& t,
                                const std::string& target) {
  std::vector<std::string_view> types{"A"};
  if (t.name == "a") types.push_back("AAAA");  // either family may be the sender's
  if (t.name == "mx") types = {"MX"};
  bool found = false;
  for (const std::string_view type : types) {
    auto ans = resolver.Query(target, type);
    if (!ans) return std::unexpected(ans.error());
    if (!ans->Ok() && !ans->NxDomain()) {
      return wire::Fail("DNS query " + target + " " + std::string(type) + ": " + ans->rcodeText);
    }
    found = found || !ans->OfType(type).empty();
  }
  return !found;
}

struct Walker {
  const dns::Resolver& resolver;
  SpfReport& report;
  std::set<std::string> seen;

  // Looks up the name of an a, mx or exists term of `domain`'s record, to
  // count void lookups; a name with macros depends on the sender and is
  // left alone.
  void lookUp(const SpfTerm& t, const std::string& domain) {
    if (t.name != "a" && t.name != "mx" && t.name != "exists") return;
    if (report.lookups > kSpfLookupLimit) return;  // evaluation stops at the limit
    std::string target = t.value.empty() || t.value[0] == '/' ? domain : t.value;
    target = text::AsciiLower(target.substr(0, target.find('/')));
    if (target.empty() || target.find('%') != std::string::npos) return;
    const auto empty = voidLookup(resolver, t, target);
    const std::string term = t.name + ":" + target;
    if (!empty) {
      report.warnings.push_back(term + " could not be looked up (" + empty.error().message + ")");
    } else if (*empty) {
      report.voidLookups.push_back(term);
    }
  }

  // Counts the lookups of an included or redirected domain's record.
  void follow(const std::string& domain, const std::string& via, int depth) {
    if (seen.contains(domain)) {
      report.errors.push_back(via + " loops back to " + domain);
      return;
    }
    if (depth > kSpfLookupLimit) return;  // the count is over the limit already
    seen.insert(domain);
    report.includes.push_back(domain);
    auto txt = FindTxt(resolver, domain, "v=spf1");
    if (!txt) {
      report.errors.push_back(via + ": " + txt.error().message);
      return;
    }
    if (txt->records.empty() && (txt->rcode == "NXDOMAIN" || txt->answers == 0)) {
      report.voidLookups.push_back(via);
    }
    if (txt->records.size() != 1) {
      report.errors.push_back(
          via + (txt->records.empty() ? " has no SPF record" : " has more than one SPF record"));
      return;
    }
    std::vector<std::string> errs;
    const auto terms = ParseSpf(txt->records[0], errs);
    for (const std::string& e : errs) report.errors.push_back(via + ": " + e);
    walk(terms, domain, depth + 1);
    seen.erase(domain);
  }

  void walk(const std::vector<SpfTerm>& terms, const std::string& domain, int depth) {
    bool hasAll = false;
    for (const SpfTerm& t : terms) hasAll = hasAll || t.name == "all";
    for (const SpfTerm& t : terms) {
      if (t.name == "redirect" && hasAll) continue;  // ignored next to all (RFC 7208 6.1)
      if (t.lookup) ++report.lookups;
      lookUp(t, domain);
      if ((t.name == "include" || t.name == "redirect") && !t.value.empty()) {
        follow(text::AsciiLower(t.value), t.name + (t.name == "include" ? ":" : "=") + t.value,
               depth);
      }
    }
  }
};

}  // namespace

std::vector<SpfTerm> ParseSpf(std::string_view record, std::vector<std::string>& errors) {
  std::vector<SpfTerm> terms;
  const auto words = Split(record, ' ');
  for (std::size_t i = 1; i < words.size(); ++i) {  // words[0] is "v=spf1"
    std::string_view w = words[i];
    SpfTerm t;
    const auto eq = w.find('=');
    const auto colon = w.find(':');
    if (eq != std::string_view::npos && (colon == std::string_view::npos || eq < colon)) {
      t.name = text::AsciiLower(w.substr(0, eq));
      t.value = std::string(w.substr(eq + 1));
      t.lookup = t.name == "redirect";
      if ((t.name == "redirect" || t.name == "exp") && t.value.empty()) {
        errors.push_back(t.name + "= needs a domain");
      }
      terms.push_back(std::move(t));
      continue;
    }
    t.qualifier = '+';
    if (!w.empty() && (w[0] == '+' || w[0] == '-' || w[0] == '~' || w[0] == '?')) {
      t.qualifier = w[0];
      w.remove_prefix(1);
    }
    const auto sep = w.find_first_of(":/");
    t.name = text::AsciiLower(w.substr(0, sep));
    if (sep != std::string_view::npos)
      t.value = std::string(w.substr(w[sep] == ':' ? sep + 1 : sep));
    if (t.name == "all") {
      if (!t.value.empty()) errors.push_back("\"" + std::string(w) + "\" takes no value");
    } else if (t.name == "include" || t.name == "exists") {
      t.lookup = true;
      if (t.value.empty()) errors.push_back(t.name + " needs a domain");
    } else if (t.name == "a" || t.name == "mx" || t.name == "ptr") {
      t.lookup = true;
    } else if (t.name == "ip4" || t.name == "ip6") {
      if (!validNetwork(t.value, t.name == "ip6")) {
        errors.push_back("\"" + std::string(w) + "\" is not a valid " + t.name + " network");
      }
    } else {
      errors.push_back("unknown term \"" + words[i] + "\"");
    }
    terms.push_back(std::move(t));
  }
  return terms;
}

wire::Expected<SpfReport> CheckSpf(const dns::Resolver& resolver, std::string_view domain) {
  SpfReport r;
  r.domain = text::AsciiLower(domain);
  auto txt = FindTxt(resolver, r.domain, "v=spf1");
  if (!txt) return std::unexpected(txt.error());
  r.records = txt->records;
  if (r.records.empty()) return r;
  if (r.records.size() > 1) {
    r.errors.push_back("more than one SPF record: receivers treat this as a permanent error");
    return r;
  }
  r.record = r.records[0];
  r.terms = ParseSpf(r.record, r.errors);
  for (std::size_t i = 0; i < r.terms.size(); ++i) {
    const SpfTerm& t = r.terms[i];
    if (t.name == "all") {
      r.all = std::string(1, t.qualifier) + "all";
      if (i + 1 < r.terms.size()) r.warnings.push_back("terms after \"all\" are never used");
      if (t.qualifier == '+')
        r.warnings.push_back("\"+all\" lets any host send mail for the domain");
    }
    if (t.name == "ptr") r.warnings.push_back("\"ptr\" is slow and deprecated (RFC 7208 5.5)");
    if (t.name == "exp" || t.name == "redirect") {
      for (std::size_t j = i + 1; j < r.terms.size(); ++j) {
        if (r.terms[j].name == t.name) r.errors.push_back(t.name + "= appears more than once");
      }
    }
  }
  Walker w{resolver, r, {r.domain}};
  w.walk(r.terms, r.domain, 0);
  if (r.lookups > kSpfLookupLimit) {
    r.errors.push_back(std::to_string(r.lookups) + " DNS lookups, more than the limit of " +
                       std::to_string(kSpfLookupLimit));
  }
  const auto voids = static_cast<int>(r.voidLookups.size());
  if (voids > kSpfVoidLookupLimit) {
    std::string terms;
    for (const std::string& v : r.voidLookups) terms += (terms.empty() ? "" : ", ") + v;
    r.errors.push_back(std::to_string(voids) + " void DNS lookups (" + terms +
                       " find nothing), more than the limit of " +
                       std::to_string(kSpfVoidLookupLimit) + " (RFC 7208 4.6.4)");
  }
  bool redirect = false;
  for (const SpfTerm& t : r.terms) redirect = redirect || t.name == "redirect";
  if (r.all.empty() && !redirect) {
    r.warnings.push_back("no \"all\" at the end: mail from other hosts gets a neutral result");
  }
  return r;
}

}  // namespace service::net::records

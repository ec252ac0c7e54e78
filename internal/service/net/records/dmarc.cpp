#include "service/net/records/dmarc.h"

#include <charconv>

#include "service/net/records/public_suffix.h"
#include "service/net/records/tags.h"
#include "service/net/records/txt.h"
#include "text/ascii_case.h"

namespace service::net::records {
namespace {

bool oneOf(const std::string& v, std::initializer_list<std::string_view> allowed) {
  for (std::string_view a : allowed) {
    if (v == a) return true;
  }
  return false;
}

// "mailto:a@b.example!10m, mailto:c@d.example" -> the addresses.
std::vector<std::string> addresses(const std::string& tag, const std::string& value,
                                   std::vector<std::string>& errors) {
  std::vector<std::string> out;
  for (const std::string& uri : Split(value, ',')) {
    std::string u = uri.substr(0, uri.find('!'));  // a size limit may follow
    if (text::AsciiLower(std::string_view(u).substr(0, 7)) != "mailto:") {
      errors.push_back(tag + " \"" + uri + "\" is not a mailto: address");
      continue;
    }
    u = u.substr(7);
    if (u.find('@') == std::string::npos) {
      errors.push_back(tag + " \"" + uri + "\" has no e-mail address");
      continue;
    }
    out.push_back(u);
  }
  return out;
}

}  // namespace

namespace {

// The domain's own record, or else (RFC 7489 6.6.3) the record of its
// organizational domain, which then applies.
wire::Expected<TxtMatch> findRecord(const dns::Resolver& resolver, DmarcReport& r,
                                    const std::string& suffixList) {
  auto txt = FindTxt(resolver, r.name, "v=DMARC1");
  if (!txt || !txt->records.empty()) return txt;
  auto org = OrganizationalDomain(r.domain, suffixList);
  if (!org) {
    r.warnings.push_back("the organizational domain is unknown: " + org.error().message);
  } else {
    r.organizationalDomain = *org;
  }
  if (!r.organizationalDomain.empty() && r.organizationalDomain != r.domain) {
    const std::string orgName = "_dmarc." + r.organizationalDomain;
    auto orgTxt = FindTxt(resolver, orgName, "v=DMARC1");
    if (!orgTxt) return std::unexpected(orgTxt.error());
    if (!orgTxt->records.empty()) {
      r.inherited = true;
      r.name = orgName;
      txt = std::move(orgTxt);
    }
  }
  return txt;
}

// The policy tags: p, sp, and the alignment modes.
void readPolicy(const TagList& tags, DmarcReport& r) {
  if (const std::string* p = tags.Find("p")) {
    r.policy = text::AsciiLower(*p);
    if (!oneOf(r.policy, {"none", "quarantine", "reject"})) {
      r.errors.push_back("p=" + *p + " is not none, quarantine or reject");
    }
  } else {
    r.errors.push_back("the p tag (policy) is missing");
  }
  r.subdomainPolicy = r.policy;
  if (const std::string* sp = tags.Find("sp")) {
    r.subdomainTag = true;
    r.subdomainPolicy = text::AsciiLower(*sp);
    if (!oneOf(r.subdomainPolicy, {"none", "quarantine", "reject"})) {
      r.errors.push_back("sp=" + *sp + " is not none, quarantine or reject");
    }
  }
  for (const char* name : {"adkim", "aspf"}) {
    const std::string* v = tags.Find(name);
    if (!v) continue;
    const std::string m = text::AsciiLower(*v);
    std::string& target = std::string_view(name) == "adkim" ? r.dkimAlignment : r.spfAlignment;
    if (m == "r") {
      target = "relaxed";
    } else if (m == "s") {
      target = "strict";
    } else {
      r.errors.push_back(std::string(name) + "=" + *v + " is not r or s");
    }
  }
}

}  // namespace

wire::Expected<DmarcReport> CheckDmarc(const dns::Resolver& resolver, std::string_view domain,
                                       const std::string& suffixList) {
  DmarcReport r;
  r.domain = text::AsciiLower(domain);
  r.name = "_dmarc." + r.domain;
  auto txt = findRecord(resolver, r, suffixList);
  if (!txt) return std::unexpected(txt.error());
  r.records = txt->records;
  if (r.records.empty()) return r;
  if (r.records.size() > 1) {
    r.errors.push_back("more than one DMARC record: receivers ignore them all");
    return r;
  }
  r.record = r.records[0];
  const TagList tags = ParseTags(r.record);
  r.errors = tags.errors;
  if (tags.tags.empty() || tags.tags[0].first != "v" || tags.tags[0].second != "DMARC1") {
    r.errors.push_back("the record must start with v=DMARC1");
  }
  readPolicy(tags, r);
  if (const std::string* pct = tags.Find("pct")) {
    int v = -1;
    const auto [end, ec] = std::from_chars(pct->data(), pct->data() + pct->size(), v);
    if (ec != std::errc() || end != pct->data() + pct->size() || v < 0 || v > 100) {
      r.errors.push_back("pct=" + *pct + " is not a whole number from 0 to 100");
    } else {
      r.percent = v;
    }
  }
  if (const std::string* rua = tags.Find("rua")) r.aggregate = addresses("rua", *rua, r.errors);
  if (const std::string* ruf = tags.Find("ruf")) r.forensic = addresses("ruf", *ruf, r.errors);

  if (r.AppliedPolicy() == "none") {
    r.warnings.push_back(r.AppliedTag() + " only monitors: failing mail is delivered");
  }
  if (r.percent < 100) {
    r.warnings.push_back("pct=" + std::to_string(r.percent) +
                         ": the policy applies to part of the failing mail only");
  }
  if (r.aggregate.empty()) r.warnings.push_back("no rua: no aggregate reports are sent");
  return r;
}

}  // namespace service::net::records

#include "service/net/checks/check_fns.h"
#include "service/net/checks/lookup.h"
#include "service/net/egress/http_fetch.h"
#include "service/net/records/dmarc.h"
#include "service/net/records/mta_sts.h"
#include "service/net/records/tags.h"
#include "service/net/records/txt.h"
#include "service/net/reply.h"
#include "text/ascii_case.h"
#include "text/ascii_class.h"

namespace service::net::checks {
namespace {

bool alnum(std::string_view s) {
  for (char c : s) {
    if (!text::IsAsciiAlnum(c)) return false;
  }
  return true;
}

// Whether `domain` publishes a null MX (RFC 7505): it accepts no mail, so
// policies for mail delivered to it do not apply.
bool acceptsNoMail(const Env& env, std::string_view domain) {
  const auto mx = MxHosts(env, domain);
  return mx && mx->nullMx;
}

bool httpsUrl(std::string_view s) {
  return text::AsciiLower(s.substr(0, 8)) == "https://" && s.size() > 8;
}

// The verdict on a fetched MTA-STS policy: valid, enforced, and covering
// every MX host.
Outcome policyVerdict(const Env& env, std::string_view domain, std::string_view body,
                      wire::Map ev) {
  const records::StsPolicy p = records::ParseStsPolicy(body);
  ev["policy"] = MapValue({{"version", Text(p.version)},
                           {"mode", Text(p.mode)},
                           {"mx", Texts(p.mx)},
                           {"max_age", Number(static_cast<double>(p.maxAge))},
                           {"errors", Texts(p.errors)}});
  if (!p.errors.empty())
    return {kFail, "The MTA-STS policy is invalid: " + p.errors[0] + ".", std::move(ev)};
  if (p.mode == "none")
    return {kWarn, "The MTA-STS policy is in mode none: it is being withdrawn.", std::move(ev)};
  auto mx = MxHosts(env, domain);
  if (!mx) {
    // Without the MX hosts, whether the policy covers them is not known.
    ev["error"] = Text(mx.error().message);
    return {kWarn,
            "The MX records could not be looked up (" + mx.error().message +
                "), so whether the MTA-STS policy covers every MX host is not known.",
            std::move(ev)};
  }
  std::vector<std::string> uncovered;
  for (const auto& h : mx->hosts) {
    bool covered = false;
    for (const std::string& pat : p.mx) covered = covered || records::StsMxMatches(pat, h.host);
    if (!covered) uncovered.push_back(h.host);
  }
  if (!uncovered.empty()) {
    ev["uncovered_mx"] = Texts(uncovered);
    return {
        kFail,
        "MX host " + uncovered[0] +
            " matches no mx line of the MTA-STS policy: senders in enforce mode would refuse it.",
        std::move(ev)};
  }
  if (p.mode == "testing")
    return {kWarn, "The MTA-STS policy is in testing mode: failures are reported, not enforced.",
            std::move(ev)};
  return {kPass, "MTA-STS in enforce mode, covering every MX host.", std::move(ev)};
}

}  // namespace

Outcome CheckDmarcPolicy(const Env& env, std::string_view domain, std::stop_token) {
  auto r = records::CheckDmarc(env.resolver, domain, env.publicSuffixList);
  if (!r) return NoAnswer(kWarn, "The DMARC record", r.error());
  wire::Map ev{{"name", Text(r->name)},
               {"organizational_domain", Text(r->organizationalDomain)},
               {"inherited", Bool(r->inherited)},
               {"records", Texts(r->records)},
               {"policy", Text(r->policy)},
               {"subdomain_policy", Text(r->subdomainPolicy)},
               {"applied_policy", Text(r->AppliedPolicy())},
               {"percent", Number(r->percent)},
               {"aggregate_reports", Texts(r->aggregate)},
               {"errors", Texts(r->errors)},
               {"warnings", Texts(r->warnings)}};
  const std::string& org = r->organizationalDomain;
  if (!r->Found()) {
    const std::string orgToo = !org.empty() && org != r->domain
                                   ? " nor at _dmarc." + org + ", its organizational domain"
                                   : "";
    return {kFail,
            "No DMARC record at _dmarc." + r->domain + orgToo +
                ": mail that fails SPF and DKIM is not acted on.",
            std::move(ev)};
  }
  // Whose record is judged, when it is not the domain's own.
  const std::string whose =
      r->inherited ? "No DMARC record of its own; the record of its organizational domain " + org +
                         " at " + r->name + " applies. "
                   : "";
  if (!r->Valid())
    return {kFail, whose + "The DMARC record is invalid: " + r->errors[0] + ".", std::move(ev)};
  if (!r->Enforcing())
    return {kWarn,
            whose + "DMARC policy " + r->AppliedTag() +
                " only monitors: mail that fails is still delivered.",
            std::move(ev)};
  if (!r->warnings.empty())
    return {kWarn, whose + "DMARC policy " + r->AppliedTag() + ", but " + r->warnings[0] + ".",
            std::move(ev)};
  return {kPass,
          whose + "DMARC policy " + r->AppliedTag() +
              " applies to all failing mail, with aggregate reports.",
          std::move(ev)};
}

Outcome CheckMtaSts(const Env& env, std::string_view domain, std::stop_token stop) {
  const std::string name = "_mta-sts." + std::string(domain);
  auto txt = records::FindTxt(env.resolver, name, "v=STSv1");
  if (!txt) return NoAnswer(kWarn, "The MTA-STS record", txt.error());
  wire::Map ev{{"name", Text(name)}, {"records", Texts(txt->records)}};
  if (txt->records.empty()) {
    if (acceptsNoMail(env, domain)) {
      ev["null_mx"] = Bool(true);
      return {kInfo, "No MTA-STS record, and none is needed: the domain accepts no mail (null MX).",
              std::move(ev)};
    }
    return {kWarn,
            "No MTA-STS record: sending servers may deliver over unencrypted or unverified "
            "connections.",
            std::move(ev)};
  }
  if (txt->records.size() > 1)
    return {kFail, "More than one MTA-STS record: senders ignore them all.", std::move(ev)};
  const records::TagList tags = records::ParseTags(txt->records[0]);
  const std::string* id = tags.Find("id");
  if (!id || id->empty() || id->size() > 32 || !alnum(*id)) {
    return {kFail, "The MTA-STS record needs an id of 1 to 32 letters and digits.", std::move(ev)};
  }
  ev["id"] = Text(*id);
  if (stop.stop_requested()) return Stopped();

  const std::string url =
      env.mtaStsPolicyUrl ? env.mtaStsPolicyUrl(domain)
                          : "https://mta-sts." + std::string(domain) + "/.well-known/mta-sts.txt";
  ev["policy_url"] = Text(url);
  egress::FetchOptions o;
  o.timeout = env.connectTimeout;
  o.maxRedirects = 0;  // RFC 8461 3.3: the policy fetch must not follow redirects
  o.verifyTls = env.verifyTls;
  auto fetched = egress::Fetch(env.resolver, url, env.egress, o);
  if (!fetched) {
    ev["error"] = Text(fetched.error().message);
    return {kFail, "The MTA-STS policy could not be fetched: " + fetched.error().message,
            std::move(ev)};
  }
  ev["http_status"] = Number(static_cast<double>(fetched->status));
  if (fetched->status != 200) {
    return {kFail,
            "The MTA-STS policy URL answered HTTP " + std::to_string(fetched->status) +
                " instead of 200.",
            std::move(ev)};
  }
  return policyVerdict(env, domain, fetched->body, std::move(ev));
}

Outcome CheckTlsRpt(const Env& env, std::string_view domain, std::stop_token) {
  const std::string name = "_smtp._tls." + std::string(domain);
  auto txt = records::FindTxt(env.resolver, name, "v=TLSRPTv1");
  if (!txt) return NoAnswer(kWarn, "The TLS-RPT record", txt.error());
  wire::Map ev{{"name", Text(name)}, {"records", Texts(txt->records)}};
  if (txt->records.empty()) {
    if (acceptsNoMail(env, domain)) {
      ev["null_mx"] = Bool(true);
      return {kInfo, "No TLS-RPT record, and none is needed: the domain accepts no mail (null MX).",
              std::move(ev)};
    }
    return {kWarn, "No TLS-RPT record: nobody hears of failed TLS deliveries to the domain.",
            std::move(ev)};
  }
  if (txt->records.size() > 1)
    return {kFail, "More than one TLS-RPT record: senders ignore them all.", std::move(ev)};
  const records::TagList tags = records::ParseTags(txt->records[0]);
  const std::string* rua = tags.Find("rua");
  if (!rua) return {kFail, "The TLS-RPT record has no rua tag.", std::move(ev)};
  const auto uris = records::Split(*rua, ',');
  ev["rua"] = Texts(uris);
  for (const std::string& u : uris) {
    const std::string l = text::AsciiLower(u);
    if (!l.starts_with("mailto:") && !l.starts_with("https://")) {
      return {kFail, "TLS-RPT rua \"" + u + "\" is neither mailto: nor https:.", std::move(ev)};
    }
  }
  if (uris.empty()) return {kFail, "The TLS-RPT rua tag is empty.", std::move(ev)};
  return {kPass, "TLS-RPT reports go to " + uris[0] + ".", std::move(ev)};
}

Outcome CheckBimi(const Env& env, std::string_view domain, std::stop_token) {
  const std::string name = "default._bimi." + std::string(domain);
  auto txt = records::FindTxt(env.resolver, name, "v=BIMI1");
  if (!txt) return NoAnswer(kWarn, "The BIMI record", txt.error());
  wire::Map ev{{"name", Text(name)}, {"records", Texts(txt->records)}};
  if (txt->records.empty())
    return {kInfo, "No BIMI record: mail clients show no brand logo (optional).", std::move(ev)};
  if (txt->records.size() > 1) return {kFail, "More than one BIMI record.", std::move(ev)};
  const records::TagList tags = records::ParseTags(txt->records[0]);
  const std::string* logo = tags.Find("l");
  const std::string* authority = tags.Find("a");
  ev["logo"] = Text(logo ? *logo : "");
  ev["authority"] = Text(authority ? *authority : "");
  if (logo && logo->empty() && (!authority || authority->empty())) {
    return {kInfo, "The BIMI record declines to publish a logo.", std::move(ev)};
  }
  if (!logo || !httpsUrl(*logo) || !text::AsciiLower(*logo).ends_with(".svg")) {
    return {kFail, "The BIMI l= tag must be an https URL of an SVG logo.", std::move(ev)};
  }
  if (authority && !authority->empty() && !httpsUrl(*authority)) {
    return {kFail, "The BIMI a= tag must be an https URL of the logo certificate.", std::move(ev)};
  }
  auto dmarc = records::CheckDmarc(env.resolver, domain, env.publicSuffixList);
  if (!dmarc) return NoAnswer(kWarn, "The DMARC record the BIMI logo depends on", dmarc.error());
  const bool enforcing = dmarc->Enforcing() && dmarc->percent == 100;
  ev["dmarc_enforcing"] = Bool(enforcing);
  if (!enforcing) {
    return {kWarn,
            "A BIMI record exists, but mail clients show the logo only under a DMARC policy of "
            "quarantine or reject at pct=100.",
            std::move(ev)};
  }
  // The logo itself, through the egress filter: a mail client that cannot
  // fetch it shows none.
  egress::FetchOptions o;
  o.timeout = env.connectTimeout;
  o.verifyTls = env.verifyTls;
  auto fetched = egress::Fetch(env.resolver, *logo, env.egress, o);
  if (!fetched && egress::IsRefusal(fetched.error())) {
    // This service may not reach it; that says nothing about the logo.
    ev["logo_error"] = Text(fetched.error().message);
    return {kPass,
            "A BIMI record with an SVG logo, under an enforcing DMARC policy (the logo itself was "
            "not fetched: " +
                fetched.error().message + ").",
            std::move(ev)};
  }
  if (!fetched) {
    ev["logo_error"] = Text(fetched.error().message);
    return {kWarn, "The BIMI logo could not be fetched: " + fetched.error().message + ".",
            std::move(ev)};
  }
  ev["logo_http_status"] = Number(static_cast<double>(fetched->status));
  if (fetched->status != 200) {
    return {kFail,
            "The BIMI logo URL answered HTTP " + std::to_string(fetched->status) +
                " instead of 200: mail clients show no logo.",
            std::move(ev)};
  }
  return {kPass, "A BIMI record with an SVG logo, under an enforcing DMARC policy.", std::move(ev)};
}

}  // namespace service::net::checks

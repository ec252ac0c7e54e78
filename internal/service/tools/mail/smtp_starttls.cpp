#include "protocol/words.h"
#include "service/net/checks/lookup.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/mail/dane.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/mail/smtp_targets.h"
#include "service/tools/net_names.h"
#include "service/tools/tls_json.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "smtp-starttls";
namespace status = protocol::check_status;
constexpr std::int64_t kExpirySoonDays = 14;

// What one host's STARTTLS shows, judged: the word, and the problems in
// order of weight.
struct Judged {
  std::string_view status = status::kPass;
  std::vector<std::string> problems;
  wire::Map json;
};

Judged judge(const Env& env, const SmtpRun& run, const SmtpRun::Host& h) {
  Judged j;
  const auto fail = [&](std::string p) {
    j.status = status::kFail;
    j.problems.insert(j.problems.begin(), std::move(p));
  };
  const auto warn = [&](std::string p) {
    if (j.status == status::kPass) j.status = status::kWarn;
    j.problems.push_back(std::move(p));
  };
  if (!h.probe) {
    fail(h.error);
    return j;
  }
  const SmtpProbe& p = *h.probe;
  if (!p.tls) {
    if (p.error.empty() && p.ehlo && !p.starttlsOffered) {
      fail("STARTTLS is not offered: mail to it travels in clear text");
    } else {
      fail(p.error);
    }
    return j;
  }
  const egress::TlsSession& t = *p.tls;
  j.json["tls"] = MapValue(TlsSessionJson(t));

  // DANE (RFC 7672): TLSA records at _PORT._tcp.HOST, trusted only when
  // DNSSEC-validated.
  const std::string tlsaName = "_" + std::to_string(run.tlsaPort) + "._tcp." + h.name;
  wire::Map dane{{"name", Text(tlsaName)}};
  // A SERVFAIL hides the records; it does not show there are none.
  auto ans = checks::LookUp(env, tlsaName, "TLSA", {.dnssec = true});
  std::vector<TlsaMatch> matches;
  if (!ans) {
    dane["error"] = Text(ans.error().message);
  } else {
    matches = MatchTlsa(ans->OfType("TLSA"), t.chain);
    dane["authenticated"] = Bool(ans->authenticated);
    dane["records"] = TlsaJson(matches);
  }
  bool usable = false, matched = false;
  for (const TlsaMatch& m : matches) {
    if (m.usage >= 2 && m.usage <= 3 && m.selector >= 0 && m.selector <= 1 && m.matchingType >= 0 &&
        m.matchingType <= 2) {
      usable = true;
      matched = matched || m.matches;
    }
  }
  dane["present"] = Bool(!matches.empty());
  if (usable) dane["matched"] = Bool(matched);
  j.json["dane"] = MapValue(std::move(dane));

  if (!t.chain.empty() && t.chain.front().daysLeft < 0) fail("the certificate has expired");
  if (usable && !matched) {
    fail("no TLSA record matches the certificate: senders that check DANE will not deliver");
  }
  if (usable && matched && ans && !ans->authenticated) {
    warn(
        "the TLSA records match, but the resolver did not validate them with DNSSEC, which DANE "
        "needs");
  }
  if (!t.verified && !matched) warn("the certificate chain is not trusted: " + t.verifyResult);
  if (!t.nameMatches) warn("the certificate does not name " + h.name);
  if (t.protocol == "TLSv1" || t.protocol == "TLSv1.1" || t.protocol == "SSLv3") {
    warn(t.protocol + " is outdated; TLS 1.2 or later is expected");
  }
  if (!t.chain.empty() && t.chain.front().daysLeft >= 0 &&
      t.chain.front().daysLeft < kExpirySoonDays) {
    warn("the certificate expires in " +
         Plural(static_cast<std::size_t>(t.chain.front().daysLeft), "day"));
  }
  return j;
}

}  // namespace

wire::Expected<wire::Map> SmtpStarttls(const Env& env, std::string_view input) {
  auto run = RunSmtp(kId, env, input, true);
  if (!run) return std::unexpected(run.error());
  wire::Map reply;
  if (!run->domain.empty()) reply["domain"] = Text(run->domain);
  if (run->nullMx) {
    reply["hosts"] = wire::Value::Of(wire::List{});
    reply["status"] = Text(status::kInfo);
    reply["verdict"] = Text(run->domain + " publishes a null MX: it accepts no mail.");
    return reply;
  }
  if (run->implicitMx) reply["implicit_mx"] = Bool(true);
  std::vector<wire::Map> extra;
  std::string_view worst = status::kPass;
  std::string worstHost, worstProblem;
  for (const SmtpRun::Host& h : run->hosts) {
    Judged j = judge(env, *run, h);
    const bool worse = (j.status == status::kFail && worst != status::kFail) ||
                       (j.status == status::kWarn && worst == status::kPass);
    if (worse) {
      worst = j.status;
      worstHost = h.name;
      worstProblem = j.problems.empty() ? "" : j.problems[0];
    }
    j.json["status"] = Text(j.status);
    j.json["problems"] = Texts(j.problems);
    extra.push_back(std::move(j.json));
  }
  reply["hosts"] = SmtpHostsJson(*run, std::move(extra));
  reply["status"] = Text(worst);
  if (worst == status::kPass) {
    reply["verdict"] =
        Text(Plural(run->hosts.size(), "mail host") +
             " checked: each offers STARTTLS with a certificate it can be trusted by "
             "(a trusted chain or a matching DANE record) that names the host.");
  } else {
    reply["verdict"] = Text(worstHost + ": " + worstProblem + ".");
  }
  return reply;
}

}  // namespace service::tools

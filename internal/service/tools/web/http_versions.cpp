#include "service/net/egress/http_fetch.h"
#include "service/net/egress/pin.h"
#include "service/net/egress/policy.h"
#include "service/net/egress/tls_probe.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "service/tools/web/redirect_walk.h"
#include "service/tools/web/web_tools.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "http-versions";

// The protocol IDs of an Alt-Svc value ("h3=\":443\"; ma=86400, h3-29=...").
std::vector<std::string> altSvcProtocols(const std::string& value) {
  std::vector<std::string> out;
  for (const std::string& entry : records::Split(value, ',')) {
    const auto eq = entry.find('=');
    if (eq != std::string::npos)
      out.push_back(text::AsciiLower(records::Trim(entry.substr(0, eq))));
  }
  return out;
}

}  // namespace

wire::Expected<wire::Map> HttpVersions(const Env& env, std::string_view input) {
  auto target = ReadWebTarget(input);
  if (!target) return std::unexpected(Prefixed(kId, target.error()));
  const Budget budget(kToolBudget);

  // HTTP/1.1 alone, so that the answer says whether the server speaks it.
  egress::FetchOptions o = WebFetchOptions(env, budget);
  o.http1Only = true;
  o.maxRedirects = 0;
  o.maxBody = 1024;
  auto one = egress::Fetch(env.resolver, target->url, env.egress, o);
  if (!one && egress::IsRefusal(one.error())) return std::unexpected(Prefixed(kId, one.error()));
  wire::Map h1;
  std::vector<std::string> alt;
  std::string altValue;
  if (one) {
    h1["supported"] = Bool(one->statusLine.starts_with("HTTP/1.1"));
    h1["status"] = Number(static_cast<double>(one->status));
    h1["status_line"] = Text(one->statusLine);
    if (const std::string* a = FindHeader(one->headers, "alt-svc")) {
      altValue = *a;
      alt = altSvcProtocols(*a);
    }
  } else {
    h1["supported"] = Bool(false);
    h1["error"] = Text(one.error().message);
  }

  // HTTP/2 is chosen in the TLS handshake (ALPN).
  wire::Map h2;
  bool h2ok = false;
  if (target->scheme != "https") {
    h2["supported"] = Bool(false);
    h2["note"] = Text("browsers use HTTP/2 over TLS only; give an https URL to test it");
  } else {
    auto pin = egress::ResolvePinned(env.resolver, target->host, target->port, env.egress);
    if (!pin) return FailedAt(kId, "lookup", pin.error(), budget.Started());
    auto tls = egress::ProbeTls(*pin, budget.Left(env.connectTimeout), {"h2", "http/1.1"});
    if (!tls) {
      h2["supported"] = Bool(false);
      h2["error"] = Text(tls.error().message);
    } else if (env.verifyTls && (!tls->verified || !tls->nameMatches)) {
      // A client stops at a certificate it does not accept, before any
      // HTTP/2 request: the same check the HTTP/1.1 request went through.
      h2["supported"] = Bool(false);
      h2["alpn_offered_by_server"] = Text(tls->alpn);
      h2["error"] =
          Text("the certificate is not accepted: " +
               (!tls->nameMatches ? "it does not name " + target->host : tls->verifyResult));
    } else {
      h2ok = tls->alpn == "h2";
      h2["supported"] = Bool(h2ok);
      h2["alpn"] = Text(tls->alpn.empty() ? "none (the server chose no protocol)" : tls->alpn);
      h2["tls_protocol"] = Text(tls->protocol);
    }
  }
  if (!one && h2.contains("error")) {
    return FailedAt(kId, "request", one.error(), budget.Started());
  }

  bool h3 = false;
  for (const std::string& p : alt) h3 = h3 || p == "h3" || p.starts_with("h3-");
  wire::Map h3m{{"advertised", Bool(h3)}};
  if (!altValue.empty()) h3m["alt_svc"] = Text(altValue);
  h3m["note"] = Text("advertised through Alt-Svc; QUIC itself is not tried");

  std::vector<std::string> spoken;
  if (h1.at("supported").asBool()) spoken.push_back("HTTP/1.1");
  if (h2ok) spoken.push_back("HTTP/2");
  if (h3) spoken.push_back("HTTP/3 (advertised)");
  std::string verdict;
  for (const std::string& s : spoken) verdict += (verdict.empty() ? "" : ", ") + s;
  return wire::Map{{"url", Text(target->url)},
                   {"verdict", Text(verdict.empty() ? "no HTTP version answered" : verdict)},
                   {"http1_1", MapValue(std::move(h1))},
                   {"http2", MapValue(std::move(h2))},
                   {"http3", MapValue(std::move(h3m))}};
}

}  // namespace service::tools

#include <openssl/ct.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <set>

#include "service/net/egress/http_fetch.h"
#include "service/net/egress/pin.h"
#include "service/net/egress/policy.h"
#include "service/net/egress/tls_probe.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/net/tool_settings.h"
#include "service/tools/dates.h"
#include "service/tools/failure.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "service/tools/tool_options.h"
#include "service/tools/web/redirect_walk.h"
#include "service/tools/web/web_tools.h"
#include "text/hex.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "cert-transparency";
constexpr std::size_t kShownCertificates = 25;
constexpr std::size_t kSearchBody = 4 * 1024 * 1024;

std::string hex(const unsigned char* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(text::HexDigit(p[i] >> 4u));
    out.push_back(text::HexDigit(p[i]));
  }
  return out;
}

// The SCTs the leaf certificate carries in its extension, one object each.
wire::List embeddedScts(const std::string& der) {
  wire::List out;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!x) return out;
  auto* scts =
      static_cast<STACK_OF(SCT)*>(X509_get_ext_d2i(x, NID_ct_precert_scts, nullptr, nullptr));
  for (int i = 0; scts && i < sk_SCT_num(scts); ++i) {
    const SCT* s = sk_SCT_value(scts, i);
    unsigned char* id = nullptr;
    const std::size_t idLen = SCT_get0_log_id(s, &id);
    const std::uint64_t ms = SCT_get_timestamp(s);
    const int sig = SCT_get_signature_nid(s);
    out.push_back(
        MapValue({{"version", Number(SCT_get_version(s) == SCT_VERSION_V1 ? 1 : 0)},
                  {"log_id", Text(hex(id, idLen))},
                  {"timestamp", Text(FormatDate(static_cast<std::int64_t>(ms / 1000)))},
                  {"signature_algorithm", Text(sig == NID_undef ? "unknown" : OBJ_nid2ln(sig))}}));
  }
  SCT_LIST_free(scts);
  X509_free(x);
  return out;
}

const wire::Value* member(const wire::Value& v, const char* key) {
  if (v.kind() != wire::Value::Kind::kMap) return nullptr;
  auto it = v.asMap().find(key);
  return it == v.asMap().end() ? nullptr : &it->second;
}

const std::string* textMember(const wire::Value& v, const char* key) {
  const wire::Value* m = member(v, key);
  return m && m->kind() == wire::Value::Kind::kText ? &m->asText() : nullptr;
}

// The certificates the search service knows for `domain`: a JSON list of
// objects with issuer_name, name_value, not_before, not_after, serial_number.
wire::Map search(const Env& env, const std::string& domain, const Budget& budget) {
  const std::string url = FillDomain(env.tools.ctSearchUrl, domain);
  wire::Map m{{"url", Text(url)}};
  auto o = WebFetchOptions(env, budget);
  o.maxBody = kSearchBody;
  auto r = egress::Fetch(env.resolver, url, env.egress, o);
  if (!r) {
    m["error"] = Text(r.error().message);
    return m;
  }
  if (r->status != 200) {
    m["error"] = Text("the search answered " + r->statusLine);
    return m;
  }
  if (r->bodyTruncated) {
    m["error"] = Text("the search answer is larger than " + std::to_string(kSearchBody) + " bytes");
    return m;
  }
  auto json = ReadJson(r->body);
  if (!json || json->kind() != wire::Value::Kind::kList) {
    m["error"] = Text("the search answer is not a JSON list");
    return m;
  }
  struct Entry {
    std::string notBefore, notAfter, issuer, serial, id;
    std::vector<std::string> names;
  };
  std::vector<Entry> entries;
  std::set<std::string> serials;
  for (const wire::Value& v : json->asList()) {
    const std::string* serial = textMember(v, "serial_number");
    if (serial && !serials.insert(*serial).second)
      continue;  // a precertificate and its certificate
    Entry e;
    if (serial) e.serial = *serial;
    if (auto* s = textMember(v, "not_before")) e.notBefore = *s;
    if (auto* s = textMember(v, "not_after")) e.notAfter = *s;
    if (auto* s = textMember(v, "issuer_name")) e.issuer = *s;
    if (auto* s = textMember(v, "name_value")) e.names = records::Split(*s, '\n');
    if (const wire::Value* id = member(v, "id"); id && id->kind() == wire::Value::Kind::kNumber) {
      e.id = std::to_string(static_cast<long long>(id->asNumber()));
    }
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.notBefore > b.notBefore; });
  wire::List shown;
  std::set<std::string> issuers;
  for (const Entry& e : entries) {
    issuers.insert(e.issuer);
    if (shown.size() >= kShownCertificates) continue;
    wire::Map c{{"issuer", Text(e.issuer)},
                {"names", Texts(e.names)},
                {"not_before", Text(e.notBefore)},
                {"not_after", Text(e.notAfter)},
                {"serial", Text(e.serial)}};
    if (!e.id.empty()) c["id"] = Text(e.id);
    shown.push_back(MapValue(std::move(c)));
  }
  m["certificates_found"] = Number(static_cast<double>(entries.size()));
  m["issuers"] = Texts(std::vector<std::string>(issuers.begin(), issuers.end()));
  m["latest"] = wire::Value::Of(std::move(shown));
  return m;
}

}  // namespace

wire::Expected<wire::Map> CertTransparency(const Env& env, std::string_view input) {
  auto target = ReadHostPort(input, 443);
  if (!target) return BadInput(kId, target.error().message);
  const Budget budget(kToolBudget);
  wire::Map site{{"host", Text(target->host)}, {"port", Number(target->port)}};
  bool siteOk = false;
  auto pin = egress::ResolvePinned(env.resolver, target->host, target->port, env.egress);
  if (!pin) {
    if (egress::IsRefusal(pin.error())) return std::unexpected(Prefixed(kId, pin.error()));
    site["error"] = Text(pin.error().message);
  } else if (auto tls = egress::ProbeTls(*pin, budget.Left(env.connectTimeout)); !tls) {
    site["address"] = Text(pin->address.text());
    site["error"] = Text(tls.error().message);
  } else {
    siteOk = true;
    wire::List scts = embeddedScts(tls->chain.empty() ? std::string() : tls->chain.front().der);
    site["address"] = Text(pin->address.text());
    site["sct_count"] = Number(static_cast<double>(scts.size()));
    site["embedded_scts"] = wire::Value::Of(std::move(scts));
    if (!tls->chain.empty()) {
      site["subject"] = Text(tls->chain.front().subject);
      site["issuer"] = Text(tls->chain.front().issuer);
      site["serial"] = Text(tls->chain.front().serial);
    }
  }
  wire::Map logs;
  if (egress::Address::Parse(target->host)) {
    logs["error"] = Text("the log search takes a domain name, not an address");
  } else {
    logs = search(env, target->host, budget);
  }
  const bool searchOk = !logs.contains("error");
  if (!siteOk && !searchOk) {
    return FailedAt(
        kId, "TLS handshake and log search",
        wire::Error{site.at("error").asText() + "; the log search: " + logs.at("error").asText(),
                    wire::ErrorKind::kTransport},
        budget.Started());
  }
  std::string verdict;
  if (siteOk) {
    const double n = site.at("sct_count").asNumber();
    verdict = n >= 2   ? "the certificate carries " + std::to_string(static_cast<int>(n)) + " SCTs"
              : n == 1 ? "the certificate carries one SCT; browsers ask for two or more"
                       : "the certificate carries no embedded SCT";
  } else {
    verdict = "no TLS answer from " + target->host;
  }
  return wire::Map{{"domain", Text(target->host)},
                   {"verdict", Text(verdict)},
                   {"certificate", MapValue(std::move(site))},
                   {"log_search", MapValue(std::move(logs))}};
}

}  // namespace service::tools

#include "service/tools/mail/smtp_targets.h"

#include <algorithm>

#include "service/net/checks/lookup.h"
#include "service/net/egress/address.h"
#include "service/net/egress/pin.h"
#include "service/net/egress/policy.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"

namespace service::tools {

wire::Expected<SmtpRun> RunSmtp(std::string_view id, const Env& env, std::string_view input,
                                bool startTls) {
  const std::string text = records::Trim(input);
  SmtpRun run;
  std::uint16_t port = env.tools.smtpPort;
  // A port or an address names one host; a name alone is a mail domain.
  const bool oneHost = text.find(':') != std::string::npos ||
                       egress::Address::Parse(text).has_value() || text.starts_with('[');
  if (oneHost) {
    auto hp = ReadHostPort(text, env.tools.smtpPort);
    if (!hp) return BadInput(id, hp.error().message);
    // DANE records are published for the port the input names, else 25.
    const bool hasPort = text.starts_with('[') ? text.find("]:") != std::string::npos
                                               : std::count(text.begin(), text.end(), ':') == 1;
    if (hasPort) run.tlsaPort = hp->port;
    port = hp->port;
    run.hosts.push_back({.name = hp->host});
  } else {
    auto domain = ReadNameInput(text);
    if (!domain) return BadInput(id, domain.error().message);
    run.domain = *domain;
    auto mx = checks::MxHosts(env, *domain);
    if (!mx) return std::unexpected(Prefixed(id, mx.error()));
    if (mx->nullMx) {
      run.nullMx = true;
      return run;
    }
    for (const checks::MxHost& h : mx->hosts) {
      if (run.hosts.size() < kMaxSmtpHosts)
        run.hosts.push_back({.name = h.host, .preference = h.preference});
    }
    if (run.hosts.empty()) {
      run.implicitMx = true;
      run.hosts.push_back({.name = *domain});
    }
  }
  // One bound for the whole run, however many hosts it talks to; each host
  // gets its share of what is left, so a silent first MX host leaves time
  // for the others.
  const auto deadline = std::chrono::steady_clock::now() + env.connectTimeout;
  std::optional<wire::Error> refusal;
  std::size_t refused = 0;
  for (std::size_t i = 0; i < run.hosts.size(); ++i) {
    SmtpRun::Host& h = run.hosts[i];
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      h.error = "not contacted: the time for this run was used up";
      continue;
    }
    const auto share = now + (deadline - now) / static_cast<long>(run.hosts.size() - i);
    auto pin = egress::ResolvePinned(env.resolver, h.name, port, env.egress);
    if (!pin) {
      h.error = pin.error().message;
      h.refused = egress::IsRefusal(pin.error());
      if (h.refused && !refusal) refusal = pin.error();
      refused += h.refused;
      continue;
    }
    h.probe = ProbeSmtp(*pin, startTls, share);
  }
  if (refused == run.hosts.size() && refusal) return std::unexpected(Prefixed(id, *refusal));
  return run;
}

wire::Value SmtpHostsJson(const SmtpRun& run, std::vector<wire::Map> extra) {
  wire::List l;
  for (std::size_t i = 0; i < run.hosts.size(); ++i) {
    const SmtpRun::Host& h = run.hosts[i];
    wire::Map m = h.probe ? SmtpProbeJson(*h.probe) : wire::Map{{"host", Text(h.name)}};
    if (h.preference >= 0) m["preference"] = Number(h.preference);
    if (!h.error.empty()) m["error"] = Text(h.error);
    if (h.refused) m["refused"] = Bool(true);
    if (i < extra.size()) {
      for (auto& [k, v] : extra[i]) m[k] = std::move(v);
    }
    l.push_back(MapValue(std::move(m)));
  }
  return wire::Value::Of(std::move(l));
}

}  // namespace service::tools

#include <array>
#include <chrono>

#include "service/net/checks/check_fns.h"
#include "wire/writer.h"

namespace service::net::checks {
namespace {

constexpr std::array kChecks{
    NetCheck{"ns", "dns", "Name servers", &CheckNs},
    NetCheck{"soa", "dns", "Start of authority", &CheckSoa},
    NetCheck{"mx", "mail", "Mail exchangers", &CheckMx},
    NetCheck{"spf", "mail", "SPF record", &CheckSpfRecord},
    NetCheck{"mx-reverse-dns", "mail", "Reverse DNS of the mail hosts", &CheckMxReverseDns},
    NetCheck{"dmarc", "mail", "DMARC policy", &CheckDmarcPolicy},
    NetCheck{"mta-sts", "mail", "MTA-STS", &CheckMtaSts},
    NetCheck{"tls-rpt", "mail", "SMTP TLS reporting", &CheckTlsRpt},
    NetCheck{"dnssec", "dns", "DNSSEC", &CheckDnssec},
    NetCheck{"caa", "dns", "CAA records", &CheckCaa},
    NetCheck{"ipv6", "dns", "IPv6 records", &CheckIpv6},
    NetCheck{"bimi", "mail", "BIMI record", &CheckBimi},
};
constexpr std::size_t kHistoric = 5;  // the first five; the rest are modern

}  // namespace

std::span<const NetCheck> AllChecks() { return kChecks; }

std::vector<const NetCheck*> ProfileChecks(std::string_view profile) {
  std::vector<const NetCheck*> out;
  const bool historic = profile == "historic" || profile == "full";
  const bool modern = profile == "modern" || profile == "full";
  for (std::size_t i = 0; i < kChecks.size(); ++i) {
    if ((i < kHistoric && historic) || (i >= kHistoric && modern)) out.push_back(&kChecks[i]);
  }
  return out;
}

engine::types::Result RunCheck(const NetCheck& check, const Env& env, std::string_view domain,
                               std::stop_token stop) {
  engine::types::Result r;
  r.ID = std::string(check.id);
  r.Category = std::string(check.category);
  r.ObservedAt = wire::Time::NowUTC();
  const auto started = std::chrono::steady_clock::now();
  Finding f = stop.stop_requested() ? Stopped() : check.run(env, domain, stop);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  r.Status = std::move(f.status);
  r.Explanation = std::move(f.explanation);
  r.Evidence.bytes = wire::WriteObject(wire::Object::Of(std::move(f.evidence)));
  r.Vantage = env.resolver.Describe();
  r.DurationMs = static_cast<std::int32_t>(ms.count());
  r.Provenance = "velmora-service";
  return r;
}

}  // namespace service::net::checks

#include <array>

#include "service/net/checks/check_fns.h"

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
constexpr std::size_t kHistoricChecks = 5;  // the first five; the rest are modern

}  // namespace

std::span<const NetCheck> AllChecks() { return kChecks; }

std::vector<const NetCheck*> ProfileChecks(std::string_view profile) {
  std::vector<const NetCheck*> out;
  namespace names = protocol::profile;
  const bool historic = profile == names::kHistoric || profile == names::kFull;
  const bool modern = profile == names::kModern || profile == names::kFull;
  for (std::size_t i = 0; i < kChecks.size(); ++i) {
    if ((i < kHistoricChecks && historic) || (i >= kHistoricChecks && modern))
      out.push_back(&kChecks[i]);
  }
  return out;
}

}  // namespace service::net::checks

#include "verdict_zones.h"

namespace testnet {
namespace {

// SOA, one name server and its address for `apex`.
std::vector<std::string> base(const std::string& apex) {
  return {
      apex + ". 3600 IN SOA ns1." + apex + ". hostmaster." + apex + ". 1 7200 3600 1209600 3600",
      apex + ". 3600 IN NS ns1." + apex + ".", "ns1." + apex + ". 3600 IN A 127.0.0.1"};
}

std::vector<std::string> with(std::vector<std::string> zone, const std::vector<std::string>& more) {
  zone.insert(zone.end(), more.begin(), more.end());
  return zone;
}

}  // namespace

std::vector<ZoneToSign> SignedVerdictZones() {
  return {
      {"expired.test",
       with(
           base("expired.test"),
           {"expired.test. 300 IN A 192.0.2.40", "expired.test. 300 IN MX 10 mx.expired.test.",
            "mx.expired.test. 300 IN A 192.0.2.41", "expired.test. 300 IN TXT \"v=spf1 mx -all\""}),
       {.inception = "20251101000000", .expiration = "20251201000000"}},
      {"stale.test",
       with(base("stale.test"), {"stale.test. 300 IN A 192.0.2.46"}),
       {.inception = "20251101000000",
        .expiration = "20251201000000",
        .keyInception = "20251101000000",
        .keyExpiration = "20251201000000"}},
      {"dsother.test",
       with(base("dsother.test"), {"dsother.test. 300 IN A 192.0.2.45"}),
       {.dsOfOtherKey = true}},
      {"nsec3.test",
       with(base("nsec3.test"), {"nsec3.test. 300 IN A 192.0.2.85"}),
       {.nsec3 = true}},
      {"wild.test", with(base("wild.test"),
                         {"wild.test. 300 IN A 192.0.2.80", "www.wild.test. 300 IN A 192.0.2.81",
                          "*.wild.test. 300 IN A 192.0.2.82"})},
  };
}

std::vector<std::string> VerdictZones() {
  std::vector<std::string> all;
  for (auto zone : {
           with(base("voids.test"),
                {"voids.test. 300 IN TXT \"v=spf1 a:nx1.voids.test a:nx2.voids.test "
                 "a:nx3.voids.test mx -all\"",
                 "voids.test. 300 IN MX 10 mx.voids.test.", "mx.voids.test. 300 IN A 192.0.2.51"}),
           with(base("mxalias.test"), {"mxalias.test. 300 IN MX 10 mail.mxalias.test.",
                                       "mail.mxalias.test. 300 IN CNAME host.mxalias.test.",
                                       "host.mxalias.test. 300 IN A 192.0.2.52"}),
           with(base("aliases.test"), {"www.aliases.test. 300 IN CNAME good.test."}),
           with(base("dmarcorg.test"),
                {"_dmarc.dmarcorg.test. 300 IN TXT \"v=DMARC1; p=reject; sp=reject; "
                 "rua=mailto:d@dmarcorg.test\"",
                 "mail.dmarcorg.test. 300 IN A 192.0.2.60"}),
           with(base("dmarcsp.test"),
                {"_dmarc.dmarcsp.test. 300 IN TXT \"v=DMARC1; p=reject; sp=none; "
                 "rua=mailto:d@dmarcsp.test\"",
                 "shop.dmarcsp.test. 300 IN A 192.0.2.61"}),
           with(base("caaupper.test"), {"caaupper.test. 300 IN CAA 128 ISSUE \"ca.example\""}),
           with(base("nullmx.test"), {"nullmx.test. 300 IN MX 0 ."}),
       }) {
    all.insert(all.end(), zone.begin(), zone.end());
  }
  return all;
}

}  // namespace testnet

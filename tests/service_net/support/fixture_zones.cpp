#include "fixture_zones.h"

#include "signed_zones.h"
#include "verdict_zones.h"

namespace testnet {

namespace {

std::vector<std::string> goodRecords() {
  return {
      "good.test. 3600 IN SOA ns1.good.test. hostmaster.good.test. 2026122101 7200 3600 1209600 "
      "3600",
      "good.test. 3600 IN NS ns1.good.test.",
      "good.test. 3600 IN NS ns2.good.test.",
      "ns1.good.test. 3600 IN A 127.0.0.1",
      "ns1.good.test. 3600 IN AAAA ::ffff:127.0.0.1",
      "ns2.good.test. 3600 IN A 127.0.0.1",
      "ns2.good.test. 3600 IN AAAA ::ffff:127.0.0.1",
      "good.test. 300 IN A 192.0.2.10",
      "good.test. 300 IN AAAA 2001:db8::10",
      "good.test. 300 IN MX 10 mx1.good.test.",
      "mx1.good.test. 300 IN A 192.0.2.25",
      "mx1.good.test. 300 IN AAAA 2001:db8::25",
      "25.2.0.192.in-addr.arpa. 300 IN PTR mx1.good.test.",
      "5.2.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa. 300 IN PTR "
      "mx1.good.test.",
      "good.test. 300 IN TXT \"v=spf1 mx include:_spf.good.test -all\"",
      "_spf.good.test. 300 IN TXT \"v=spf1 ip4:192.0.2.0/24 ip6:2001:db8::/32 -all\"",
      "_dmarc.good.test. 300 IN TXT \"v=DMARC1; p=reject; adkim=s; rua=mailto:dmarc@good.test\"",
      "_mta-sts.good.test. 300 IN TXT \"v=STSv1; id=20261221T0000\"",
      "mta-sts.good.test. 300 IN A 127.0.0.1",
      "_smtp._tls.good.test. 300 IN TXT \"v=TLSRPTv1; rua=mailto:tls@good.test\"",
      "good.test. 300 IN CAA 0 issue \"ca.example\"",
      // The logo's host is internal: the checks may not fetch it, so its
      // record alone is judged (a reachable logo is a test of its own).
      "default._bimi.good.test. 300 IN TXT \"v=BIMI1; l=https://logo.good.test/logo.svg\"",
      "logo.good.test. 300 IN A 10.0.0.80",
  };
}

// The signed zones, signed once for the whole run so every responder serves
// the same data.
const SignedTree& signedZones() {
  static const SignedTree kTree = [] {
    std::vector<ZoneToSign> zones{{"good.test", goodRecords()}};
    for (ZoneToSign& z : SignedVerdictZones()) zones.push_back(std::move(z));
    return SignZones(zones);
  }();
  return kTree;
}

}  // namespace

std::vector<std::string> GoodZone() { return signedZones().zones.at("good.test"); }

std::vector<std::string> BrokenZone() {
  return {
      "broken.test. 3600 IN SOA ns1.broken.test. hostmaster.broken.test. 1 3600 7200 86400 172800",
      "broken.test. 3600 IN NS ns1.broken.test.",
      "broken.test. 3600 IN NS ns2.broken.test.",
      "ns1.broken.test. 3600 IN A 127.0.0.1",
      // Lame: nothing listens on 127.0.0.2. A lame server on loopback keeps
      // tests that allow private addresses from sending a packet off the
      // machine; private.broken.test is the name that resolves to a private
      // address, and nothing in the zone points a check at it.
      "ns2.broken.test. 3600 IN A 127.0.0.2",
      "private.broken.test. 300 IN A 10.0.0.53",
      "broken.test. 300 IN MX 10 mx1.broken.test.",
      "broken.test. 300 IN MX 20 nowhere.broken.test.",
      "mx1.broken.test. 300 IN A 192.0.2.26",
      "26.2.0.192.in-addr.arpa. 300 IN PTR mail.elsewhere.test.",
      "broken.test. 300 IN TXT \"v=spf1 -all\"",
      "broken.test. 300 IN TXT \"v=spf1 +all\"",
      "_dmarc.broken.test. 300 IN TXT \"v=DMARC1; p=bogus\"",
      "_mta-sts.broken.test. 300 IN TXT \"v=STSv1; id=1\"",
      "mta-sts.broken.test. 300 IN A 127.0.0.1",
      "_smtp._tls.broken.test. 300 IN TXT \"v=TLSRPTv1; rua=ftp://reports.broken.test\"",
      "broken.test. 300 IN CAA 128 tbs \"x\"",
      "broken.test. 300 IN DNSKEY 257 3 13 "
      "mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+GqJxpVXckHAeF+KkxLbxILfDLUT0rAK9iUzy1L53eKGQ==",
      "default._bimi.broken.test. 300 IN TXT \"v=BIMI1; l=http://broken.test/logo.png\"",
  };
}

std::vector<std::string> MissingZone() {
  return {
      "missing.test. 3600 IN SOA ns1.missing.test. hostmaster.missing.test. 7 7200 3600 1209600 "
      "3600",
      "missing.test. 3600 IN NS ns1.missing.test.",
      "ns1.missing.test. 3600 IN A 127.0.0.1",
      "missing.test. 300 IN A 192.0.2.30",
  };
}

std::vector<std::string> AllZones() {
  std::vector<std::string> all = signedZones().All();
  for (auto* part : {BrokenZone, MissingZone, VerdictZones}) {
    for (std::string& r : part()) all.push_back(std::move(r));
  }
  return all;
}

}  // namespace testnet

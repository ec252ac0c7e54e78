#pragma once

#include <string>
#include <vector>

namespace testnet {

// Fixture domains under the reserved .test TLD. Name servers and the
// MTA-STS host live on 127.0.0.1 (the responder and a local web server);
// every other address is from the documentation ranges and is only ever
// looked up, never connected to.
//   good.test    — a complete, correct setup: every check passes. Signed,
//                  with its DS in the signed parent "test." (signed_zones.h),
//                  which the fixtures' trust anchor names.
//   broken.test  — each record present but wrong: lame second name server
//                  (at a private address), bad SOA timers, an MX host with no
//                  address, two SPF records, p=bogus, an MTA-STS policy that
//                  misses the MX, a bad TLS-RPT URI, a critical unknown CAA
//                  tag, unsigned DNSKEYs, an http BIMI logo.
//   missing.test — only SOA, one NS and an A record.
std::vector<std::string> GoodZone();
std::vector<std::string> BrokenZone();
std::vector<std::string> MissingZone();
// The signed parent "test.", these three and the zones of verdict_zones.h.
std::vector<std::string> AllZones();

// The MTA-STS policy files the local web server hands out, by domain.
inline constexpr const char* kGoodStsPolicy =
    "version: STSv1\r\nmode: enforce\r\nmx: mx1.good.test\r\nmax_age: 86400\r\n";
inline constexpr const char* kBrokenStsPolicy =
    "version: STSv1\nmode: testing\nmx: *.elsewhere.test\nmax_age: 86400\n";

}  // namespace testnet

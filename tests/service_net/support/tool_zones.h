#pragma once

#include <string>
#include <vector>

namespace testnet {

// Zones for the DNS and mail tools, beside those of fixture_zones.h, all
// under .test. Hosts that a tool connects to live on loopback; every other
// address is from the documentation ranges and is only looked up.
//   the "test." zone    — its server ns.nic.test is 127.0.0.20 (TldZone); the
//                         primary holds it as the signed fixtures have it.
//   dual.test           — two name servers in two networks (127.0.0.1 and
//                         127.0.1.1), one serial, timers as advised.
//   split.test          — the parent delegates to ns1 and ns3 (nothing
//                         listens on 127.0.0.2), the zone lists ns1 and ns2;
//                         ns2 (127.0.1.1) has an older serial; bad timers.
//   postbox.test        — MX mx1.postbox.test at 127.0.0.1 (an SMTP fixture).
//   plain.test          — MX mx.plain.test at 127.0.0.1.
//   nomail.test         — a null MX.   private.test — its MX is at 10.0.0.25.
//   bare.test           — no MX, an A record on 127.0.0.1.
//   inside.test         — its one name server is at a private address.
//   probe.test          — the name the open-resolver tests ask for.
// good.test and broken.test gain CNAME chains, SRV (and targets a client
// cannot use), TXT and DKIM records, an alias for dual.test's apex
// (shop.good.test) and two PTR names for 192.0.2.27, the second confirmed.
std::vector<std::string> ToolZones();

// The zones as the primary server (127.0.0.1) holds them: every fixture
// zone and ToolZones.
std::vector<std::string> PrimaryZones();

// The second server of dual.test and split.test (127.0.1.1), split.test one
// serial behind.
std::vector<std::string> SecondaryZones();

// The "test." zone as its own server holds it, delegating good.test,
// dual.test, split.test and lame.test (whose one server does not answer);
// missing.test is not delegated.
std::vector<std::string> TldZone();

// The root zone, delegating "test." to ns.nic.test; its server a.root.test
// is 127.0.0.30.
std::vector<std::string> RootZone();

// A DKIM key record's p= value: a fresh RSA key of `bits` bits
// (SubjectPublicKeyInfo, base64), or an Ed25519 key when bits is 0.
std::string DkimPublicKey(int bits);

}  // namespace testnet

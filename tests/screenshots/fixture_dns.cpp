// The fixture zones on a DNS responder on 127.0.0.1, for a local service that
// a program outside this build talks to (scripts/windows-smoke). Prints
// "dns 127.0.0.1:PORT" and serves until it is killed.
#include <unistd.h>

#include <cstdio>

#include "support/dns_responder.h"
#include "support/fixture_zones.h"

int main() {
  testnet::DnsResponder zones(testnet::AllZones());
  std::printf("dns %s\n", zones.server().c_str());
  std::fflush(stdout);
  while (true) pause();
}

// The benchmark's resolver: answers every query on 127.0.0.1 with NXDOMAIN,
// so no check or tool the service runs sends anything off the machine.
// Prints "dns 127.0.0.1:PORT" and serves until it is killed.
#include <unistd.h>

#include <cstdio>

#include "local_dns.h"

int main() {
  auto dns = e2e::LocalDns::Start();
  if (!dns) {
    std::fprintf(stderr, "dns stub: %s\n", dns.error().c_str());
    return 1;
  }
  std::printf("dns %s\n", (*dns)->address().c_str());
  std::fflush(stdout);
  while (true) pause();
}

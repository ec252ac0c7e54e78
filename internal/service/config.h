#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace service {

// Everything the service is started with. The command line fills the
// fields up to nsPort; tests and benchmarks shorten the timings.
struct Config {
  std::string host = "127.0.0.1";
  int port = 8081;            // 0 picks an ephemeral port
  std::string token;          // empty: no authorization required
  std::size_t workers = 4;    // report workers
  std::string dnsServer;      // "HOST:PORT" of the resolver; empty: the system's resolvers
  bool allowPrivate = false;  // tests only: outbound connections may reach every range
  int nsPort = 53;            // tests only: where the "ns" check asks a domain's name servers

  // A resolver that does not answer must not hold a report for long: each
  // query gives up after dnsTries * dnsTimeout per server, a check or a tool
  // run sends no query after dnsBudget, and once the resolver has left
  // dnsSilentLimit queries in a row unanswered, the rest of that report or
  // tool run is not sent at all.
  std::chrono::milliseconds dnsTimeout{1000};
  int dnsTries = 2;
  std::chrono::milliseconds dnsBudget{10'000};
  int dnsSilentLimit = 2;

  std::size_t httpThreads = 256;                // an open event stream holds one thread
  std::chrono::milliseconds checkDelay{150};    // makes progress visible
  std::chrono::milliseconds keepAlive{15'000};  // comment line on an idle stream
  std::size_t maxReports = 1000;                // oldest finished reports are dropped past this
  bool logRequests = true;                      // one line per request on standard error
};

inline constexpr const char* kServiceName = "velmora-service";
inline constexpr const char* kServiceVersion = "1.0.0";
inline constexpr const char* kDatabase = "memory";

}  // namespace service

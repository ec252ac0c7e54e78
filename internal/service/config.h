#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "service/net/tool_settings.h"

namespace service {

// What the HTTP layer refuses, and when. Each limit is an option of the
// command line (see Usage); these defaults are the one definition.
struct HttpLimits {
  // Request line plus header fields (and any chunked trailer), bytes and
  // lines: 431 past either.
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxHeaderLines = 100;
  // Request body after chunked decoding: 413, and nothing more is read.
  std::size_t maxBodyBytes = 1024 * 1024;
  // From the first byte of a request to its last: 408, then the connection
  // closes, so a slow sender cannot hold it. Also bounds the TLS handshake
  // and the sending of each reply.
  std::chrono::milliseconds requestTimeout{10'000};
  // A kept-alive connection with no request under way is closed after this.
  std::chrono::milliseconds idleTimeout{5'000};
  // Open connections in all and from one peer address; one more is closed
  // as soon as it is accepted.
  std::size_t maxConnections = 10'000;
  std::size_t maxConnectionsPerPeer = 256;
  // Network tool runs from one peer address at once, and waiting for the
  // tool pool in all: 503 with Retry-After past either.
  std::size_t maxToolRunsPerPeer = 8;
  std::size_t maxQueuedToolRuns = 256;
};

// One event loop per core, from 2 to 8.
inline std::size_t DefaultHttpThreads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

// Everything the service is started with. The command line fills the
// fields up to tlsKey; tests and benchmarks shorten the timings.
struct Config {
  std::string host = "127.0.0.1";
  int port = 8081;            // 0 picks an ephemeral port
  std::string token;          // empty: no authorization required
  std::size_t workers = 4;    // report workers
  std::string dnsServer;      // "HOST:PORT" of the resolver; empty: the system's resolvers
  bool allowPrivate = false;  // tests only: outbound connections may reach every range
  // The operator consents to the tools whose traffic could be taken for an
  // attack (--allow-intrusive-tools): they run without "consent" in the request.
  bool allowIntrusiveTools = false;
  int nsPort = 53;          // tests only: where the "ns" check asks a domain's name servers
  net::ToolSettings tools;  // what the network, DNS and mail tools ask (--root-hints, ...)
  HttpLimits limits;
  // Host names a request may carry in Host and Origin besides the listen
  // address, localhost, 127.0.0.1 and [::1] (421 and 403 otherwise).
  std::vector<std::string> allowHosts;
  bool noToken = false;  // the operator accepts a non-loopback listener without a token
  std::string tlsCert;   // PEM files; both set: HTTPS
  std::string tlsKey;

  // A resolver that does not answer must not hold a report for long: each
  // query gives up after dnsTries * dnsTimeout per server, a check or a tool
  // run sends no query after dnsBudget, and once the resolver has left
  // dnsSilentLimit queries in a row unanswered, the rest of that report or
  // tool run is not sent at all.
  std::chrono::milliseconds dnsTimeout{1000};
  int dnsTries = 2;
  std::chrono::milliseconds dnsBudget{10'000};
  int dnsSilentLimit = 2;
  // Each TLS or HTTP connection of a network tool gives up after this; no
  // run lasts longer than toolBudgetCap when it is set (tests shorten both).
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds toolBudgetCap{0};

  // Event loops serving the connections; no thread is held per connection.
  std::size_t httpThreads = DefaultHttpThreads();
  // Network tool runs at once (each blocks a thread of its own pool for its
  // lookups); more wait their turn.
  std::size_t toolThreads = 32;
  std::size_t storeThreads = 4;                 // report store calls at once
  std::chrono::milliseconds checkDelay{150};    // makes progress visible
  std::chrono::milliseconds keepAlive{15'000};  // comment line on an idle stream
  bool logRequests = true;                      // one line per request, to accessLog
  // Where the request lines go: "" standard error, "-" standard output,
  // "off" nowhere, else a file they are appended to.
  std::string accessLog;

  // Where reports are kept: "memory", "sqlite:PATH" or a PostgreSQL URI
  // ("postgresql://..."). The command line's default is the SQLite file
  // under the user's state directory; tests and benchmarks keep memory.
  std::string database = "memory";
  // Past keepReports reports the oldest finished ones are deleted, and so
  // are finished reports older than keepDays; queued and running ones never.
  std::size_t keepReports = 10'000;
  int keepDays = 30;
  // A database store's claim on a running report lasts this long and is
  // renewed every third of it; once it runs out (its instance died), another
  // instance runs the report again.
  std::chrono::milliseconds lease{30'000};
};

inline constexpr const char* kServiceName = "velmora-service";
inline constexpr const char* kServiceVersion = "1.0.0";

}  // namespace service

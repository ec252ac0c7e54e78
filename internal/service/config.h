#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace service {

// Everything the service is started with. The command line fills the first
// four fields; tests and benchmarks shorten the timings.
struct Config {
  std::string host = "127.0.0.1";
  int port = 8081;            // 0 picks an ephemeral port
  std::string token;          // empty: no authorization required
  std::size_t workers = 4;    // report workers

  std::size_t httpThreads = 256;  // an open event stream holds one thread
  std::chrono::milliseconds checkDelay{150};  // makes progress visible
  std::chrono::milliseconds keepAlive{15'000};  // comment line on an idle stream
  std::size_t maxReports = 1000;  // oldest finished reports are dropped past this
  bool logRequests = true;        // one line per request on standard error
};

inline constexpr const char* kServiceName = "velmora-service";
inline constexpr const char* kServiceVersion = "1.0.0";
inline constexpr const char* kDatabase = "memory";

}  // namespace service

#pragma once

#include <memory>

#include "service/config.h"
#include "wire/error.h"

namespace service::http {

// The diagnostics service: the HTTP server serving /api/v1, its report
// store and workers. Started and stopped explicitly; the destructor stops it.
class Service {
 public:
  explicit Service(Config config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listen address and serves on background threads. Returns the
  // bound port (the ephemeral one for port 0), or an error naming the address
  // or TLS file. Call once.
  wire::Expected<int> Start();

  // Stops accepting, ends open event streams and idle connections, lets
  // requests under way finish for a moment and waits for the threads.
  // Idempotent; any thread but the service's own.
  void Stop();

  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace service::http

#pragma once

#include <memory>

#include "service/config.h"
#include "wire/error.h"

namespace service::http {

// The diagnostics service: an HTTP/1.1 server on a thread pool serving
// /api/v1, with its report store and workers. Started and stopped explicitly;
// the destructor stops it.
class Service {
 public:
  explicit Service(Config config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listen address and serves on background threads. Returns the
  // bound port (the ephemeral one for port 0), or an error naming the address.
  // Call once.
  wire::Expected<int> Start();

  // Ends open event streams, stops accepting and waits for the threads.
  // Idempotent; any thread but a request handler's.
  void Stop();

  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace service::http

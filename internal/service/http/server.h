#pragma once

#include <memory>

#include "service/config.h"
#include "service/http/exchange.h"
#include "service/reports/report_store.h"
#include "wire/error.h"

namespace service::http {

// The service's HTTP/1.1 (and HTTPS) server: a few event-loop threads and no
// thread held per connection. Every limit of config.limits refuses before
// its memory is spent; requests go to `exchange`, event streams follow
// `store` and sleep until the store says a report changed. Both must outlive
// the server.
class Server {
 public:
  Server(const Config& config, const Exchange& exchange, reports::ReportStore& store);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Loads the TLS files if any, binds the listen address and serves on
  // background threads. Returns the bound port (the ephemeral one for port
  // 0), or an error naming the address or file. Call once.
  wire::Expected<int> Start();

  // Stops accepting, ends idle connections and event streams, gives requests
  // under way a moment to finish, then closes everything and joins the
  // threads. Idempotent; any thread but the server's own.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace service::http

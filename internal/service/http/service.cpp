#include "service/http/service.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "libcurl/init.h"
#include "service/http/api.h"
#include "service/http/exchange.h"
#include "service/http/server.h"
#include "service/net/checks/report_checks.h"
#include "service/net/env.h"
#include "service/reports/profiles.h"
#include "service/store/open_store.h"
#include "service/tools/targets.h"

namespace service::http {
namespace {

// The network tools' and checks' environment, as the configuration asks.
// Fails when the resolver cannot be set up.
wire::Expected<std::shared_ptr<const net::Env>> makeEnv(const Config& c) {
  auto resolver = net::dns::Resolver::New(
      {.server = c.dnsServer, .timeout = c.dnsTimeout, .tries = c.dnsTries});
  if (!resolver) return std::unexpected(wire::Wrap("DNS: ", resolver.error()));
  // Made in place: a temporary Env moved in trips a false "may be used
  // uninitialized" of GCC 12 at -O3 on its std::function members.
  auto env = std::make_shared<net::Env>(std::move(*resolver));
  env->egress.allowPrivate = c.allowPrivate;
  env->authoritativePort = static_cast<std::uint16_t>(c.nsPort);
  env->lookupBudget = c.dnsBudget;
  env->silentLimit = c.dnsSilentLimit;
  env->connectTimeout = c.connectTimeout;
  env->tools = c.tools;
  return env;
}

// The checks of each report: the profile's name checks, then its network
// checks on `env` (the name checks alone without one).
reports::CheckFactory checksOn(std::shared_ptr<const net::Env> env) {
  return [env](std::string_view profile) {
    return env ? net::checks::AuditChecks(env, profile) : reports::ProfileChecks(profile);
  };
}

}  // namespace

// The store is opened by Start (a database may take a moment, or fail); the
// handlers and the server are made once it is there.
struct Service::Impl {
  explicit Impl(Config c) : config(std::move(c)), env((libcurl::Init(), makeEnv(config))) {}

  Config config;
  wire::Expected<std::shared_ptr<const net::Env>> env;
  std::unique_ptr<reports::ReportStore> store;
  std::optional<Api> api;
  std::optional<Exchange> exchange;
  std::optional<Server> server;
  std::atomic<int> port{0};
  std::once_flag stopped;
};

Service::Service(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Service::~Service() { Stop(); }

wire::Expected<int> Service::Start() {
  Impl& s = *impl_;
  if (!s.env) return std::unexpected(s.env.error());
  if (s.server) return wire::Fail("the service is already started");
  tools::SetToolBudgetCap(s.config.toolBudgetCap);
  auto store = store::OpenStore(s.config, checksOn(*s.env));
  if (!store) return std::unexpected(store.error());
  s.store = std::move(*store);
  s.api.emplace(*s.store, *s.env, s.config.allowIntrusiveTools);
  s.exchange.emplace(s.config, *s.api);
  s.server.emplace(s.config, *s.exchange, *s.store);
  auto port = s.server->Start();
  if (port) s.port = *port;
  return port;
}

void Service::Stop() {
  Impl& s = *impl_;
  std::call_once(s.stopped, [&s] {
    if (!s.store) return;
    // Closing the store ends the event streams at once, then waits for the
    // workers' current checks; meanwhile the server winds down, its tool
    // runs sending no further lookup.
    s.api->StopToolRuns();
    std::thread closer([&s] { s.store->Close(); });
    s.server->Stop();
    closer.join();
  });
}

int Service::port() const { return impl_->port; }

}  // namespace service::http

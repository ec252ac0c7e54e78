// velmora-service: the local diagnostics service the desktop program talks to.
#include <pthread.h>
#include <systemd/sd-daemon.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "service/database_choice.h"
#include "service/http/service.h"
#include "service/options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> envToken;
  if (const char* t = std::getenv("VELMORA_SERVICE_TOKEN")) envToken = t;
  auto options = service::ParseOptions(args, envToken);
  if (!options) {
    std::fprintf(stderr, "velmora-service: %s\n", options.error().message.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(service::Usage().c_str(), stdout);
    return 0;
  }

  // Every thread the service starts inherits this mask, so the signals
  // reach only the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  service::http::Service svc(options->config);
  auto port = svc.Start();
  if (!port) {
    std::fprintf(stderr, "velmora-service: %s\n", port.error().message.c_str());
    return 1;
  }
  const auto& c = options->config;
  const bool v6 = c.host.find(':') != std::string::npos;
  // Where the reports go, never a PostgreSQL URI: it may hold a password.
  const auto choice = service::ParseDatabase(c.database);
  std::string store = "reports in memory";
  if (choice && choice->kind == service::DatabaseChoice::Kind::kSqlite) {
    store = "reports in SQLite " + choice->target;
  } else if (choice && choice->kind == service::DatabaseChoice::Kind::kPostgres) {
    store = "reports in PostgreSQL";
  }
  std::fprintf(stderr, "velmora-service listening on %s://%s%s%s:%d (%zu workers, %s%s)\n",
               c.tlsCert.empty() ? "http" : "https", v6 ? "[" : "", c.host.c_str(), v6 ? "]" : "",
               *port, c.workers, store.c_str(), c.token.empty() ? "" : ", token required");

  // Under systemd (Type=notify) units ordered after this one start now;
  // without NOTIFY_SOCKET both calls do nothing.
  sd_notify(0, "READY=1");

  int signal = 0;
  sigwait(&stopSignals, &signal);
  sd_notify(0, "STOPPING=1");
  std::fprintf(stderr, "velmora-service: stopping\n");
  svc.Stop();
  return 0;
}

// Reports completed per second on each report store, and events per second
// delivered to 100 streams, in one run. The service runs in this process
// with --check-delay-ms 0 and the "historic" profile (four name checks, five
// DNS checks) against a resolver on 127.0.0.1 that answers NXDOMAIN; the
// PostgreSQL server is one of the benchmark's own, durable (fsync on), on a
// Unix socket. The memory store is the baseline of the run.
//   service_store_bench [reports [rounds [store]]]   (default 1000 reports, 3 rounds,
//   every store)
// With RESULTS_DIR set, the figures are also left there for bench/ratios.py.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "local_dns.h"
#include "pg_cluster.h"
#include "results_json.h"
#include "service/http/service.h"

namespace {

using Clock = std::chrono::steady_clock;
using context::Context;

constexpr int kPosters = 8;
constexpr int kStreams = 100;
constexpr int kStreamsPerReport = 4;

struct Instances {
  std::vector<std::unique_ptr<service::http::Service>> services;
  std::vector<client::ClientHandle> clients;
};

// `count` services on `database`, or nothing (with a message) when one
// cannot start.
std::optional<Instances> start(const std::string& database, int count, const std::string& dns) {
  Instances out;
  for (int i = 0; i < count; ++i) {
    service::Config c;
    c.port = 0;
    c.database = database;
    c.dnsServer = dns;
    c.checkDelay = std::chrono::milliseconds(0);
    c.logRequests = false;
    auto svc = std::make_unique<service::http::Service>(c);
    auto port = svc->Start();
    if (!port) {
      std::fprintf(stderr, "cannot start the service on %s: %s\n",
                   database.starts_with("postgres") ? "PostgreSQL" : database.c_str(),
                   port.error().message.c_str());
      return std::nullopt;
    }
    out.clients.push_back(*client::New("http://127.0.0.1:" + std::to_string(*port), ""));
    out.services.push_back(std::move(svc));
  }
  return out;
}

void stop(Instances& in) {
  in.clients.clear();
  for (auto& s : in.services) s->Stop();
}

// Queues `reports` reports spread over the instances from kPosters threads,
// then follows each to its end; reports per second from the first queue
// request to the last report's end.
double reportsPerSecond(Instances& in, int reports) {
  const auto started = Clock::now();
  std::vector<std::string> ids(static_cast<std::size_t>(reports));
  std::atomic<int> failed{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = p; i < reports; i += kPosters) {
        const auto& c = in.clients[static_cast<std::size_t>(i) % in.clients.size()];
        auto created = c->CreateReport(Context::Background(),
                                       "r" + std::to_string(i) + ".bench.example", "historic");
        if (created) {
          ids[static_cast<std::size_t>(i)] = created->ID;
        } else {
          ++failed;
        }
      }
    });
  }
  for (auto& t : posters) t.join();
  // Each report followed to its end, from as many threads as post.
  std::atomic<int> unfinished{0};
  std::vector<std::thread> followers;
  for (int f = 0; f < kPosters; ++f) {
    followers.emplace_back([&, f] {
      for (std::size_t i = static_cast<std::size_t>(f); i < ids.size(); i += kPosters) {
        if (ids[i].empty()) continue;
        std::string last;
        (void)in.clients[i % in.clients.size()]->StreamReportEvents(
            Context::Background(), ids[i], [&](queue::ProgressEvent e) { last = e.Status; });
        unfinished += last != "completed";
      }
    });
  }
  for (auto& t : followers) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (failed || unfinished) {
    std::fprintf(stderr, "  %d not queued, %d not completed\n", failed.load(), unfinished.load());
  }
  return (reports - failed - unfinished.load()) / seconds;
}

// Events per second delivered to kStreams streams following kStreams /
// kStreamsPerReport "full" reports queued just before.
double eventsPerSecond(Instances& in) {
  const auto& c = in.clients.front();
  const auto started = Clock::now();
  std::vector<std::string> ids;
  for (int r = 0; r < kStreams / kStreamsPerReport; ++r) {
    auto created =
        c->CreateReport(Context::Background(), "e" + std::to_string(r) + ".bench.example", "full");
    if (created) ids.push_back(created->ID);
  }
  if (ids.empty()) return 0;
  std::atomic<std::int64_t> events{0};
  std::vector<std::thread> followers;
  for (int s = 0; s < kStreams; ++s) {
    followers.emplace_back([&, s] {
      (void)c->StreamReportEvents(Context::Background(),
                                  ids[static_cast<std::size_t>(s) % ids.size()],
                                  [&](queue::ProgressEvent) { ++events; });
    });
  }
  for (auto& t : followers) t.join();
  return events.load() / std::chrono::duration<double>(Clock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int reports = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string only = argc > 3 ? argv[3] : "";
  auto dns = e2e::LocalDns::Start();
  if (!dns) {
    std::fprintf(stderr, "dns stub: %s\n", dns.error().c_str());
    return 1;
  }
  auto cluster = pgtest::PgCluster::Start(/*durable=*/true);
  if (!cluster) {
    std::fprintf(stderr, "PostgreSQL: %s\n", cluster.error().c_str());
    return 1;
  }
  const std::string dir = (*cluster)->directory();
  int sqliteFiles = 0;
  // A fresh store for each measurement.
  const auto fresh = [&](const std::string& kind) -> std::optional<std::string> {
    if (kind == "memory") return kind;
    if (kind == "sqlite")
      return "sqlite:" + dir + "/sqlite/" + std::to_string(++sqliteFiles) + ".db";
    auto uri = (*cluster)->CreateDatabase();
    if (!uri) std::fprintf(stderr, "create database: %s\n", uri.error().c_str());
    return uri ? std::optional(*uri) : std::nullopt;
  };

  // Rounds of every configuration one after the other, so that a change in
  // the machine's load falls on all of them; the medians are compared.
  struct Row {
    const char* store;
    int instances;
    std::vector<double> perSecond;
    double median() const {
      std::vector<double> v = perSecond;
      std::sort(v.begin(), v.end());
      return v.empty() ? 0 : v[v.size() / 2];
    }
  } rows[] = {{"memory", 1, {}},
              {"sqlite", 1, {}},
              {"postgresql", 1, {}},
              {"postgresql", 2, {}},
              {"postgresql", 4, {}}};
  std::printf(
      "== reports completed per second (%d \"historic\" reports, 4 workers per instance, "
      "%d rounds)\n",
      reports, rounds);
  for (int round = 0; round < rounds; ++round) {
    for (Row& r : rows) {
      if (!only.empty() && only != r.store) continue;
      auto db = fresh(r.store);
      if (!db) return 1;
      auto in = start(*db, r.instances, (*dns)->address());
      if (!in) return 1;
      reportsPerSecond(*in, std::min(reports, 50));  // warm up: connections, caches
      r.perSecond.push_back(reportsPerSecond(*in, reports));
      stop(*in);
    }
  }
  std::printf("%-12s %9s %12s   %s\n", "store", "instances", "median/s", "rounds");
  for (const Row& r : rows) {
    if (r.perSecond.empty()) continue;
    std::string all;
    for (double v : r.perSecond) all += std::to_string(static_cast<int>(v)) + " ";
    std::printf("%-12s %9d %12.1f   %s\n", r.store, r.instances, r.median(), all.c_str());
  }
  if (only.empty()) {
    benchresults::Leave("service_store", "rates",
                        {{"Store/memory", rows[0].median()},
                         {"Store/sqlite", rows[1].median()},
                         {"Store/postgresql_1", rows[2].median()},
                         {"Store/postgresql_2", rows[3].median()},
                         {"Store/postgresql_4", rows[4].median()}});
    std::printf(
        "sqlite / memory %.2f (goal >= 0.5); postgresql 4 / 1 instance %.2f (goal >= 3), "
        "2 / 1 %.2f\n",
        rows[1].median() / rows[0].median(), rows[4].median() / rows[2].median(),
        rows[3].median() / rows[2].median());
  }

  std::printf("== events per second to %d streams (%d \"full\" reports, %d streams each)\n",
              kStreams, kStreams / kStreamsPerReport, kStreamsPerReport);
  for (const char* store : {"memory", "sqlite", "postgresql"}) {
    if (!only.empty() && only != store) continue;
    auto db = fresh(store);
    if (!db) return 1;
    auto in = start(*db, 1, (*dns)->address());
    if (!in) return 1;
    eventsPerSecond(*in);  // warm up
    const double perSecond = eventsPerSecond(*in);
    stop(*in);
    std::printf("%-12s %12.0f events/s\n", store, perSecond);
  }
  return 0;
}

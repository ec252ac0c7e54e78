// The report list, GET /api/v1/reports?limit=50, on the memory store and on
// SQLite with 1,000 and with 10,000 finished reports kept: the median time
// of the first page and of a page before a report in the middle, and how
// much the process grew to keep them. The service runs in this process with
// --check-delay-ms 0 against a resolver on 127.0.0.1 that answers NXDOMAIN.
//   service_list_bench [calls]   (default 200 calls per figure)
// With RESULTS_DIR set, the figures are also left there for bench/ratios.py.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "local_dns.h"
#include "results_json.h"
#include "service/http/service.h"

namespace {

using Clock = std::chrono::steady_clock;
using context::Context;

constexpr int kPosters = 8;
constexpr int kPage = 50;
constexpr int kSizes[] = {1000, 10000};

long rssKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// Queues reports until `total` are kept, from kPosters threads, and follows
// each to its end; the IDs in the order they were queued.
bool fill(const client::ClientHandle& c, std::vector<std::string>& ids, int total) {
  const int from = static_cast<int>(ids.size());
  ids.resize(static_cast<std::size_t>(total));
  std::atomic<int> failed{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = from + p; i < total; i += kPosters) {
        auto created = c->CreateReport(Context::Background(),
                                       "l" + std::to_string(i) + ".bench.example", "historic");
        if (!created) {
          ++failed;
          continue;
        }
        ids[static_cast<std::size_t>(i)] = created->ID;
        (void)c->StreamReportEvents(Context::Background(), created->ID,
                                    [](queue::ProgressEvent) {});
      }
    });
  }
  for (auto& t : posters) t.join();
  if (failed) std::fprintf(stderr, "  %d reports not queued\n", failed.load());
  return failed == 0;
}

// The median time of `calls` lists of kPage reports before `before`, in µs.
double medianMicros(const client::ClientHandle& c, const std::string& before, int calls) {
  std::vector<double> times;
  for (int i = 0; i < calls; ++i) {
    const auto started = Clock::now();
    auto page = c->ListReports(Context::Background(), kPage, before);
    const auto took = std::chrono::duration<double, std::micro>(Clock::now() - started).count();
    if (!page || !*page || (*page)->size() != static_cast<std::size_t>(kPage)) {
      std::fprintf(stderr, "  a list failed\n");
      return 0;
    }
    times.push_back(took);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  auto dns = e2e::LocalDns::Start();
  if (!dns) {
    std::fprintf(stderr, "dns stub: %s\n", dns.error().c_str());
    return 1;
  }
  char dirTemplate[] = "/tmp/velmora-list-bench-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) return 1;

  std::printf("== report list ?limit=%d (median of %d calls), %d \"historic\" reports kept\n",
              kPage, calls, kSizes[1]);
  std::printf("%-8s %8s %12s %12s %14s\n", "store", "reports", "first µs", "before µs",
              "RSS MB (+kept)");
  double memory[2] = {}, sqlite[2] = {};
  for (const char* store : {"memory", "sqlite"}) {
    service::Config c;
    c.port = 0;
    c.database = std::string(store) == "memory" ? "memory" : std::string("sqlite:") + dir + "/l.db";
    c.dnsServer = (*dns)->address();
    c.checkDelay = std::chrono::milliseconds(0);
    c.logRequests = false;
    c.keepReports = kSizes[1];
    const long startKb = rssKb();
    service::http::Service svc(c);
    auto port = svc.Start();
    if (!port) {
      std::fprintf(stderr, "cannot start the service on %s: %s\n", store,
                   port.error().message.c_str());
      return 1;
    }
    auto client = *client::New("http://127.0.0.1:" + std::to_string(*port), "");
    std::vector<std::string> ids;
    for (std::size_t s = 0; s < std::size(kSizes); ++s) {
      if (!fill(client, ids, kSizes[s])) return 1;
      const double first = medianMicros(client, "", calls);
      const double before = medianMicros(client, ids[ids.size() / 2], calls);
      (std::string(store) == "memory" ? memory : sqlite)[s] = first;
      // The memory store's reports are the process's own memory; SQLite's
      // are in its file and page cache.
      const bool memoryStore = std::string(store) == "memory";
      const long kb = rssKb();
      std::printf("%-8s %8d %12.0f %12.0f %7.1f %s\n", store, kSizes[s], first, before,
                  static_cast<double>(kb) / 1024,
                  memoryStore ? ("(+" + std::to_string((kb - startKb) / 1024) + ")").c_str() : "");
    }
    client.reset();
    svc.Stop();
  }
  std::printf(
      "memory first page 10k / 1k %.2f (goal: flat, about 1); memory / sqlite at 10k %.2f "
      "(goal < 1)\n",
      memory[1] / memory[0], memory[1] / sqlite[1]);
  benchresults::Leave("service_list", "times_ms",
                      {{"List/memory/" + std::to_string(kSizes[0]), memory[0] / 1000},
                       {"List/memory/" + std::to_string(kSizes[1]), memory[1] / 1000},
                       {"List/sqlite/" + std::to_string(kSizes[1]), sqlite[1] / 1000}});
  std::filesystem::remove_all(dir);
  return 0;
}

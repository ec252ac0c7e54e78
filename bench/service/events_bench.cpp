// Events per second delivered to N concurrent event streams of a service on
// 127.0.0.1, through the project's client. N = 1 is the baseline of the run;
// compare items_per_second of /100 against /1.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "local_dns.h"
#include "service/http/service.h"

namespace {

constexpr int kStreamsPerReport = 4;

void BM_EventsToStreams(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  const int reports = streams < kStreamsPerReport ? 1 : streams / kStreamsPerReport;
  auto dns = e2e::LocalDns::Start();
  if (!dns) {
    state.SkipWithError(dns.error().c_str());
    return;
  }
  service::Config config;
  config.dnsServer = (*dns)->address();
  config.port = 0;
  config.checkDelay = std::chrono::milliseconds(0);
  config.logRequests = false;
  config.workers = 4;
  service::http::Service svc(config);
  auto port = svc.Start();
  if (!port) {
    state.SkipWithError(port.error().message.c_str());
    return;
  }
  std::int64_t delivered = 0;
  {
    auto client = *client::New("http://127.0.0.1:" + std::to_string(*port), "");
    const auto bg = context::Context::Background();
    for (auto _ : state) {
      std::vector<std::string> ids;
      for (int r = 0; r < reports; ++r)
        ids.push_back(client->CreateReport(bg, "bench.example.net", "full")->ID);
      std::atomic<std::int64_t> events{0};
      std::vector<std::thread> followers;
      for (int s = 0; s < streams; ++s) {
        followers.emplace_back([&, s] {
          (void)client->StreamReportEvents(bg, ids[static_cast<std::size_t>(s % reports)],
                                           [&](queue::ProgressEvent) { ++events; });
        });
      }
      for (auto& t : followers) t.join();
      delivered += events.load();
    }
  }
  svc.Stop();
  state.SetItemsProcessed(delivered);
  state.counters["streams"] = streams;
}

BENCHMARK(BM_EventsToStreams)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

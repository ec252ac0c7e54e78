// Client benchmarks on loopback, each beside its baseline in the same run:
//   StreamCancel  - cancel latency of a stalled event stream (median, max)
//   StreamDeadline - a context deadline in the middle of a flood of 100,000
//                   events: how long past the deadline the call returns,
//                   and how many events reach the callback after it
//   StreamEvents  - 100,000 small events through StreamReportEvents, beside
//                   CurlTransfer, a plain libcurl transfer of the same bytes,
//                   and CurlLineSplit, that transfer cut into its lines
//   SmallGet      - one get of a small health reply, beside CurlFreshHandle
//                   (curl_easy_perform, a fresh easy handle per call) and
//                   ClientFreshEach (a new Client per call: no kept connection)
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "libcurl/init.h"
#include "loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using clienttest::LoopbackServer;

constexpr int kEvents = 100'000;
const std::string kHealth = R"({"service":"velmora","database":"ok","version":"1.0.0"})";

std::string eventHead() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n";
}

std::string manyEvents() {
  std::string body = eventHead();
  for (int i = 0; i < kEvents - 1; ++i) {
    body += R"(data: {"status":"running","percentage":)" + std::to_string(i % 100) + "}\n";
  }
  body += "data: {\"status\":\"completed\"}\n";
  return body;
}

client::ClientHandle clientFor(const std::string& url) {
  auto made = client::New(url, "");
  if (!made) std::abort();
  return *made;
}

void StreamCancel(benchmark::State& state) {
  // Headers and one event, then nothing: the stream stalls.
  LoopbackServer server(eventHead() + "data: {\"status\":\"running\"}\n");
  auto cl = clientFor(server.url());
  std::vector<double> latenciesMs;
  for (auto _ : state) {
    auto [ctx, cancel] = context::WithCancel(context::Context::Background());
    std::mutex mu;
    std::condition_variable cv;
    bool streaming = false;
    Clock::time_point returned;
    std::thread reader([&, ctx = ctx] {
      (void)cl->StreamReportEvents(ctx, "r", [&](const queue::ProgressEvent&) {
        std::lock_guard lock(mu);
        streaming = true;
        cv.notify_all();
      });
      returned = Clock::now();
    });
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return streaming; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // into its poll
    const auto cancelled = Clock::now();
    cancel();
    reader.join();
    const std::chrono::duration<double> took = returned - cancelled;
    state.SetIterationTime(took.count());
    latenciesMs.push_back(took.count() * 1e3);
  }
  std::sort(latenciesMs.begin(), latenciesMs.end());
  state.counters["median_ms"] = latenciesMs[latenciesMs.size() / 2];
  state.counters["max_ms"] = latenciesMs.back();
}
BENCHMARK(StreamCancel)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// Args: the time the callback takes (µs, slept), the deadline (ms).
void StreamDeadline(benchmark::State& state) {
  const std::string reply = manyEvents();
  LoopbackServer server(reply, /*closeAfterReply=*/true);
  auto cl = clientFor(server.url());
  const auto callbackTakes = std::chrono::microseconds(state.range(0));
  const auto deadlineIn = std::chrono::milliseconds(state.range(1));
  std::vector<double> lateMs;
  std::int64_t eventsAfter = 0;
  std::int64_t successes = 0;
  for (auto _ : state) {
    const auto deadline = Clock::now() + deadlineIn;
    auto [ctx, cancel] = context::WithDeadline(context::Context::Background(), deadline);
    auto streamed = cl->StreamReportEvents(ctx, "r", [&](const queue::ProgressEvent&) {
      if (Clock::now() >= deadline) ++eventsAfter;
      if (callbackTakes.count() > 0) std::this_thread::sleep_for(callbackTakes);
    });
    const std::chrono::duration<double, std::milli> late = Clock::now() - deadline;
    if (streamed) ++successes;
    lateMs.push_back(late.count());
  }
  std::sort(lateMs.begin(), lateMs.end());
  state.counters["late_median_ms"] = lateMs[lateMs.size() / 2];
  state.counters["late_max_ms"] = lateMs.back();
  state.counters["events_after"] =
      static_cast<double>(eventsAfter) / static_cast<double>(state.iterations());
  state.counters["successes"] = static_cast<double>(successes);
}
BENCHMARK(StreamDeadline)
    ->Args({0, 5})
    ->Args({0, 10})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(StreamDeadline)
    ->Args({1000, 200})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void StreamEvents(benchmark::State& state) {
  const std::string reply = manyEvents();
  LoopbackServer server(reply, /*closeAfterReply=*/true);
  auto cl = clientFor(server.url());
  const auto bg = context::Context::Background();
  std::int64_t events = 0;
  for (auto _ : state) {
    int n = 0;
    auto streamed = cl->StreamReportEvents(bg, "r", [&n](const queue::ProgressEvent&) { ++n; });
    if (!streamed || n != kEvents) state.SkipWithError("stream failed");
    events += n;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
  state.counters["events_per_s"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(StreamEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t discard(char*, std::size_t size, std::size_t n, void* total) {
  *static_cast<std::size_t*>(total) += size * n;
  return size * n;
}

void CurlTransfer(benchmark::State& state) {
  const std::string reply = manyEvents();
  LoopbackServer server(reply, /*closeAfterReply=*/true);
  const std::string url = server.url() + "/api/v1/reports/r/events";
  for (auto _ : state) {
    std::size_t total = 0;
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &total);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("transfer failed");
    curl_easy_cleanup(e);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(CurlTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least a stream reader does beyond the transfer: each line whole (a
// line cut by a chunk's end kept until its rest comes), its data lines
// counted.
struct Lines {
  std::string partial;
  int data = 0;
  void line(std::string_view l) { data += l.starts_with("data:"); }
};

std::size_t splitLines(char* bytes, std::size_t size, std::size_t n, void* to) {
  auto& lines = *static_cast<Lines*>(to);
  std::string_view rest(bytes, size * n);
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
    if (lines.partial.empty()) {
      lines.line(rest.substr(0, end));
    } else {
      lines.partial.append(rest.substr(0, end));
      lines.line(lines.partial);
      lines.partial.clear();
    }
    rest.remove_prefix(end + 1);
  }
  lines.partial.append(rest);
  return size * n;
}

void CurlLineSplit(benchmark::State& state) {
  const std::string reply = manyEvents();
  LoopbackServer server(reply, /*closeAfterReply=*/true);
  const std::string url = server.url() + "/api/v1/reports/r/events";
  for (auto _ : state) {
    Lines lines;
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &splitLines);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &lines);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_perform(e) != CURLE_OK || lines.data != kEvents)
      state.SkipWithError("transfer failed");
    curl_easy_cleanup(e);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(CurlLineSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

void SmallGet(benchmark::State& state) {
  LoopbackServer server(clienttest::JsonReply(kHealth));
  auto cl = clientFor(server.url());
  const auto bg = context::Context::Background();
  for (auto _ : state) {
    auto got = cl->GetReport(bg, "health");
    if (!got) state.SkipWithError(got.error().message.c_str());
  }
  state.counters["connections"] = server.connections();
}
BENCHMARK(SmallGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ClientFreshEach(benchmark::State& state) {
  LoopbackServer server(clienttest::JsonReply(kHealth));
  const auto bg = context::Context::Background();
  for (auto _ : state) {
    auto got = clientFor(server.url())->GetReport(bg, "health");
    if (!got) state.SkipWithError(got.error().message.c_str());
  }
}
BENCHMARK(ClientFreshEach)->Unit(benchmark::kMicrosecond)->UseRealTime();

void CurlFreshHandle(benchmark::State& state) {
  LoopbackServer server(clienttest::JsonReply(kHealth));
  const std::string url = server.url() + "/api/v1/reports/health";
  for (auto _ : state) {
    std::size_t total = 0;
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &total);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("transfer failed");
    curl_easy_cleanup(e);
  }
}
BENCHMARK(CurlFreshHandle)->Unit(benchmark::kMicrosecond)->UseRealTime();

void CurlReusedHandle(benchmark::State& state) {
  LoopbackServer server(clienttest::JsonReply(kHealth));
  const std::string url = server.url() + "/api/v1/reports/health";
  CURL* e = curl_easy_init();
  std::size_t total = 0;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &total);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("transfer failed");
  }
  curl_easy_cleanup(e);
  state.counters["connections"] = server.connections();
}
BENCHMARK(CurlReusedHandle)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  libcurl::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Decoding throughput of a ~10 MB report reply with our reader, nlohmann::json,
// RapidJSON's DOM and simdjson's DOM in the same run, small event payloads read one by one
// beside RapidJSON's DOM of the same lines, and the display form of a 1 MB
// evidence value. The closing lines give our throughput as a ratio of each.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/records.h"
#include "queue/progress_event.h"
#include "wire/display.h"
#include "wire/reader.h"

namespace {

// Deterministic evidence: DNS-like records nested a few levels deep.
std::string evidence(int seed, int records) {
  std::string s = "{\"query\":{\"name\":\"host" + std::to_string(seed) +
                  ".example.test\",\"type\":\"A\",\"class\":\"IN\"},\"answers\":[";
  for (int i = 0; i < records; ++i) {
    if (i > 0) s += ",";
    s += "{\"name\":\"n" + std::to_string(i) +
         ".example.test\",\"ttl\":" + std::to_string(300 + i * 7) +
         ",\"rdata\":{\"address\":\"192.0.2." + std::to_string(i % 250) +
         "\",\"flags\":[\"aa\",\"rd\",\"ra\"],\"rtt_ms\":" + std::to_string(i % 97) + "." +
         std::to_string(i % 10) + ",\"dnssec\":{\"signed\":" + (i % 2 ? "true" : "false") +
         ",\"keys\":[257,256],\"note\":null}},\"text\":\"v=spf1 include:_spf.example.test ~all "
         "\\u00e9\"}";
  }
  s += "],\"elapsed\":12.5}";
  return s;
}

std::string reportReply() {
  std::string s =
      "{\"id\":\"rep-0001\",\"domain\":\"example.test\",\"profile\":\"full\",\"status\":"
      "\"completed\",\"summary\":{\"domain\":\"example.test\",\"profile\":\"full\","
      "\"total_checks\":1200,\"passed\":900,\"warnings\":100,\"failures\":150,\"info\":40,"
      "\"skipped\":10,\"total_duration_ms\":98765},\"created_at\":\"2026-12-21T08:00:00Z\","
      "\"started_at\":\"2026-12-21T08:00:01.25Z\",\"completed_at\":\"2026-12-21T08:01:40Z\","
      "\"checks\":[";
  for (int i = 0; i < 1200; ++i) {
    if (i > 0) s += ",";
    s += "{\"id\":\"check." + std::to_string(i) + "\",\"category\":\"dns\",\"status\":\"" +
         (i % 4 == 0 ? "warn" : "pass") +
         "\",\"explanation\":\"The record set answered from every vantage point within the "
         "expected time and matched the published policy.\",\"evidence\":" +
         evidence(i, 36) + ",\"vantage\":\"eu-west\",\"duration_ms\":" + std::to_string(i * 3) +
         ",\"observed_at\":\"2026-12-21T08:00:" + (i % 60 < 10 ? "0" : "") +
         std::to_string(i % 60) + ".123456+01:00\",\"provenance\":\"resolver\"}";
  }
  s += "]}";
  return s;
}

const std::string& reply() {
  static const std::string kText = reportReply();
  return kText;
}

void BM_Ours_ReportDetail(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    client::ReportDetail d;
    auto r = wire::ReadPayload(text, d);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Ours_ReplyReader16K(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    client::ReportDetail d;
    auto reader = wire::ReplyReader::For(d);
    for (std::size_t at = 0; at < text.size(); at += 16384) {
      if (reader.Feed(std::string_view(text).substr(at, 16384))) break;
    }
    auto r = reader.Finish();
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Event payloads as a running report sends them: all members, a few of them
// left out, and some progress texts that differ in length.
const std::vector<std::string>& eventPayloads() {
  static const std::vector<std::string> kPayloads = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 256; ++i) {
      std::string s = "{\"report_id\":\"rep-0001\",\"status\":\"" +
                      std::string(i == 255 ? "completed" : "running") + "\"";
      if (i % 3 != 0) s += ",\"check_id\":\"dns.check-" + std::to_string(i % 40) + "\"";
      s += ",\"message\":\"Checking " + std::string(static_cast<std::size_t>(i % 23), 'x') +
           " records from every vantage point\"";
      if (i > 0) s += ",\"percentage\":" + std::to_string(i * 100 / 256);
      s += ",\"timestamp\":\"2026-12-21T08:0" + std::to_string(i % 10) + ":" +
           std::to_string(10 + i % 50) + ".123456Z\"}";
      out.push_back(std::move(s));
    }
    return out;
  }();
  return kPayloads;
}

std::int64_t payloadBytes() {
  std::int64_t n = 0;
  for (const std::string& p : eventPayloads()) n += static_cast<std::int64_t>(p.size());
  return n;
}

// One record read again and again, as the event stream does.
void BM_Ours_EventPayloads(benchmark::State& state) {
  const auto& payloads = eventPayloads();
  queue::ProgressEvent event;
  for (auto _ : state) {
    for (const std::string& p : payloads) {
      if (!wire::ReadPayload(p, event)) state.SkipWithError("event read failed");
      benchmark::DoNotOptimize(event);
    }
  }
  state.SetBytesProcessed(state.iterations() * payloadBytes());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(payloads.size()));
}

void BM_RapidJSON_EventPayloads(benchmark::State& state) {
  const auto& payloads = eventPayloads();
  rapidjson::Document d;
  for (auto _ : state) {
    for (const std::string& p : payloads) {
      d.Parse(p.data(), p.size());
      if (d.HasParseError()) state.SkipWithError("rapidjson parse error");
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetBytesProcessed(state.iterations() * payloadBytes());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(payloads.size()));
}

void BM_Nlohmann_Parse(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RapidJSON_DOM(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError()) state.SkipWithError("rapidjson parse error");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// simdjson as its documentation has it used: one parser kept across
// documents, the input padded once beforehand.
void BM_Simdjson_DOM(benchmark::State& state) {
  const simdjson::padded_string text(reply());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(text).get(doc) != simdjson::SUCCESS) state.SkipWithError("simdjson error");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A parser made for each document, as a reader that keeps nothing between
// replies has it: its buffers are allocated each time.
void BM_Simdjson_DOM_NewParser(benchmark::State& state) {
  const simdjson::padded_string text(reply());
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(text).get(doc) != simdjson::SUCCESS) state.SkipWithError("simdjson error");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Display_Evidence1MB(benchmark::State& state) {
  static const std::string kRaw = evidence(7, 4700);
  const wire::RawValue value{kRaw};
  std::size_t shown = 0;
  for (auto _ : state) {
    auto text = wire::Display(value);
    shown = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["input_bytes"] = static_cast<double>(kRaw.size());
  state.counters["shown_bytes"] = static_cast<double>(shown);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRaw.size()));
}

void BM_Display_Object1MB(benchmark::State& state) {
  static const std::string kRaw = evidence(7, 4700);
  wire::Object object;
  if (!wire::ReadPayload(kRaw, object)) state.SkipWithError("read failed");
  for (auto _ : state) {
    auto text = wire::Display(object);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRaw.size()));
}

BENCHMARK(BM_Ours_ReportDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ReplyReader16K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSON_DOM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simdjson_DOM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simdjson_DOM_NewParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_EventPayloads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RapidJSON_EventPayloads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Display_Evidence1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Display_Object1MB)->Unit(benchmark::kMillisecond);

// Keeps each run's throughput so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> mbps;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) mbps[run.benchmark_name()] = it->second / 1e6;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("report reply: %.1f MB, 1200 results\n", static_cast<double>(reply().size()) / 1e6);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // With --benchmark_repetitions the medians stand for the runs.
  auto get = [&](const std::string& name) {
    auto it = reporter.mbps.find(name + "_median");
    if (it == reporter.mbps.end()) it = reporter.mbps.find(name);
    return it == reporter.mbps.end() ? 0.0 : it->second;
  };
  const double ours = get("BM_Ours_ReportDetail");
  const double nl = get("BM_Nlohmann_Parse");
  const double rj = get("BM_RapidJSON_DOM");
  if (ours > 0 && nl > 0 && rj > 0) {
    std::printf("MB/s (10^6 bytes): ours %.0f, nlohmann %.0f, RapidJSON %.0f\n", ours, nl, rj);
    std::printf("ours / nlohmann = %.2f (goal >= 2), ours / RapidJSON = %.2f\n", ours / nl,
                ours / rj);
    const double sj = get("BM_Simdjson_DOM");
    if (sj > 0) {
      std::printf("simdjson DOM %.0f MB/s: ours / simdjson = %.2f (goal >= 1)\n", sj, ours / sj);
      const double fresh = get("BM_Simdjson_DOM_NewParser");
      std::printf("simdjson DOM with a new parser each time %.0f MB/s: ours / that = %.2f\n", fresh,
                  ours / fresh);
    }
    const double chunked = get("BM_Ours_ReplyReader16K");
    std::printf("reply reader in 16 KiB chunks %.0f MB/s: %.2f x nlohmann, %.2f x RapidJSON\n",
                chunked, chunked / nl, chunked / rj);
  }
  const double events = get("BM_Ours_EventPayloads");
  const double rjEvents = get("BM_RapidJSON_EventPayloads");
  if (events > 0 && rjEvents > 0) {
    std::printf("event payloads %.0f MB/s: %.2f x RapidJSON DOM (%.0f MB/s)\n", events,
                events / rjEvents, rjEvents);
  }
  benchmark::Shutdown();
  return 0;
}

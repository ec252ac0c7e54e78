// Launches a program under an Xvfb of its own and times process start to the
// first top-level window mapped (manual time per iteration). Then waits for
// the first connect against a local fake service to end, lets the program
// idle and records its resident memory (counters idle_MB and peak_MB).
// --compare=PATH adds another build of the desktop program to the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_service.h"
#include "x11_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kIdleAfter = 500ms;

std::unique_ptr<x11test::Xvfb> xvfb;
std::unique_ptr<testsupport::FakeService> service;
std::string home;

std::string catalogJson() {
  std::string body = R"({"tools":[)";
  for (int i = 0; i < 60; ++i) {
    if (i) body += ",";
    const std::string n = std::to_string(i);
    body += R"({"id":"tool-)" + n + R"(","name":"Tool )" + n +
            R"(","category":"DNS","purpose":"Looks up record set )" + n +
            R"(","provenance":"native","availability":"implemented","execution":"sync"})";
  }
  return body + "]}";
}

long peakKiB(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
  }
  std::fclose(f);
  return kib;
}

void Startup(benchmark::State& state, const char* path, bool connects) {
  x11test::Watcher watcher(xvfb->display());
  if (!watcher.ok()) {
    state.SkipWithError("no X connection");
    return;
  }
  const std::vector<std::string> env = {"DISPLAY=" + xvfb->display(), "HOME=" + home,
                                        "XDG_RUNTIME_DIR=" + home,
                                        "VELMORA_API_URL=" + service->url()};
  double idleMB = 0, peakMB = 0;
  for (auto _ : state) {
    const std::size_t before = service->requestCount();
    const auto start = Clock::now();
    x11test::Child child(path, env);
    const std::uint32_t window = watcher.waitForMap(20s);
    const auto mapped = Clock::now();
    if (!window) {
      state.SkipWithError("no window mapped");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(mapped - start).count());

    if (connects) {
      const auto deadline = Clock::now() + 10s;
      while (service->requestCount() < before + 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(kIdleAfter);
    idleMB += static_cast<double>(x11test::residentKiB(child.pid())) / 1024.0;
    peakMB += static_cast<double>(peakKiB(child.pid())) / 1024.0;
    child.kill();
  }
  state.counters["idle_MB"] = benchmark::Counter(idleMB, benchmark::Counter::kAvgIterations);
  state.counters["peak_MB"] = benchmark::Counter(peakMB, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(Startup, baseline_window, BASELINE_WINDOW_PATH, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Startup, baseline_text_window, BASELINE_TEXT_WINDOW_PATH, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Startup, velmora_desktop, VELMORA_DESKTOP_PATH, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  xvfb = x11test::Xvfb::Start();
  if (!xvfb) {
    std::fprintf(stderr, "startup_bench: cannot start Xvfb\n");
    return 1;
  }
  service = std::make_unique<testsupport::FakeService>();
  service->on("GET", "/api/v1/health",
              testsupport::Reply::Json(R"({"service":"bench","database":"pg","version":"1"})"));
  service->on("GET", "/api/v1/tools", testsupport::Reply::Json(catalogJson()));
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  home = mkdtemp(pattern.data());

  // --compare=PATH (repeatable): another build of the desktop program, timed
  // in the same run as Startup/compared_N, interleaved with the others.
  std::vector<std::string> compared;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--compare=", 0) == 0) {
      compared.push_back(arg.substr(std::string("--compare=").size()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  for (std::size_t i = 0; i < compared.size(); ++i) {
    benchmark::RegisterBenchmark(
        ("Startup/compared_" + std::to_string(i)).c_str(),
        [path = compared[i]](benchmark::State& state) { Startup(state, path.c_str(), true); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  service.reset();
  xvfb.reset();
}

// How the client keeps its limits while it decodes a large reply: lists of
// empty records (`{"reports":[{},{},...]}`, a tool list, a report's checks)
// of 1 to 64 MiB, each call run in a process of its own, so that its peak
// memory is its own:
//   - the outcome (records decoded, or the error and its kind),
//   - when the call returned, from its start and past the deadline or the
//     cancel that should have ended it,
//   - the process's peak resident memory, beside the baseline: the same call
//     on a list of ten records.
// Run: decode_limits_bench [name filter]. Every case's process is limited to
// 4 GiB of address space, so a reply that would need more ends in
// std::bad_alloc rather than in the machine's memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "client/report_list.h"
#include "context/context.h"
#include "loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Call { kReports, kTools, kChecks };
enum class End { kNone, kDeadline, kCancel };

struct Case {
  const char* name;
  Call call;
  std::size_t kib;  // size of the list in the body; 0: ten records
  End end;
  std::chrono::milliseconds at;  // of the deadline or the cancel, from the start
  // The records a list may hold, when not the client's default: lifted, the
  // decode runs long enough for a deadline or the memory budget to end it.
  std::size_t maxListRecords = client::kMaxListRecords;
};

constexpr std::size_t kLifted = static_cast<std::size_t>(-1);

constexpr Case kCases[] = {
    {"reports-baseline", Call::kReports, 0, End::kNone, 0ms},
    {"reports-1MiB-deadline50ms", Call::kReports, 1024, End::kDeadline, 50ms},
    {"reports-1MiB", Call::kReports, 1024, End::kNone, 0ms},
    {"reports-8MiB", Call::kReports, 8 * 1024, End::kNone, 0ms},
    {"reports-16MiB-deadline300ms", Call::kReports, 16 * 1024, End::kDeadline, 300ms},
    {"reports-16MiB-cancel300ms", Call::kReports, 16 * 1024, End::kCancel, 300ms},
    {"reports-64MiB", Call::kReports, 64 * 1024 - 1, End::kNone, 0ms},
    {"tools-baseline", Call::kTools, 0, End::kNone, 0ms},
    {"tools-8MiB-deadline100ms", Call::kTools, 8 * 1024, End::kDeadline, 100ms},
    {"tools-8MiB", Call::kTools, 8 * 1024, End::kNone, 0ms},
    {"tools-16MiB", Call::kTools, 16 * 1024, End::kNone, 0ms},
    {"tools-64MiB", Call::kTools, 64 * 1024 - 1, End::kNone, 0ms},
    {"checks-baseline", Call::kChecks, 0, End::kNone, 0ms},
    {"checks-8MiB-cancel100ms", Call::kChecks, 8 * 1024, End::kCancel, 100ms},
    {"checks-8MiB", Call::kChecks, 8 * 1024, End::kNone, 0ms},
    {"checks-16MiB", Call::kChecks, 16 * 1024, End::kNone, 0ms},
    {"checks-64MiB", Call::kChecks, 64 * 1024 - 1, End::kNone, 0ms},
    // A deadline or cancel in the middle of a decode that runs long: a list
    // just under the default bound, and 1 MiB of records with the bound
    // lifted (some 350,000 records, about 100 MB, inside the budget).
    {"tools-292KiB-deadline10ms", Call::kTools, 292, End::kDeadline, 10ms},
    {"checks-292KiB-cancel10ms", Call::kChecks, 292, End::kCancel, 10ms},
    {"tools-1MiB-deadline40ms-lifted", Call::kTools, 1024, End::kDeadline, 40ms, kLifted},
    {"checks-1MiB-cancel40ms-lifted", Call::kChecks, 1024, End::kCancel, 40ms, kLifted},
    {"tools-1MiB-lifted", Call::kTools, 1024, End::kNone, 0ms, kLifted},
    // With the bound lifted, the memory budget ends the decode.
    {"tools-16MiB-lifted", Call::kTools, 16 * 1024, End::kNone, 0ms, kLifted},
    {"checks-64MiB-lifted", Call::kChecks, 64 * 1024 - 1, End::kNone, 0ms, kLifted},
};

constexpr rlim_t kAddressSpace = rlim_t{4} << 30;

// A body whose list of empty records takes about `kib` KiB.
std::string body(Call call, std::size_t kib) {
  const std::string head = call == Call::kReports ? R"({"reports":[)"
                           : call == Call::kTools ? R"({"tools":[)"
                                                  : R"({"id":"r","checks":[)";
  const std::size_t records = kib == 0 ? 10 : kib * 1024 / 3;
  std::string out = head;
  out.reserve(head.size() + records * 3 + 2);
  for (std::size_t i = 0; i < records; ++i) out += i == 0 ? "{}" : ",{}";
  out += "]}";
  return out;
}

struct Outcome {
  bool ok = false;
  std::size_t records = 0;
  std::string error;
  int kind = 0;
};

template <class T>
Outcome failed(const wire::Expected<T>& r) {
  return {false, 0, r.error().message, static_cast<int>(r.error().kind)};
}

Outcome run(const client::Client& c, Call call, const context::Context& ctx) {
  switch (call) {
    case Call::kReports: {
      auto got = c.ListReports(ctx, client::kDefaultReportListLimit, "");
      if (!got) return failed(got);
      return {true, *got ? (*got)->size() : 0, "", 0};
    }
    case Call::kTools: {
      auto got = c.LoadCatalog(ctx);
      if (!got) return failed(got);
      return {true, got->tools.size(), "", 0};
    }
    case Call::kChecks: {
      auto got = c.GetReport(ctx, "r");
      if (!got) return failed(got);
      return {true, got->Checks.size(), "", 0};
    }
  }
  return {};
}

std::string shortened(std::string text) {
  if (text.size() > 110) text = text.substr(0, 107) + "...";
  return text;
}

// The peak resident memory of this process since it began to run this
// program, in MB: VmHWM, which unlike ru_maxrss leaves out what the process
// held before exec.
double peakMB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
  }
  std::fclose(f);
  return kb / 1024.0;
}

Clock::time_point gStart;

// The child: one call against `url`, its report on stdout.
int runCase(const Case& c, const std::string& url) {
  const rlimit limit{kAddressSpace, kAddressSpace};
  setrlimit(RLIMIT_AS, &limit);
  std::set_terminate([] {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - gStart).count();
    std::printf("bad_alloc\t0\t0\t%.1f\t%.1f\tstd::bad_alloc under 4 GiB of address space\n", ms,
                peakMB());
    std::fflush(stdout);
    _exit(1);
  });
  client::Options options;
  options.maxListRecords = c.maxListRecords;
  auto made = client::New(url, "", options);
  if (!made) return 3;
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  context::Context callCtx = ctx;
  const auto start = Clock::now();
  gStart = start;
  std::pair<context::Context, context::CancelFunc> timed{ctx, cancel};
  if (c.end == End::kDeadline) {
    timed = context::WithDeadline(ctx, start + c.at);
    callCtx = timed.first;
  }
  // When the call's context ended, from the start: the deadline, or the
  // moment cancel() was called (a sleeping thread wakes late on a busy
  // machine, and the call is not to blame for that).
  const auto sinceStart = [start](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - start).count();
  };
  double endedAt = static_cast<double>(c.at.count());
  std::thread canceller;
  if (c.end == End::kCancel) {
    canceller = std::thread([&, cancel = cancel] {
      std::this_thread::sleep_until(start + c.at);
      endedAt = sinceStart(Clock::now());
      cancel();
    });
  }
  const Outcome o = run(**made, c.call, callCtx);
  const double ms = sinceStart(Clock::now());
  if (canceller.joinable()) canceller.join();
  std::printf("%s\t%zu\t%d\t%.1f\t%.1f\t%s\t%.1f\n", o.ok ? "ok" : "error", o.records, o.kind, ms,
              peakMB(), shortened(o.error).c_str(), endedAt);
  return 0;
}

// The parent: serves the body and runs the child, then prints its line.
void measure(const char* self, const Case& c, std::size_t index) {
  std::string reply = clienttest::JsonReply(body(c.call, c.kib));
  const std::string health = clienttest::JsonReply(R"({"service":"velmora"})");
  clienttest::LoopbackServer server(
      [&](std::string_view target) { return target == "/api/v1/health" ? health : reply; });
  int out[2];
  if (pipe(out) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string at = std::to_string(index);
    const std::string url = server.url();
    execl(self, self, "--case", at.c_str(), url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) line.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  double peak = 0;
  std::string result;
  if (WIFSIGNALED(status)) {
    result = std::string("killed by ") + strsignal(WTERMSIG(status));
  } else {
    std::vector<std::string> fields;
    std::size_t from = 0;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    fields.push_back(line.substr(from));
    if (fields.size() < 6) {
      result = "no report (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    } else {
      const double ms = std::atof(fields[3].c_str());
      peak = std::atof(fields[4].c_str());
      char when[96];
      if (c.end == End::kNone) {
        std::snprintf(when, sizeof when, "returned at %.0f ms", ms);
      } else {
        const double endedAt = fields.size() > 6 ? std::atof(fields[6].c_str()) : 0;
        if (ms < endedAt) {
          std::snprintf(when, sizeof when, "returned at %.1f ms, before the %s at %.1f ms", ms,
                        c.end == End::kDeadline ? "deadline" : "cancel", endedAt);
        } else {
          std::snprintf(when, sizeof when, "returned at %.1f ms, %.1f ms after the %s", ms,
                        ms - endedAt, c.end == End::kDeadline ? "deadline" : "cancel");
        }
      }
      result = fields[0] == "ok" ? "ok, " + fields[1] + " records; " + when
               : fields[0] == "bad_alloc"
                   ? fields[5] + "; " + when
                   : "error (kind " + fields[2] + ") " + fields[5] + "; " + when;
    }
  }
  std::printf("%-33s body %6.1f MiB  peak %7.1f MB  %s\n", c.name,
              static_cast<double>(reply.size()) / (1024.0 * 1024.0), peak, result.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--case") == 0) {
    const std::size_t at = std::strtoul(argv[2], nullptr, 10);
    if (at >= std::size(kCases)) return 2;
    return runCase(kCases[at], argv[3]);
  }
  // Google Benchmark's flags, as scripts/bench passes them, mean nothing here.
  const char* only = "";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark", 11) != 0) only = argv[i];
  }
  std::printf("peak: the case's process, its resident maximum; baseline: ten records\n");
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    if (std::strstr(kCases[i].name, only) == nullptr) continue;
    measure("/proc/self/exe", kCases[i], i);
  }
  return 0;
}

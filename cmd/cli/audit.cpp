// audit DOMAIN...: queue, follow and fetch one report per domain, printed in
// the order of the domains.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "arrived_checks.h"
#include "exit_status.h"
#include "progress_board.h"
#include "session.h"
#include "text/unicode_space.h"

namespace cli {

namespace {

struct Outcome {
  std::optional<client::ReportDetail> report;
  int status = kExitOk;
  std::string streamError;  // why following the report failed, if it did
  std::string fetchError;   // why the report could not be fetched, if it could not
  ArrivedChecks arrived;    // what the stream named before the fetch failed
};

// One audit, as the audit tab runs it: queue, follow the events until the
// stream ends (terminal status, end, error or Ctrl+C), then fetch the report
// under a context Ctrl+C does not reach. After Ctrl+C the report is also
// cancelled on the service.
Outcome auditOne(Session& s, ProgressBoard& board, const std::string& domain,
                 const std::string& prefix) {
  const std::size_t audit = board.Start(domain);
  auto created = s.client->CreateReport(s.ctx, domain, s.args.profile);
  if (!created) {
    board.Finish(audit);
    return {std::nullopt, CallFailed(s, created.error(), prefix), {}, {}, {}};
  }
  const std::string id = created->ID;
  board.Queued(audit, id);
  ArrivedChecks arrived;
  // Whatever ends the stream, the report is fetched: as the audit tab does.
  const auto streamed =
      s.client->StreamReportEvents(s.ctx, id, [&](const queue::ProgressEvent& event) {
        board.Event(audit, event);
        arrived.Take(event);
      });

  const bool interrupted = s.ctx.done();
  const context::Context background = context::Context::Background();
  if (interrupted && !id.empty()) {
    if (auto cancelled = s.client->CancelReport(background, id); !cancelled) {
      s.console.Error(prefix + "cancel report " + id + ": " + cancelled.error().message);
    }
  }
  auto fetched = s.client->GetReport(background, id);
  board.Finish(audit);
  if (!fetched) {
    // Printed in the order of the domains, with the checks that arrived first.
    return {std::nullopt,
            interrupted ? kExitInterrupted : kExitService,
            {},
            prefix + fetched.error().message,
            std::move(arrived)};
  }
  return {std::move(*fetched),
          interrupted ? kExitInterrupted : kExitOk,
          streamed ? std::string() : streamed.error().message,
          {},
          {}};
}

}  // namespace

int RunAudit(Session& s) {
  std::vector<std::string> domains;
  for (const std::string& operand : s.args.operands) {
    const std::string_view domain = text::TrimUnicodeSpace(operand);
    if (domain.empty()) {
      s.console.Error("please enter a valid domain name");
      return kExitUsage;
    }
    domains.emplace_back(domain);
  }
  const std::size_t n = domains.size();
  const auto prefix = [&](std::size_t i) { return n > 1 ? domains[i] + ": " : std::string(); };

  std::vector<std::optional<Outcome>> outcomes(n);  // guarded by mu
  std::size_t workersLeft = std::min<std::size_t>(static_cast<std::size_t>(s.args.parallel), n);
  std::mutex mu;
  std::condition_variable changed;
  std::atomic<std::size_t> next{0};

  int status = kExitOk;
  {
    ProgressBoard board(s.console, n);
    std::vector<std::jthread> workers;
    for (std::size_t w = workersLeft; w > 0; --w) {
      workers.emplace_back([&] {
        // After Ctrl+C no further audit starts.
        while (!s.ctx.done()) {
          const std::size_t i = next++;
          if (i >= n) break;
          Outcome outcome = auditOne(s, board, domains[i], prefix(i));
          std::lock_guard lock(mu);
          outcomes[i] = std::move(outcome);
          changed.notify_all();
        }
        std::lock_guard lock(mu);
        --workersLeft;
        changed.notify_all();
      });
    }

    // Printed in the order of the domains, each as soon as it and those before it are done.
    bool first = true;
    for (std::size_t i = 0; i < n; ++i) {
      std::unique_lock lock(mu);
      changed.wait(lock, [&] { return outcomes[i].has_value() || workersLeft == 0; });
      if (!outcomes[i]) break;  // never started: Ctrl+C came first
      Outcome outcome = std::move(*outcomes[i]);
      lock.unlock();
      int verdict = outcome.status;
      if (!outcome.fetchError.empty()) {
        if (!outcome.arrived.empty()) {
          s.console.Out((first ? "" : "\n") + outcome.arrived.Render(s.console.colour()));
          first = false;
        }
        s.console.Error(outcome.fetchError);
      }
      if (outcome.report) {
        const int shown = ShowReport(s, *outcome.report, first, prefix(i), outcome.streamError);
        first = false;
        if (verdict != kExitInterrupted) verdict = shown;
      }
      status = WorstExit(status, verdict);
    }
  }
  return s.ctx.done() ? kExitInterrupted : status;
}

}  // namespace cli

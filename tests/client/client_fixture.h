#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "support/fake_service.h"
#include "wire/error.h"

namespace wire {
// Names the kind in test failures.
inline void PrintTo(ErrorKind kind, std::ostream* os) {
  constexpr const char* kNames[] = {
      "kOther",     "kEndOfInput", "kTruncated", "kSyntax",   "kLimit",   "kInvalidInput",
      "kTransport", "kStatus",     "kCancelled", "kDeadline", "kRefused", "kNoAnswer",
  };
  const auto at = static_cast<std::size_t>(kind);
  if (at < std::size(kNames)) {
    *os << kNames[at];
  } else {
    *os << "ErrorKind(" << at << ")";
  }
}
}  // namespace wire

namespace clienttest {

using namespace std::chrono_literals;
using testsupport::FakeService;
using testsupport::Piece;
using testsupport::Reply;

// A fake service and clients pointed at it.
class ClientCalls : public ::testing::Test {
 protected:
  client::ClientHandle clientFor(const std::string& token = "",
                                 client::Options options = client::Options{}) {
    auto made = client::New(service_.url(), token, options);
    EXPECT_TRUE(made.has_value()) << made.error().message;
    return *made;
  }

  std::string url(std::string_view path) const { return service_.url() + std::string(path); }

  context::Context background_ = context::Context::Background();
  FakeService service_;
};

// The outcome of one call of the client.
struct CallOutcome {
  std::string call;    // "GetReport"
  std::string prefix;  // what the call puts in front of every error
  bool readsBody;      // it reads a successful reply's body into a target
  wire::Expected<void> outcome;
};

// Every call of the client, made once each under `ctx`, in this order.
inline std::vector<CallOutcome> everyCall(const client::Client& c, const context::Context& ctx) {
  const auto outcome = [](const auto& result) -> wire::Expected<void> {
    if (result) return {};
    return std::unexpected(result.error());
  };
  std::vector<CallOutcome> calls;
  calls.push_back({"LoadCatalog", "health request: ", true, outcome(c.LoadCatalog(ctx))});
  calls.push_back({"RunTool", "", true, outcome(c.RunTool(ctx, "t", {{"k", "v"}}))});
  calls.push_back({"CreateReport", "", true, outcome(c.CreateReport(ctx, "d", "p"))});
  calls.push_back({"GetReport", "", true, outcome(c.GetReport(ctx, "r"))});
  calls.push_back({"CancelReport", "", true, outcome(c.CancelReport(ctx, "r"))});
  calls.push_back({"StreamReportEvents", "", false,
                   outcome(c.StreamReportEvents(ctx, "r", [](const queue::ProgressEvent&) {}))});
  return calls;
}

// Measures how long `f` takes.
template <class F>
std::chrono::milliseconds timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// A bound limit for calls that must end at once, generous for slow machines.
inline constexpr std::chrono::milliseconds kPrompt = 3s;

}  // namespace clienttest

// StreamReportEvents: the line format, the terminal statuses and the ways a
// stream ends.
#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "client_fixture.h"

namespace clienttest {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const char* const kPath = "/api/v1/reports/r/events";

std::string dataLine(std::string_view json, std::string_view end = "\n") {
  return "data: " + std::string(json) + std::string(end);
}
std::string status(std::string_view s) { return R"({"status":")" + std::string(s) + R"("})"; }

struct StreamCase {
  const char* name;
  std::vector<Piece> body;
  std::vector<std::string> statuses;  // of the events handed over, in order

  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class EventLines : public ClientCalls, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(EventLines, HandOverTheRightEvents) {
  service_.on("GET", kPath, Reply::Events(GetParam().body));
  std::vector<std::string> seen;
  auto streamed = clientFor()->StreamReportEvents(
      background_, "r", [&](queue::ProgressEvent e) { seen.push_back(e.Status); });
  ASSERT_TRUE(streamed.has_value()) << streamed.error().message;
  EXPECT_THAT(seen, ElementsAreArray(GetParam().statuses));
}

INSTANTIATE_TEST_SUITE_P(
    Client, EventLines,
    ::testing::Values(
        StreamCase{"TerminalEndsEvenIfMoreFollows",
                   {Piece{dataLine(status("running")) + "\n" + dataLine(status("completed")) +
                          dataLine(status("after"))}},
                   {"running", "completed"}},
        StreamCase{"CrLfAndLfAlike",
                   {Piece{dataLine(status("a"), "\r\n") + dataLine(status("b")) +
                          dataLine(status("failed"), "\r\n")}},
                   {"a", "b", "failed"}},
        StreamCase{
            "LineEndsSplitAcrossPieces",
            {Piece{"da"}, Piece{"ta: " + status("a") + "\r"}, Piece{"\n" + dataLine(status("b"))}},
            {"a", "b"}},
        StreamCase{"OnlyExactDataPrefix",
                   {Piece{"data:" + status("completed") + "\n" + "Data: " + status("completed") +
                          "\n" + "data:  " + status("spaced") + "\n"}},
                   {"spaced"}},
        StreamCase{
            "OtherFieldsAndCommentsIgnored",
            {Piece{": comment\nevent: progress\nid: 7\nretry: 10\n\n" + dataLine(status("x"))}},
            {"x"}},
        StreamCase{"UndecodableDropped",
                   {Piece{"data: \n" + dataLine("{\"status\":\"completed\",\"percentage\":12.5}") +
                          dataLine("{\"status\":\"completed\",\"timestamp\":\"noon\"}") +
                          dataLine("{\"status\":") + dataLine("\"completed\"}") +
                          dataLine(status("ok") + " x") + dataLine(status("last"))}},
                   {"last"}},
        StreamCase{"NullIsAnEmptyEventThatGoesOn",
                   {Piece{dataLine("null") + dataLine(status("more"))}},
                   {"", "more"}},
        StreamCase{"NearTerminalStatusesGoOn",
                   {Piece{dataLine(status("Completed")) + dataLine(status("canceled")) +
                          dataLine(status("cancelled "))}},
                   {"Completed", "canceled", "cancelled "}},
        StreamCase{"MemberCaseIgnored",
                   {Piece{dataLine(R"({"Status":"cancelled"})") + dataLine(status("after"))}},
                   {"cancelled"}},
        StreamCase{"LastLineWithoutLineFeed",
                   {Piece{dataLine(status("a")) + dataLine(status("b"), "\r")}},
                   {"a", "b"}},
        StreamCase{"OnlyLineWithoutLineFeed", {Piece{dataLine(status("a"), "")}}, {"a"}},
        StreamCase{"EmptyBody", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCalls, EventCarriesTheWholeRecord) {
  service_.on(
      "GET", kPath,
      Reply::Events({Piece{dataLine(R"({"report_id":"r","status":"running","check_id":"c1",)"
                                    R"("message":"m","percentage":40,)"
                                    R"("timestamp":"2026-12-21T08:00:00Z"})")}}));
  std::vector<queue::ProgressEvent> seen;
  ASSERT_TRUE(
      clientFor()
          ->StreamReportEvents(background_, "r", [&](queue::ProgressEvent e) { seen.push_back(e); })
          .has_value());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ReportID, "r");
  EXPECT_EQ(seen[0].CheckID, "c1");
  EXPECT_EQ(seen[0].Message, "m");
  EXPECT_EQ(seen[0].Percentage, 40);
  EXPECT_NE(seen[0].Timestamp, wire::Time{});
}

// One record serves every line: nothing of an earlier event, nor of a line
// dropped halfway through its read, shows in the next.
TEST_F(ClientCalls, EveryEventIsReadAfresh) {
  service_.on(
      "GET", kPath,
      Reply::Events({Piece{dataLine(R"({"report_id":"r","status":"running","check_id":"c1",)"
                                    R"("message":"m","percentage":40,)"
                                    R"("timestamp":"2026-12-21T08:00:00Z"})") +
                           dataLine(R"({"message":"dropped","percentage":1.5})") +
                           dataLine(status("next"))}}));
  std::vector<queue::ProgressEvent> seen;
  ASSERT_TRUE(clientFor()
                  ->StreamReportEvents(background_, "r",
                                       [&](const queue::ProgressEvent& e) { seen.push_back(e); })
                  .has_value());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Message, "m");
  queue::ProgressEvent next;
  next.Status = "next";
  EXPECT_EQ(seen[1], next);
}

TEST_F(ClientCalls, StatusMustBeExactly200) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP/1.1 204 No Content", "204 No Content"},
      {"HTTP/1.1 201 Created", "201 Created"},
      {"HTTP/1.1 404", "404 Not Found"},
  };
  for (const auto& [line, text] : cases) {
    Reply reply = Reply::Events({Piece{dataLine(status("running"))}});
    reply.statusLine = line;
    service_.on("GET", kPath, reply);
    int events = 0;
    auto streamed = clientFor()->StreamReportEvents(background_, "r", [&](auto) { ++events; });
    ASSERT_FALSE(streamed.has_value()) << line;
    EXPECT_EQ(streamed.error().message, std::string("server returned ") + text);
    EXPECT_EQ(streamed.error().kind, wire::ErrorKind::kStatus);
    EXPECT_EQ(events, 0) << "the body of a failed status is not read";
  }
}

TEST_F(ClientCalls, LineLimitIs65535BytesBeforeTheLineFeed) {
  // A data line padded to the limit with white space after the JSON value.
  const auto line = [](std::size_t length, std::string_view s) {
    std::string l = dataLine(status(s), "");
    l.append(length - l.size(), ' ');
    return l;
  };
  service_.on(
      "GET", kPath,
      Reply::Events({Piece{line(65535, "fits") + "\n"}, Piece{line(65534, "fits-crlf") + "\r\n"},
                     Piece{line(65536, "too-long") + "\n" + dataLine(status("never"))}}));
  std::vector<std::string> seen;
  auto streamed = clientFor()->StreamReportEvents(
      background_, "r", [&](queue::ProgressEvent e) { seen.push_back(e.Status); });
  ASSERT_FALSE(streamed.has_value());
  EXPECT_THAT(streamed.error().message, HasSubstr("65535"));
  EXPECT_EQ(streamed.error().kind, wire::ErrorKind::kLimit);
  EXPECT_THAT(seen, ElementsAreArray({"fits", "fits-crlf"}));
}

TEST_F(ClientCalls, UnterminatedLineOverTheLimitFailsWithoutWaitingForIt) {
  service_.on("GET", kPath, Reply::Events({Piece{std::string(70000, 'x')}}, Reply::End::kStall));
  wire::Expected<void> streamed;
  const auto took =
      timed([&] { streamed = clientFor()->StreamReportEvents(background_, "r", [](auto) {}); });
  ASSERT_FALSE(streamed.has_value());
  EXPECT_LT(took, kPrompt);
}

// Events reach the callback while the reply is still open, and cancelling
// ends the stalled stream at once with the events so far kept.
TEST_F(ClientCalls, EventsArriveLiveAndCancelEndsTheStream) {
  service_.on(
      "GET", kPath,
      Reply::Events({Piece{dataLine(status("first"))}, Piece{dataLine(status("second")), 100ms}},
                    Reply::End::kStall));
  auto [ctx, cancel] = context::WithCancel(background_);
  std::vector<std::string> seen;
  wire::Expected<void> streamed;
  const auto took = timed([&, cancel = cancel] {
    streamed = clientFor()->StreamReportEvents(ctx, "r", [&](queue::ProgressEvent e) {
      seen.push_back(e.Status);
      if (seen.size() == 2) cancel();  // the stream is still open here
    });
  });
  ASSERT_FALSE(streamed.has_value());
  EXPECT_EQ(streamed.error().message, "Get \"" + url(kPath) + "\": context canceled");
  EXPECT_EQ(streamed.error().kind, wire::ErrorKind::kCancelled);
  EXPECT_THAT(seen, ElementsAreArray({"first", "second"}));
  EXPECT_LT(took, kPrompt);
}

// Lines that arrive in the same chunk as a cancellation must not reach the
// caller: once it has cancelled, it may already have said so to the operator.
TEST_F(ClientCalls, NoEventIsHandedOverAfterTheCancel) {
  service_.on("GET", kPath,
              Reply::Events({Piece{dataLine(status("first")) + dataLine(status("second")) +
                                   dataLine(status("completed"))}},
                            Reply::End::kStall));
  auto [ctx, cancel] = context::WithCancel(background_);
  std::vector<std::string> seen;
  auto streamed =
      clientFor()->StreamReportEvents(ctx, "r", [&, cancel = cancel](queue::ProgressEvent e) {
        seen.push_back(e.Status);
        cancel();
      });
  ASSERT_FALSE(streamed.has_value());
  EXPECT_EQ(streamed.error().message, "Get \"" + url(kPath) + "\": context canceled");
  EXPECT_EQ(streamed.error().kind, wire::ErrorKind::kCancelled);
  EXPECT_THAT(seen, ElementsAreArray({"first"}));
}

// A cancel from another thread that lands while a line is being read: its
// event must not reach the caller once cancel() has returned. The line is a
// long one with escapes, slow to read, and the cancel comes a moment into
// it; each try either cancels before the line (nothing to see) or during it.
TEST_F(ClientCalls, NoEventIsHandedOverAfterACancelDuringItsLine) {
  std::string message;
  while (message.size() + 6 < client::kMaxEventLine - 200) message += "\\u00e9";
  service_.on(
      "GET", kPath,
      Reply::Events({Piece{dataLine(status("first")) +
                           dataLine(R"({"status":"second","message":")" + message + "\"}")}},
                    Reply::End::kStall));
  auto cl = clientFor();
  int late = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto [ctx, cancel] = context::WithCancel(background_);
    std::atomic<bool> firstSeen{false};
    std::atomic<bool> cancelled{false};
    std::thread canceller([&, cancel = cancel] {
      while (!firstSeen.load()) {
      }
      // A moment into the long line, which takes far longer to read.
      const auto until = std::chrono::steady_clock::now() + 20us;
      while (std::chrono::steady_clock::now() < until) {
      }
      cancel();
      cancelled = true;
    });
    auto streamed = cl->StreamReportEvents(ctx, "r", [&](const queue::ProgressEvent& e) {
      if (e.Status == "first") {
        firstSeen = true;
      } else if (cancelled.load()) {
        ++late;
      }
    });
    firstSeen = true;  // the canceller ends even if "first" never came
    canceller.join();
    ASSERT_FALSE(streamed.has_value());
    EXPECT_EQ(streamed.error().kind, wire::ErrorKind::kCancelled);
  }
  EXPECT_EQ(late, 0) << "events handed over after cancel() had returned";
}

TEST_F(ClientCalls, CancelFromAnotherThreadWhileWaitingForData) {
  service_.on("GET", kPath, Reply::Events({Piece{dataLine(status("first"))}}, Reply::End::kStall));
  auto [ctx, cancel] = context::WithCancel(background_);
  std::atomic<bool> first{false};
  std::thread canceller([&, cancel = cancel] {
    while (!first.load()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    cancel();
  });
  auto streamed = clientFor()->StreamReportEvents(ctx, "r", [&](auto) { first = true; });
  canceller.join();
  ASSERT_FALSE(streamed.has_value());
  EXPECT_THAT(streamed.error().message, HasSubstr("context canceled"));
}

TEST_F(ClientCalls, StreamHasNoOverallLimit) {
  // The client's exchange limit is far shorter than the stream's life.
  service_.on("GET", kPath,
              Reply::Events({Piece{dataLine(status("running"))},
                             Piece{dataLine(status("completed")), 600ms}}));
  std::vector<std::string> seen;
  auto streamed = clientFor("", client::Options{200ms})
                      ->StreamReportEvents(background_, "r", [&](queue::ProgressEvent e) {
                        seen.push_back(e.Status);
                      });
  ASSERT_TRUE(streamed.has_value()) << streamed.error().message;
  EXPECT_THAT(seen, ElementsAreArray({"running", "completed"}));
}

TEST_F(ClientCalls, StreamIsBoundPerLineNotByTheReplyLimit) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += dataLine(status("running"));
  service_.on("GET", kPath, Reply::Events({Piece{lines + dataLine(status("completed"))}}));
  client::Options options;
  options.maxReplyBody = 64;
  int events = 0;
  auto streamed =
      clientFor("", options)->StreamReportEvents(background_, "r", [&](auto) { ++events; });
  ASSERT_TRUE(streamed.has_value()) << streamed.error().message;
  EXPECT_EQ(events, 101);
}

TEST_F(ClientCalls, StreamEndsOnContextDeadline) {
  service_.on("GET", kPath,
              Reply::Events({Piece{dataLine(status("running"))}}, Reply::End::kStall));
  auto [ctx, cancel] = context::WithTimeout(background_, 200ms);
  auto streamed = clientFor()->StreamReportEvents(ctx, "r", [](auto) {});
  ASSERT_FALSE(streamed.has_value());
  EXPECT_EQ(streamed.error().message, "Get \"" + url(kPath) + "\": context deadline exceeded");
  EXPECT_EQ(streamed.error().kind, wire::ErrorKind::kDeadline);
}

// A deadline that passes while a flood of events waits to be read ends the
// call as a cancel does: no event reaches the callback after it, whether the
// rest of the flood is still arriving or the reply is already complete.
struct FloodCase {
  const char* name;
  Reply::End end;  // of the reply after the flood

  friend void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }
};

class DeadlineMidFlood : public ClientCalls, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(DeadlineMidFlood, HandsNothingOverAfterTheDeadline) {
  std::string flood;
  for (int i = 0; i < 20'000; ++i) flood += dataLine(status("running"));
  flood += dataLine(status("completed"));
  service_.on("GET", kPath, Reply::Events({Piece{flood}}, GetParam().end));
  const auto deadline = context::Clock::now() + 500ms;
  auto [ctx, cancel] = context::WithDeadline(background_, deadline);
  int events = 0;
  auto streamed = clientFor()->StreamReportEvents(ctx, "r", [&](const queue::ProgressEvent&) {
    ++events;
    // The rest of the flood piles up meanwhile. For a steady clock,
    // sleep_until is one sleep_for, which may wake early (Windows' sleep
    // granularity), so it sleeps again until the deadline has passed.
    while (context::Clock::now() < deadline) std::this_thread::sleep_until(deadline);
  });
  ASSERT_FALSE(streamed.has_value());
  EXPECT_EQ(streamed.error().message, "Get \"" + url(kPath) + "\": context deadline exceeded");
  EXPECT_EQ(streamed.error().kind, wire::ErrorKind::kDeadline);
  EXPECT_EQ(events, 1);
}

INSTANTIATE_TEST_SUITE_P(Client, DeadlineMidFlood,
                         ::testing::Values(FloodCase{"StillArriving", Reply::End::kStall},
                                           FloodCase{"Complete", Reply::End::kClose}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reset, or a chunked body that ends without its last chunk: the events so
// far stay handed over, the line cut short is not handed over.
TEST_F(ClientCalls, BrokenConnectionIsAnErrorAfterTheEventsSoFar) {
  const std::string sent = dataLine(status("running")) + "data: {\"sta";
  Reply reset = Reply::Events({Piece{sent}}, Reply::End::kReset);
  Reply cut = Reply::Events({Piece{"1000\r\n" + sent}});
  cut.headers.emplace_back("Transfer-Encoding", "chunked");
  for (const auto& [reply, kind] : {std::pair{reset, wire::ErrorKind::kTransport},
                                    std::pair{cut, wire::ErrorKind::kTruncated}}) {
    service_.on("GET", kPath, reply);
    std::vector<std::string> seen;
    auto streamed = clientFor()->StreamReportEvents(
        background_, "r", [&](queue::ProgressEvent e) { seen.push_back(e.Status); });
    ASSERT_FALSE(streamed.has_value());
    EXPECT_THAT(streamed.error().message, StartsWith("Get \"" + url(kPath) + "\": "));
    EXPECT_EQ(streamed.error().kind, kind) << streamed.error().message;
    EXPECT_THAT(seen, ElementsAreArray({"running"}));
  }
}

}  // namespace
}  // namespace clienttest

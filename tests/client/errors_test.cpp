// Every failure the calls report, with its exact text.

#include <optional>
#include <ostream>
#include <string>

#include "client_fixture.h"
#include "support/loopback_socket.h"

namespace clienttest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::Headers;

struct StatusCase {
  std::string statusLine;
  std::string text;  // what "server returned %s" carries

  friend void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.statusLine);
  }
};

class StatusText : public ClientCalls, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusText, NamesTheStatusAsSent) {
  Reply reply = Reply::Json(R"({"error":"must not be shown"})", GetParam().statusLine);
  service_.on("GET", "/api/v1/health", reply);
  service_.on("GET", "/api/v1/reports/r", reply);
  auto cl = clientFor();

  auto catalog = cl->LoadCatalog(background_);
  ASSERT_FALSE(catalog.has_value());
  EXPECT_EQ(catalog.error().message, "health request: server returned " + GetParam().text);
  EXPECT_EQ(catalog.error().kind, wire::ErrorKind::kStatus);
  EXPECT_EQ(service_.requestCount(), 1u) << "no tool list after a failed health request";

  auto report = cl->GetReport(background_, "r");
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message, "server returned " + GetParam().text);
  EXPECT_EQ(report.error().kind, wire::ErrorKind::kStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Client, StatusText,
    ::testing::Values(StatusCase{"HTTP/1.1 404 Not Found", "404 Not Found"},
                      StatusCase{"HTTP/1.1 404", "404 Not Found"},
                      StatusCase{"HTTP/1.1 503 ", "503 Service Unavailable"},
                      StatusCase{"HTTP/1.1 418 Custom  Words", "418 Custom  Words"},
                      // only the one space after the code separates it from the phrase
                      StatusCase{"HTTP/1.1 404  Not Found", "404  Not Found"},
                      StatusCase{"HTTP/1.0 500 Internal Server Error", "500 Internal Server Error"},
                      StatusCase{"HTTP/1.1 302 Found", "302 Found"},  // no Location: not followed
                      StatusCase{"HTTP/1.1 599", "599"}));            // unknown code, no phrase

struct DecodeCase {
  const char* name;
  Reply reply;
  std::string error;  // after "decode response: "; "" when the prefix alone is checked
  std::optional<wire::ErrorKind> kind;  // checked when set

  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeFailure : public ClientCalls, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeFailure, IsWrappedForEveryCall) {
  const DecodeCase& c = GetParam();
  service_.onOther([reply = c.reply](const testsupport::Request&) { return reply; });
  const std::string expected = "decode response: " + c.error;
  for (const auto& [call, prefix, readsBody, outcome] : everyCall(*clientFor(), background_)) {
    if (!readsBody) continue;
    ASSERT_FALSE(outcome.has_value()) << call;
    const wire::Error& e = outcome.error();
    if (c.error.empty()) {
      // The reader's own description follows the prefix.
      EXPECT_THAT(e.message, StartsWith(prefix + "decode response: "));
      EXPECT_GT(e.message.size(), (prefix + "decode response: ").size());
    } else {
      EXPECT_EQ(e.message, prefix + expected);
    }
    if (c.kind) {
      EXPECT_EQ(e.kind, *c.kind) << e.message;
    }
  }
}

DecodeCase decodeCase(const char* name, std::string statusLine, std::string body,
                      std::string error) {
  Reply r = Reply::Json(std::move(body), std::move(statusLine));
  return DecodeCase{name, r, std::move(error), std::nullopt};
}

// A 2xx body that the peer ends before its announced end.
DecodeCase cutCase(const char* name, Headers framing, std::string sent, std::string error) {
  Reply r = Reply::Json(std::move(sent));
  r.headers.insert(r.headers.end(), framing.begin(), framing.end());
  return DecodeCase{name, r, std::move(error), wire::ErrorKind::kTruncated};
}

INSTANTIATE_TEST_SUITE_P(
    Client, DecodeFailure,
    ::testing::Values(decodeCase("NoContent", "HTTP/1.1 204 No Content", "", "EOF"),
                      decodeCase("EmptyOk", "HTTP/1.1 200 OK", "", "EOF"),
                      decodeCase("CutOff", "HTTP/1.1 200 OK", R"({"service":)", "unexpected EOF"),
                      decodeCase("Array", "HTTP/1.1 200 OK", "[]", ""),
                      decodeCase("NotJson", "HTTP/1.1 201 Created", "<html>", ""),
                      cutCase("ShortOfContentLength", {{"Content-Length", "100"}}, R"({"service":)",
                              "unexpected EOF"),
                      cutCase("ChunkedWithoutLastChunk", {{"Transfer-Encoding", "chunked"}},
                              "b\r\n{\"service\":\r\n", "unexpected EOF"),
                      // Nothing of the value arrived: the body read as it stands holds no value.
                      cutCase("ShortBeforeAnyByte", {{"Content-Length", "100"}}, "", "EOF")),
    [](const auto& info) { return std::string(info.param.name); });

// The first value of a reply must end within the reply limit; what follows
// it is never read, so it does not count.
TEST_F(ClientCalls, ReplyPastTheLimitIsRefused) {
  client::Options options;
  options.maxReplyBody = 64;
  const std::string head = R"({"id":")";
  const auto value = [&](std::size_t size) {
    return head + std::string(size - head.size() - 2, 'x') + R"("})";
  };
  // The body never ends: the limit, not the end, stops the reading.
  Reply endless = Reply::Json(head + std::string(100'000, 'x'));
  endless.contentLength = false;
  endless.end = Reply::End::kStall;
  const struct {
    const char* name;
    Reply reply;
    bool fits;
  } cases[] = {
      {"ValueEndsAtTheLimit", Reply::Json(value(64)), true},
      {"ValueEndsAfterIt", Reply::Json(value(65)), false},
      {"RestAfterTheValueIsNotCounted", Reply::Json(value(60) + std::string(1000, ' ')), true},
      {"EndlessValue", endless, false},
  };
  for (const auto& c : cases) {
    service_.onOther([reply = c.reply](const testsupport::Request&) { return reply; });
    for (const auto& [call, prefix, readsBody, outcome] :
         everyCall(*clientFor("", options), background_)) {
      if (!readsBody) continue;
      if (c.fits) {
        EXPECT_TRUE(outcome.has_value())
            << c.name << ", " << call << ": " << outcome.error().message;
        continue;
      }
      ASSERT_FALSE(outcome.has_value()) << c.name << ", " << call;
      EXPECT_EQ(outcome.error().message,
                prefix + "decode response: reply body longer than 64 bytes")
          << c.name << ", " << call;
      EXPECT_EQ(outcome.error().kind, wire::ErrorKind::kLimit) << c.name << ", " << call;
    }
  }
}

TEST_F(ClientCalls, ToolReplyMustBeObjectOrNull) {
  service_.on("POST", "/api/v1/tools/arr/run", Reply::Json("[1]"));
  service_.on("POST", "/api/v1/tools/str/run", Reply::Json(R"("text")"));
  auto cl = clientFor();
  for (const char* id : {"arr", "str"}) {
    auto ran = cl->RunTool(background_, id, {});
    ASSERT_FALSE(ran.has_value()) << id;
    EXPECT_THAT(ran.error().message, StartsWith("decode response: ")) << id;
  }
}

TEST_F(ClientCalls, CatalogFailureAfterHealthIsNamed) {
  service_.on("GET", "/api/v1/health", Reply::Json("{}"));
  service_.on("GET", "/api/v1/tools", Reply::Json(R"({"tools":[{"consent_required":"true"}]})"));
  auto catalog = clientFor()->LoadCatalog(background_);
  ASSERT_FALSE(catalog.has_value());
  EXPECT_THAT(catalog.error().message, StartsWith("catalog request: decode response: "));

  service_.on("GET", "/api/v1/tools", Reply::Status("HTTP/1.1 500 Internal Server Error"));
  catalog = clientFor()->LoadCatalog(background_);
  ASSERT_FALSE(catalog.has_value());
  EXPECT_EQ(catalog.error().message, "catalog request: server returned 500 Internal Server Error");
}

TEST_F(ClientCalls, ReadingStopsAtTheEndOfTheFirstValue) {
  // The connection stays open after the value, and garbage follows it: the
  // call must not wait for the rest.
  Reply open = Reply::Json(R"({"service":"s"} {"garbage)");
  open.contentLength = false;
  open.end = Reply::End::kStall;
  service_.on("GET", "/api/v1/health", open);
  service_.on("GET", "/api/v1/tools", Reply::Json(R"({"tools":[]}{"tools":[{"id":"x"}]})"));
  wire::Expected<client::Catalog> catalog;
  const auto took = timed([&] { catalog = clientFor()->LoadCatalog(background_); });
  ASSERT_TRUE(catalog.has_value()) << catalog.error().message;
  EXPECT_EQ(catalog->health.Service, "s");
  EXPECT_TRUE(catalog->tools.empty());
  EXPECT_LT(took, kPrompt);
}

TEST_F(ClientCalls, FailedStatusBodyIsNotAwaited) {
  Reply failed = Reply::Status("HTTP/1.1 500 Internal Server Error");
  failed.body = {Piece{"{", 0ms}, Piece{"}", 30s}};
  failed.contentLength = true;
  service_.on("GET", "/api/v1/reports/r", failed);
  wire::Expected<client::ReportDetail> got;
  const auto took = timed([&] { got = clientFor()->GetReport(background_, "r"); });
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "server returned 500 Internal Server Error");
  EXPECT_LT(took, kPrompt);
}

// A port that refuses connections: bound, never listening.
class RefusingPort {
 public:
  RefusingPort() : socket_(testsupport::loopback::Bind(port_)) {}
  ~RefusingPort() { testsupport::loopback::Close(socket_, false); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  testsupport::loopback::Socket socket_;
};

TEST(ClientTransport, RefusedConnectionNamesMethodUrlAndCause) {
  RefusingPort port;
  auto cl = client::New(port.url(), "");
  ASSERT_TRUE(cl.has_value());
  const auto ctx = context::Context::Background();

  auto catalog = (*cl)->LoadCatalog(ctx);
  ASSERT_FALSE(catalog.has_value());
  EXPECT_THAT(catalog.error().message,
              StartsWith("health request: Get \"" + port.url() + "/api/v1/health\": "));
  EXPECT_THAT(catalog.error().message, HasSubstr("Couldn't connect to server"));
  EXPECT_EQ(catalog.error().kind, wire::ErrorKind::kTransport);

  auto ran = (*cl)->RunTool(ctx, "t", {});
  ASSERT_FALSE(ran.has_value());
  EXPECT_THAT(ran.error().message, StartsWith("Post \"" + port.url() + "/api/v1/tools/t/run\": "));

  auto streamed = (*cl)->StreamReportEvents(ctx, "r", [](auto) {});
  ASSERT_FALSE(streamed.has_value());
  EXPECT_THAT(streamed.error().message,
              StartsWith("Get \"" + port.url() + "/api/v1/reports/r/events\": "));
  EXPECT_EQ(streamed.error().kind, wire::ErrorKind::kTransport);
}

// A reset is no cut body: the transport's own words stay.
TEST_F(ClientCalls, ConnectionResetMidBodyIsADecodeFailure) {
  Reply cut = Reply::Json("");
  cut.body = {Piece{R"({"id":)"}, Piece{R"("r",)", 50ms}};
  cut.headers.emplace_back("Content-Length", "100");
  cut.end = Reply::End::kReset;
  service_.on("GET", "/api/v1/reports/r", cut);
  auto got = clientFor()->GetReport(background_, "r");
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().message,
              StartsWith("decode response: Get \"" + url("/api/v1/reports/r") + "\": "));
  EXPECT_EQ(got.error().kind, wire::ErrorKind::kTransport);
}

// The per-exchange limit and the context's deadline, whichever comes first.
struct LimitCase {
  const char* name;
  Reply reply;
  std::chrono::milliseconds exchangeLimit;
  std::chrono::milliseconds contextTimeout;  // 0: none
  std::string cause;
  bool inBody;

  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class TimeLimit : public ClientCalls, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TimeLimit, EndsTheExchange) {
  const LimitCase& c = GetParam();
  service_.on("GET", "/api/v1/reports/r", c.reply);
  auto cl = clientFor("", client::Options{c.exchangeLimit});
  context::Context ctx = background_;
  context::CancelFunc cancel;
  if (c.contextTimeout.count() > 0)
    std::tie(ctx, cancel) = context::WithTimeout(background_, c.contextTimeout);

  wire::Expected<client::ReportDetail> got;
  const auto took = timed([&] { got = cl->GetReport(ctx, "r"); });
  ASSERT_FALSE(got.has_value());
  const std::string prefix = c.inBody ? "decode response: " : "";
  EXPECT_EQ(got.error().message, prefix + "Get \"" + url("/api/v1/reports/r") + "\": " + c.cause);
  EXPECT_EQ(got.error().kind, wire::ErrorKind::kDeadline);
  EXPECT_LT(took, kPrompt);
  EXPECT_GE(took, std::min(c.exchangeLimit,
                           c.contextTimeout.count() > 0 ? c.contextTimeout : c.exchangeLimit) -
                      5ms);
}

Reply lateHeaders() {
  Reply r = Reply::Json("{}");
  r.headerDelay = 20s;
  return r;
}

Reply stalledBody() {
  Reply r = Reply::Json("{}");
  r.body = {Piece{R"({"id":)"}, Piece{R"("r"})", 20s}};
  return r;
}

INSTANTIATE_TEST_SUITE_P(Client, TimeLimit,
                         ::testing::Values(LimitCase{"LimitBeforeHeaders", lateHeaders(), 300ms,
                                                     0ms, "timed out after 300ms", false},
                                           LimitCase{"LimitMidBody", stalledBody(), 1000ms, 0ms,
                                                     "timed out after 1s", true},
                                           LimitCase{"DeadlineBeforeHeaders", lateHeaders(), 30s,
                                                     200ms, "context deadline exceeded", false},
                                           LimitCase{"DeadlineMidBody", stalledBody(), 30s, 1000ms,
                                                     "context deadline exceeded", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCalls, ContextDeadlineBoundsBothCatalogRequestsTogether) {
  // Each request alone ends well inside the deadline; the two together do not.
  Reply slow = Reply::Json("{}");
  slow.headerDelay = 600ms;
  service_.onOther([slow](const testsupport::Request&) { return slow; });
  auto [ctx, cancel] = context::WithTimeout(background_, 1000ms);
  auto catalog = clientFor()->LoadCatalog(ctx);
  ASSERT_FALSE(catalog.has_value());
  EXPECT_EQ(catalog.error().message,
            "catalog request: Get \"" + url("/api/v1/tools") + "\": context deadline exceeded");
}

// Cancelling from another thread ends the call at once, whatever it waits for.
struct CancelCase {
  const char* name;
  Reply reply;
  bool tls;  // https to a plain server: the TLS handshake never completes
  bool inBody;

  friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class Cancel : public ClientCalls, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancel, EndsTheCallPromptly) {
  const CancelCase& c = GetParam();
  service_.onOther([reply = c.reply](const testsupport::Request&) { return reply; });
  std::string base = service_.url();
  if (c.tls) base.replace(0, 4, "https");
  auto made = client::New(base, "");
  ASSERT_TRUE(made.has_value());
  auto [ctx, cancel] = context::WithCancel(background_);

  std::thread canceller([&, cancel = cancel] {
    if (!c.tls) service_.waitForRequests(1);
    std::this_thread::sleep_for(300ms);  // let the call settle into its wait
    cancel();
  });
  wire::Expected<client::ReportDetail> got;
  const auto took = timed([&] { got = (*made)->GetReport(ctx, "r"); });
  canceller.join();
  ASSERT_FALSE(got.has_value());
  const std::string prefix = c.inBody ? "decode response: " : "";
  EXPECT_EQ(got.error().message,
            prefix + "Get \"" + base + "/api/v1/reports/r\": context canceled");
  EXPECT_EQ(got.error().kind, wire::ErrorKind::kCancelled);
  EXPECT_LT(took, kPrompt);
}

Reply neverAnswers() {
  Reply r;
  r.neverAnswer = true;
  return r;
}

INSTANTIATE_TEST_SUITE_P(Client, Cancel,
                         ::testing::Values(CancelCase{"MidConnect", neverAnswers(), true, false},
                                           CancelCase{"MidHeaders", neverAnswers(), false, false},
                                           CancelCase{"MidBody", stalledBody(), false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCalls, EndedContextSendsNothing) {
  auto [ctx, cancel] = context::WithCancel(background_);
  cancel();
  auto got = clientFor()->GetReport(ctx, "r");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "Get \"" + url("/api/v1/reports/r") + "\": context canceled");
  EXPECT_EQ(got.error().kind, wire::ErrorKind::kCancelled);
  auto [expired, cancel2] = context::WithTimeout(background_, -1s);
  auto posted = clientFor()->CancelReport(expired, "r");
  ASSERT_FALSE(posted.has_value());
  EXPECT_EQ(posted.error().message,
            "Post \"" + url("/api/v1/reports/r/cancel") + "\": context deadline exceeded");
  EXPECT_EQ(posted.error().kind, wire::ErrorKind::kDeadline);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(service_.requestCount(), 0u);
}

}  // namespace
}  // namespace clienttest

// Hostile input never reaches the wire; redirects keep the token at home.
#include <string>

#include "client_fixture.h"

namespace clienttest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class TokenInjection : public ClientCalls, public ::testing::WithParamInterface<std::string> {};

TEST_P(TokenInjection, NothingReachesTheService) {
  const std::string token = GetParam();
  service_.onOther([](const testsupport::Request&) { return Reply::Json("{}"); });
  auto cl = clientFor(token);
  for (const auto& [call, prefix, readsBody, outcome] : everyCall(*cl, background_)) {
    ASSERT_FALSE(outcome.has_value()) << call;
    EXPECT_THAT(outcome.error().message, HasSubstr("\"Authorization\"")) << call;
    EXPECT_THAT(outcome.error().message, Not(HasSubstr(token))) << call;
    EXPECT_THAT(outcome.error().message, Not(HasSubstr("s3cret"))) << call;
    EXPECT_EQ(outcome.error().kind, wire::ErrorKind::kInvalidInput) << call;
  }
  EXPECT_EQ(service_.requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Client, TokenInjection,
                         ::testing::Values(std::string("s3cret\r\nX-Injected: 1"),
                                           std::string("s3cret\n"), std::string("s3cret\r"),
                                           std::string("s3cret\0x", 8), std::string("s3cret\x7f"),
                                           std::string("s3cret\x1b[0m")));

TEST_F(ClientCalls, ControlCharacterInIdFailsBeforeSending) {
  service_.onOther([](const testsupport::Request&) { return Reply::Json("{}"); });
  auto cl = clientFor("tok");
  const std::string id = "r\r\nX-Injected: 1";
  auto got = cl->GetReport(background_, id);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "parse \"" + url("/api/v1/reports/r\\r\\nX-Injected: 1") +
                                     "\": invalid control character in URL");
  EXPECT_EQ(got.error().kind, wire::ErrorKind::kInvalidInput);
  auto cancelled = cl->CancelReport(background_, std::string("a\0b", 3));
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_THAT(cancelled.error().message, HasSubstr("invalid control character in URL"));
  auto streamed = cl->StreamReportEvents(background_, "r\x7f", [](auto) {});
  ASSERT_FALSE(streamed.has_value());
  EXPECT_THAT(streamed.error().message, StartsWith("parse \""));
  EXPECT_EQ(service_.requestCount(), 0u);
}

Reply redirectTo(const std::string& location, const char* status = "HTTP/1.1 302 Found") {
  Reply r = Reply::Status(status);
  r.headers.emplace_back("Location", location);
  return r;
}

TEST_F(ClientCalls, RedirectKeepsTokenOnlyForTheSameHostAndPort) {
  FakeService other;
  other.onOther([](const testsupport::Request&) { return Reply::Json(R"({"id":"elsewhere"})"); });
  service_.on("GET", "/api/v1/reports/same", redirectTo("/api/v1/reports/moved"));
  service_.on("GET", "/api/v1/reports/moved", Reply::Json(R"({"id":"moved"})"));
  service_.on("GET", "/api/v1/reports/away",
              redirectTo(other.url() + "/landing", "HTTP/1.1 307 Temporary Redirect"));
  auto cl = clientFor("s3cret");

  auto same = cl->GetReport(background_, "same");
  ASSERT_TRUE(same.has_value()) << same.error().message;
  EXPECT_EQ(same->ID, "moved");
  EXPECT_EQ(service_.requests().back().header("Authorization"), "Bearer s3cret");

  auto away = cl->GetReport(background_, "away");
  ASSERT_TRUE(away.has_value()) << away.error().message;
  EXPECT_EQ(away->ID, "elsewhere");
  ASSERT_EQ(other.requestCount(), 1u);
  EXPECT_EQ(other.requests()[0].target, "/landing");
  EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));
}

TEST_F(ClientCalls, RedirectsStopAfterTen) {
  service_.on("GET", "/loop", redirectTo("/loop"));
  service_.on("GET", "/api/v1/reports/r", redirectTo("/loop"));
  auto got = clientFor()->GetReport(background_, "r");
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().message, StartsWith("Get \"" + url("/api/v1/reports/r") + "\": "));
  EXPECT_THAT(got.error().message, HasSubstr("10"));
  EXPECT_EQ(service_.requestCount(), 11u);  // the request and ten redirects
}

TEST_F(ClientCalls, RedirectWithoutATargetIsTheStatusFailure) {
  // Nothing is followed, so the 302 itself is the reply; its body never ends.
  for (const char* location : {"", "  "}) {
    Reply r = redirectTo(location);
    r.contentLength = false;
    r.end = Reply::End::kStall;
    service_.on("GET", "/api/v1/reports/r", r);
    service_.on("GET", "/api/v1/reports/r/events", r);
    auto cl = clientFor();
    // Bounds the call should it wait for the body after all.
    auto [ctx, cancel] = context::WithTimeout(background_, 10s);
    wire::Expected<client::ReportDetail> got;
    wire::Expected<void> streamed;
    const auto took = timed([&] {
      got = cl->GetReport(ctx, "r");
      streamed = cl->StreamReportEvents(ctx, "r", [](auto) {});
    });
    ASSERT_FALSE(got.has_value()) << "Location: " << location;
    EXPECT_EQ(got.error().message, "server returned 302 Found");
    ASSERT_FALSE(streamed.has_value()) << "Location: " << location;
    EXPECT_EQ(streamed.error().message, "server returned 302 Found");
    EXPECT_LT(took, kPrompt);
  }
}

TEST_F(ClientCalls, RedirectOnlyToHttpOrHttps) {
  service_.on("GET", "/api/v1/reports/r", redirectTo("ftp://127.0.0.1/x"));
  auto got = clientFor()->GetReport(background_, "r");
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().message, StartsWith("Get \"" + url("/api/v1/reports/r") + "\": "));
  EXPECT_EQ(service_.requestCount(), 1u);
}

}  // namespace
}  // namespace clienttest

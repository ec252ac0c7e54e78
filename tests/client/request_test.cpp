// What the client puts on the wire: URLs, headers and bodies.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client_fixture.h"

namespace clienttest {
namespace {

struct SentCase {
  const char* name;
  std::function<void(const client::Client&, const context::Context&)> call;
  std::string method;
  std::string target;
  std::string body;  // "" for a GET

  friend void PrintTo(const SentCase& c, std::ostream* os) { *os << c.name; }
};

class RequestAsSent : public ClientCalls, public ::testing::WithParamInterface<SentCase> {};

TEST_P(RequestAsSent, MatchesTheWire) {
  const SentCase& c = GetParam();
  service_.onOther([](const testsupport::Request&) { return Reply::Json("{}"); });
  auto cl = clientFor("s3cret");
  c.call(*cl, background_);

  auto requests = service_.requests();
  ASSERT_GE(requests.size(), 1u);
  const auto& r = requests.back();
  EXPECT_EQ(r.method, c.method);
  EXPECT_EQ(r.target, c.target);
  EXPECT_EQ(r.header("Authorization"), "Bearer s3cret");
  EXPECT_EQ(r.body, c.body);
  if (c.method == "POST") {
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size()));
  } else {
    EXPECT_FALSE(r.hasHeader("Content-Type"));
  }
  EXPECT_FALSE(r.hasHeader("Expect"));
  EXPECT_NE(r.header("Accept"), "text/event-stream");
}

INSTANTIATE_TEST_SUITE_P(
    Client, RequestAsSent,
    ::testing::Values(SentCase{"RunTool",
                               [](const client::Client& c, const context::Context& ctx) {
                                 (void)c.RunTool(ctx, "dns-lookup", {{"domain", "x&y"}});
                               },
                               "POST", "/api/v1/tools/dns-lookup/run", R"({"domain":"x\u0026y"})"},
                      SentCase{"CreateReportKeepsSpacesAndEmptyProfile",
                               [](const client::Client& c, const context::Context& ctx) {
                                 (void)c.CreateReport(ctx, " example.com ", "");
                               },
                               "POST", "/api/v1/reports",
                               R"({"domain":" example.com ","profile":""})"},
                      SentCase{"CancelReportSendsEmptyObject",
                               [](const client::Client& c, const context::Context& ctx) {
                                 (void)c.CancelReport(ctx, "r-1");
                               },
                               "POST", "/api/v1/reports/r-1/cancel", "{}"},
                      SentCase{"GetReport",
                               [](const client::Client& c, const context::Context& ctx) {
                                 (void)c.GetReport(ctx, "r-1");
                               },
                               "GET", "/api/v1/reports/r-1", ""},
                      SentCase{"GetReportEmptyIdEndsInSlash",
                               [](const client::Client& c, const context::Context& ctx) {
                                 (void)c.GetReport(ctx, "");
                               },
                               "GET", "/api/v1/reports/", ""},
                      // IDs go into the path unchanged: a slash separates, "?" starts the
                      // query, dot segments are not resolved.
                      SentCase{"IdWithSlashAndQuery",
                               [](const client::Client& c, const context::Context& ctx) {
                                 (void)c.GetReport(ctx, "a/../b?x=1");
                               },
                               "GET", "/api/v1/reports/a/../b?x=1", ""},
                      SentCase{"ToolIdWithSlash",
                               [](const client::Client& c, const context::Context& ctx) {
                                 (void)c.RunTool(ctx, "a/b", {});
                               },
                               "POST", "/api/v1/tools/a/b/run", "{}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCalls, LoadCatalogAsksHealthThenToolsAndKeepsOrder) {
  service_.on("GET", "/api/v1/health",
              Reply::Json(R"({"service":"svc","database":"db","version":"1.2","extra":[1]})"));
  service_.on("GET", "/api/v1/tools",
              Reply::Json(R"({"tools":[{"id":"b","name":"B"},{"id":"a","name":"A"}]})"));
  auto catalog = clientFor()->LoadCatalog(background_);
  ASSERT_TRUE(catalog.has_value()) << catalog.error().message;
  EXPECT_EQ(catalog->health, (client::Health{"svc", "db", "1.2"}));
  ASSERT_EQ(catalog->tools.size(), 2u);
  EXPECT_EQ(catalog->tools[0].ID, "b");
  EXPECT_EQ(catalog->tools[1].Name, "A");

  auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/v1/health");
  EXPECT_EQ(requests[1].target, "/api/v1/tools");
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(r.body.empty());
    EXPECT_FALSE(r.hasHeader("Authorization")) << "an empty token sends no header";
  }
}

TEST_F(ClientCalls, BasePathStaysInFrontOfEveryPath) {
  service_.onOther([](const testsupport::Request&) { return Reply::Json("{}"); });
  auto made = client::New(" " + service_.url() + "/base// ", "");
  ASSERT_TRUE(made.has_value());
  ASSERT_TRUE((*made)->LoadCatalog(background_).has_value());
  auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/base/api/v1/health");
  EXPECT_EQ(requests[1].target, "/base/api/v1/tools");
}

TEST_F(ClientCalls, TokenIsSentAsTyped) {
  service_.onOther([](const testsupport::Request&) { return Reply::Json("{}"); });
  for (const std::string token : {"   ", "a\tb", "\xC3\xA4-token"}) {
    ASSERT_TRUE(clientFor(token)->GetReport(background_, "r").has_value());
    EXPECT_EQ(service_.requests().back().header("Authorization"), "Bearer " + token);
  }
}

TEST_F(ClientCalls, EventStreamAsksForEventsOnly) {
  service_.on("GET", "/api/v1/reports/r%201/events",
              Reply::Events({Piece{"data: {\"status\":\"completed\"}\n"}}));
  auto streamed = clientFor("tok")->StreamReportEvents(background_, "r%201", [](auto) {});
  ASSERT_TRUE(streamed.has_value()) << streamed.error().message;
  auto r = service_.requests().at(0);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/api/v1/reports/r%201/events");
  EXPECT_EQ(r.header("Accept"), "text/event-stream");
  EXPECT_EQ(r.header("Authorization"), "Bearer tok");
  EXPECT_FALSE(r.hasHeader("Content-Type"));
}

TEST_F(ClientCalls, RepliesDecodeIntoTheirRecords) {
  service_.on("POST", "/api/v1/reports",
              Reply::Json(R"({"ID":"r9","Status":"queued","summary":null,"checks":null})"));
  service_.on("GET", "/api/v1/reports/r9", Reply::Json("null"));
  service_.on("POST", "/api/v1/tools/t/run", Reply::Json(R"({"answer":[1,"two",null]})"));
  service_.on("POST", "/api/v1/tools/n/run", Reply::Json("null"));
  auto cl = clientFor();

  auto created = cl->CreateReport(background_, "example.com", "full");
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ(created->ID, "r9");
  EXPECT_EQ(created->Status, "queued");
  EXPECT_FALSE(created->Summary.has_value());

  auto fetched = cl->GetReport(background_, "r9");
  ASSERT_TRUE(fetched.has_value());
  EXPECT_EQ(*fetched, client::ReportDetail{});

  auto ran = cl->RunTool(background_, "t", {{"k", "v"}});
  ASSERT_TRUE(ran.has_value()) << ran.error().message;
  ASSERT_FALSE(ran->absent());
  EXPECT_EQ(ran->members->at("answer").asList().size(), 3u);

  auto nothing = cl->RunTool(background_, "n", {});
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->absent());
}

}  // namespace
}  // namespace clienttest

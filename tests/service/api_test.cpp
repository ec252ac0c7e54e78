// Health, catalog, tool runs, errors and the token rules, over HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "service_fixture.h"
#include "wire/writer.h"

namespace servicetest {
namespace {

using context::Context;

TEST_F(ServiceTest, HealthAndCatalog) {
  Start();
  auto catalog = client_->LoadCatalog(Context::Background());
  ASSERT_TRUE(catalog) << catalog.error().message;
  EXPECT_EQ(catalog->health.Service, "velmora-service");
  EXPECT_EQ(catalog->health.Version, "1.0.0");
  EXPECT_EQ(catalog->health.Database, "memory");

  const auto& tools = catalog->tools;
  EXPECT_GE(tools.size(), 50u);
  std::set<std::string> ids, launchable;
  for (const auto& t : tools) {
    SCOPED_TRACE(t.ID);
    EXPECT_TRUE(ids.insert(t.ID).second) << "duplicate ID";
    for (const std::string* field : {&t.ID, &t.Name, &t.Category, &t.Purpose, &t.Provenance,
                                     &t.Availability, &t.Execution}) {
      EXPECT_FALSE(field->empty());
    }
    if (t.Availability == "implemented" || t.Availability == "local-utility") launchable.insert(t.ID);
  }
  const std::set<std::string> local{"cidr", "decimal-ip", "url-deobfuscate", "mac-oui", "bin-iin", "mcc"};
  const std::set<std::string> network{"dns-lookup", "spf", "dmarc", "dnsbl", "ssl-exam",
                                      "website-headers"};
  std::set<std::string> both = local;
  both.insert(network.begin(), network.end());
  EXPECT_EQ(launchable, both);
  std::string lastCategory;
  bool plannedSeen = false;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const auto& t = tools[i];
    SCOPED_TRACE(t.ID);
    // The local utilities lead the list; every network tool that runs leads
    // its category, ahead of the tools still to come.
    if (i < local.size()) {
      EXPECT_EQ(t.Availability, "local-utility");
      EXPECT_TRUE(local.contains(t.ID));
      continue;
    }
    if (t.Category != lastCategory) plannedSeen = false;
    lastCategory = t.Category;
    if (network.contains(t.ID)) {
      EXPECT_EQ(t.Availability, "implemented");
      EXPECT_EQ(t.Execution, "network");
      EXPECT_FALSE(plannedSeen) << "a planned tool stands before it in " << t.Category;
    } else {
      EXPECT_EQ(t.Availability, "planned");
      plannedSeen = true;
    }
  }
}

// Each utility through the client, under the member name the desktop's
// tool dialog sends for it.
TEST_F(ServiceTest, RunsEveryUtility) {
  Start();
  struct Row {
    std::string id, key, input, member, json;
  };
  const std::vector<Row> rows{
      {"cidr", "cidr", "172.16.5.4/20", "network", R"("172.16.0.0")"},
      {"decimal-ip", "ip", "16909060", "address", R"("1.2.3.4")"},
      {"url-deobfuscate", "url", "hxxp://a[.]example/", "url", R"("http://a.example/")"},
      {"mac-oui", "mac", "00-0C-29-01-02-03", "vendor", R"("VMware, Inc.")"},
      {"bin-iin", "bin", "378282246310005", "scheme", R"("American Express")"},
      {"mcc", "mcc", "208", "country", R"("France")"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    auto reply = client_->RunTool(Context::Background(), r.id, {{r.key, r.input}});
    ASSERT_TRUE(reply) << reply.error().message;
    ASSERT_FALSE(reply->absent());
    const auto it = reply->members->find(r.member);
    ASSERT_NE(it, reply->members->end());
    EXPECT_EQ(wire::WriteValue(it->second), r.json);
  }
}

// Every refusal is a JSON object whose "error" says what is wrong.
TEST_F(ServiceTest, RefusalsCarryJsonErrors) {
  Start();
  struct Row {
    std::string method, path, body;
    long status;
    std::string message;
  };
  const std::vector<Row> rows{
      {"POST", "/api/v1/tools/nope/run", R"({"input":"x"})", 404, "unknown tool \"nope\""},
      {"POST", "/api/v1/tools/mx-lookup/run", R"({"domain":"example.com"})", 501,
       "tool \"mx-lookup\" cannot be run on this service yet (planned)"},
      {"POST", "/api/v1/tools/cidr/run", R"({"cidr":"10.0.0.0/40"})", 400,
       "cidr: prefix length 40 is out of range"},
      {"POST", "/api/v1/tools/cidr/run", R"({"input":"10.0.0.0/8"})", 400, "missing \"cidr\""},
      {"POST", "/api/v1/tools/mcc/run", R"({"mcc":262})", 400, "\"mcc\" must be a string"},
      {"POST", "/api/v1/tools/mcc/run", "null", 400, "expected a JSON object"},
      {"POST", "/api/v1/tools/mcc/run", "{\"mcc\":", 400, "request body: "},
      {"POST", "/api/v1/tools/mcc/run", "", 400, "request body: "},
      {"POST", "/api/v1/reports", R"({"domain":"","profile":"full"})", 400, "domain: enter a domain name"},
      {"POST", "/api/v1/reports", R"({"domain":"http://x.example/","profile":"full"})", 400,
       "cannot stand in a domain name"},
      {"POST", "/api/v1/reports", R"({"domain":"example.com","profile":"quick"})", 400,
       "profile: \"quick\" is not one of"},
      {"POST", "/api/v1/reports", R"({"domain":"example.com"})", 400, "profile: \"\""},
      {"POST", "/api/v1/reports", R"({"domain":7,"profile":"full"})", 400, "request body: "},
      {"GET", "/api/v1/reports/rpt_missing", "", 404, "unknown report \"rpt_missing\""},
      {"POST", "/api/v1/reports/rpt_missing/cancel", "{}", 404, "unknown report"},
      {"GET", "/api/v1/reports/rpt_missing/events", "", 404, "unknown report"},
      {"GET", "/api/v1/nothing", "", 404, "no such endpoint: GET /api/v1/nothing"},
      {"DELETE", "/api/v1/tools", "", 404, "no such endpoint"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.method + " " + r.path + " " + r.body);
    const RawReply reply = Raw(r.method, r.path, r.body);
    ASSERT_TRUE(reply.error.empty()) << reply.error;
    EXPECT_EQ(reply.status, r.status);
    EXPECT_EQ(reply.contentType, "application/json");
    EXPECT_NE(ErrorOf(reply).find(r.message), std::string::npos) << ErrorOf(reply);
  }
  // The client reports these as status errors.
  auto planned = client_->RunTool(Context::Background(), "mx-lookup", {{"domain", "example.com"}});
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error().message, "server returned 501 Not Implemented");
}

TEST_F(ServiceTest, BodyTooLargeIsRefused) {
  Start();
  const RawReply reply = Raw("POST", "/api/v1/tools/url-deobfuscate/run",
                             R"({"url":")" + std::string(2 * 1024 * 1024, 'a') + "\"}");
  EXPECT_EQ(reply.status, 413);
  EXPECT_NE(ErrorOf(reply).find("larger than"), std::string::npos);
}

TEST_F(ServiceTest, TokenGuardsEveryEndpoint) {
  auto config = TestConfig();
  config.token = "s3cret";
  Start(config);
  auto created = client_->CreateReport(Context::Background(), "example.net", "historic");
  ASSERT_TRUE(created) << created.error().message;

  struct Header {
    std::vector<std::string> headers;
    bool allowed;
  };
  const std::vector<Header> headers{
      {{}, false},
      {{"Authorization: Bearer wrong"}, false},
      {{"Authorization: bearer s3cret"}, false},
      {{"Authorization: Bearer s3cre"}, false},
      {{"Authorization: Basic s3cret"}, false},
      {{"Authorization: Bearer s3cret"}, true},
  };
  struct Call {
    std::string method, path, body;
  };
  const std::vector<Call> calls{
      {"GET", "/api/v1/health", ""},
      {"GET", "/api/v1/tools", ""},
      {"POST", "/api/v1/tools/mcc/run", R"({"mcc":"262"})"},
      {"POST", "/api/v1/reports", R"({"domain":"example.org","profile":"historic"})"},
      {"GET", "/api/v1/reports/" + created->ID, ""},
      {"GET", "/api/v1/reports/" + created->ID + "/events", ""},
      {"POST", "/api/v1/reports/" + created->ID + "/cancel", "{}"},
      {"GET", "/api/v1/nothing", ""},  // no hint of which paths exist without the token
  };
  for (const Header& h : headers) {
    for (const Call& c : calls) {
      SCOPED_TRACE(c.method + " " + c.path + " with " + (h.headers.empty() ? "no header" : h.headers[0]));
      const RawReply reply = Fetch(c.method, url_ + c.path, c.body, h.headers);
      if (h.allowed) {
        EXPECT_NE(reply.status, 401);
      } else {
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(ErrorOf(reply), "missing or wrong bearer token");
      }
    }
  }
  auto wrong = client::New(url_, "guess");
  ASSERT_TRUE(wrong);
  auto refused = (*wrong)->LoadCatalog(Context::Background());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "health request: server returned 401 Unauthorized");
}

TEST_F(ServiceTest, LogsEveryRequestButNeverTheToken) {
  auto config = TestConfig();
  config.token = "tok-9f3a";
  config.logRequests = true;
  testing::internal::CaptureStderr();
  Start(config);
  ASSERT_TRUE(client_->LoadCatalog(Context::Background()));
  Fetch("GET", url_ + "/api/v1/health?token=x", "", {"Authorization: Bearer nope"});
  StopService();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(" GET /api/v1/health 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /api/v1/tools 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /api/v1/health 401 "), std::string::npos) << log;
  EXPECT_NE(log.find("ms\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("tok-9f3a"), std::string::npos) << log;
  EXPECT_EQ(log.find("nope"), std::string::npos) << log;
}

}  // namespace
}  // namespace servicetest

// Health, catalog, tool runs, errors and the token rules, over HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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
    for (const std::string* field :
         {&t.ID, &t.Name, &t.Category, &t.Purpose, &t.Provenance, &t.Availability, &t.Execution}) {
      EXPECT_FALSE(field->empty());
    }
    if (t.Availability == "implemented" || t.Availability == "local-utility")
      launchable.insert(t.ID);
  }
  const std::set<std::string> local{"cidr",    "decimal-ip", "url-deobfuscate",
                                    "mac-oui", "bin-iin",    "mcc"};
  // Every tool runs: the local utilities lead the list, and each other tool
  // is implemented on the service, the header analyzer from its input alone;
  // those that need consent wait for it (the service was started without).
  const std::set<std::string> consent{"open-resolver", "port-scan", "zone-transfer"};
  std::set<std::string> withoutConsent;
  std::set_difference(ids.begin(), ids.end(), consent.begin(), consent.end(),
                      std::inserter(withoutConsent, withoutConsent.end()));
  EXPECT_EQ(launchable, withoutConsent);
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const auto& t = tools[i];
    SCOPED_TRACE(t.ID);
    if (i < local.size()) {
      EXPECT_EQ(t.Availability, "local-utility");
      EXPECT_TRUE(local.contains(t.ID));
      continue;
    }
    EXPECT_EQ(t.Availability, consent.contains(t.ID) ? "needs-consent" : "implemented");
    EXPECT_EQ(t.ConsentRequired, consent.contains(t.ID));
    EXPECT_EQ(t.Execution, t.ID == "email-header" ? "local" : "network");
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
      {"POST", "/api/v1/tools/mx-lookup/run", R"({"domain":"example.com"})", 400,
       "missing \"input\", the input of \"mx-lookup\""},
      {"POST", "/api/v1/tools/cidr/run", R"({"cidr":"10.0.0.0/40"})", 400,
       "cidr: prefix length 40 is out of range"},
      {"POST", "/api/v1/tools/cidr/run", R"({"input":"10.0.0.0/8"})", 400, "missing \"cidr\""},
      {"POST", "/api/v1/tools/mcc/run", R"({"mcc":262})", 400, "\"mcc\" must be a string"},
      {"POST", "/api/v1/tools/mcc/run", "null", 400, "expected a JSON object"},
      {"POST", "/api/v1/tools/mcc/run", "{\"mcc\":", 400, "request body: "},
      {"POST", "/api/v1/tools/mcc/run", "", 400, "request body: "},
      {"POST", "/api/v1/reports", R"({"domain":"","profile":"full"})", 400,
       "domain: enter a domain name"},
      {"POST", "/api/v1/reports", R"({"domain":"http://x.example/","profile":"full"})", 400,
       "cannot stand in a domain name"},
      {"POST", "/api/v1/reports", R"({"domain":"example.com","profile":"quick"})", 400,
       "profile: \"quick\" is not one of"},
      {"POST", "/api/v1/reports", R"({"domain":"example.com"})", 400, "profile: \"\""},
      {"POST", "/api/v1/reports", R"({"domain":7,"profile":"full"})", 400, "request body: "},
      // What IDNA refuses, as the tools refuse it; unreadable bytes are U+FFFD.
      {"POST", "/api/v1/reports", R"({"domain":"\ud800","profile":"full"})", 400,
       "is not a name DNS can hold"},
      {"POST", "/api/v1/reports", R"({"domain":"\udc00x.test","profile":"full"})", 400,
       "is not a name DNS can hold"},
      {"POST", "/api/v1/reports", R"({"domain":"\ufffd.test","profile":"full"})", 400,
       "is not a name DNS can hold (\""},
      {"POST", "/api/v1/reports", "{\"domain\":\"\xff\xfe.test\",\"profile\":\"full\"}", 400,
       "U+FFFD, the replacement character"},
      {"POST", "/api/v1/reports", R"({"domain":"\u2603.example","profile":"full"})", 400,
       "U+2603 is disallowed or unassigned"},
      {"POST", "/api/v1/tools/dns-lookup/run", R"({"domain":"\ud800"})", 400,
       "is not a name DNS can hold"},
      {"POST", "/api/v1/tools/mcc/run", "{\"mcc\":\"2\xff\"}", 400,
       "mcc: the input is not valid UTF-8 text"},
      {"POST", "/api/v1/tools/url-deobfuscate/run", "{\"url\":\"hxxp://a\xfe[.]b/\"}", 400,
       "url-deobfuscate: the input is not valid UTF-8 text"},
      {"GET", "/api/v1/reports/rpt_missing", "", 404, "unknown report \"rpt_missing\""},
      {"POST", "/api/v1/reports/rpt_missing/cancel", "{}", 404, "unknown report"},
      {"GET", "/api/v1/reports/rpt_missing/events", "", 404, "unknown report"},
      {"GET", "/api/v1/nothing", "", 404, "no such endpoint: GET /api/v1/nothing"},
      {"DELETE", "/api/v1/tools", "", 405, "DELETE is not allowed on /api/v1/tools"},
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
  auto wrongKey = client_->RunTool(Context::Background(), "mx-lookup", {{"domain", "example.com"}});
  ASSERT_FALSE(wrongKey);
  EXPECT_EQ(wrongKey.error().message, "server returned 400 Bad Request");
}

// A lone surrogate reads as U+FFFD, which IDNA2008 does not allow: the
// report fails "idn-form", says why, and asks DNS nothing.
// A name whose text could not be read is refused as the tools refuse it,
// before any lookup; no report is kept of it.
TEST_F(ServiceTest, UnreadableDomainIsRefusedWithoutALookup) {
  Start();
  const RawReply created =
      Raw("POST", "/api/v1/reports", R"({"domain":"a\ud800.example","profile":"full"})");
  EXPECT_EQ(created.status, 400) << created.body;
  EXPECT_NE(ErrorOf(created).find("is not a name DNS can hold (\"a\xEF\xBF\xBD\": U+FFFD"),
            std::string::npos)
      << ErrorOf(created);
  auto list = client_->ListReports(Context::Background(), 10, "");
  ASSERT_TRUE(list && *list);
  EXPECT_TRUE((*list)->empty());
  EXPECT_EQ(dns_->udpQueries() + dns_->tcpQueries(), 0);
}

TEST_F(ServiceTest, BodyTooLargeIsRefused) {
  Start();
  const RawReply reply = Raw("POST", "/api/v1/tools/url-deobfuscate/run",
                             R"({"url":")" + std::string(2 * 1024 * 1024, 'a') + "\"}");
  EXPECT_EQ(reply.status, 413);
  EXPECT_NE(ErrorOf(reply).find("larger than"), std::string::npos);
}

// A compressed body is refused before it is read: inflated, a small one
// could outgrow the body limit many thousand times over.
TEST_F(ServiceTest, CompressedBodyIsRefused) {
  Start();
  // {"cidr":"10.0.0.0/8"}, gzip-compressed.
  static constexpr char kGzip[] =
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\xce\x4c\x29\x52\xb2\x52\x32\x34"
      "\xd0\x03\x43\x7d\x0b\xa5\x5a\x00\x80\x5c\xda\xb9\x15\x00\x00\x00";
  const std::string body(kGzip, sizeof kGzip - 1);
  // Codings in several fields are one list: the first one counts too.
  const std::vector<std::vector<std::string>> encodings{
      {"Content-Encoding: gzip"},
      {"Content-Encoding: deflate"},
      {"Content-Encoding: br"},
      {"Content-Encoding: gzip", "Content-Encoding: identity"},
  };
  for (const auto& encoding : encodings) {
    SCOPED_TRACE(encoding.back());
    const RawReply reply = Raw("POST", "/api/v1/tools/cidr/run", body, encoding);
    EXPECT_EQ(reply.status, 415);
    EXPECT_NE(ErrorOf(reply).find("compressed request bodies are not accepted"), std::string::npos);
  }
  EXPECT_EQ(Raw("POST", "/api/v1/tools/cidr/run", R"({"cidr":"10.0.0.0/8"})",
                {"Content-Encoding: identity"})
                .status,
            200);
}

// Every reply is made afresh: a Range header neither cuts a JSON body short
// under "200 OK" nor turns the event stream into a "206" multipart reply.
TEST_F(ServiceTest, RangeHeadersAreNotHonoured) {
  Start();
  auto created = client_->CreateReport(Context::Background(), "example.net", "historic");
  ASSERT_TRUE(created) << created.error().message;
  Follow(created->ID);  // finished, so every stream below ends by itself
  const std::string report = "/api/v1/reports/" + created->ID;
  struct Row {
    std::string path, contentType;
  };
  const std::vector<Row> rows{
      {"/api/v1/health", "application/json"},
      {"/api/v1/tools", "application/json"},
      {report, "application/json"},
      {report + "/events", "text/event-stream"},
  };
  for (const Row& r : rows) {
    const RawReply whole = Raw("GET", r.path);
    ASSERT_EQ(whole.status, 200) << r.path;
    for (const std::string range : {"bytes=0-10", "bytes=0-10,20-30", "bytes=-5"}) {
      SCOPED_TRACE(r.path + " Range: " + range);
      const RawReply reply = Raw("GET", r.path, "", {"Range: " + range});
      ASSERT_TRUE(reply.error.empty()) << reply.error;
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.contentType, r.contentType);
      if (r.contentType == "application/json") {
        EXPECT_EQ(reply.body, whole.body);
      } else {
        EXPECT_TRUE(reply.body.starts_with("data: {")) << reply.body.substr(0, 80);
        EXPECT_NE(reply.body.find("\"status\":\"completed\""), std::string::npos);
      }
    }
  }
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
      {{"Authorization: bearer s3cret"}, true},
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
      {"GET", "/api/v1/reports?limit=5", ""},
      {"GET", "/api/v1/reports/" + created->ID, ""},
      {"GET", "/api/v1/reports/" + created->ID + "/events", ""},
      {"POST", "/api/v1/reports/" + created->ID + "/cancel", "{}"},
      {"GET", "/api/v1/nothing", ""},  // no hint of which paths exist without the token
  };
  for (const Header& h : headers) {
    for (const Call& c : calls) {
      SCOPED_TRACE(c.method + " " + c.path + " with " +
                   (h.headers.empty() ? "no header" : h.headers[0]));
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
  // Refused before its target was read: still no query in the log.
  Exchange(service_->port(), "GET /api/v1/%zz?key=k1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // A decoded line feed in the path must not start a line of its own.
  Fetch("GET", url_ + "/api/v1/reports/x%0A2026-01-01T00:00:00Z%20GET%20/forged%20200", "",
        {"Authorization: Bearer tok-9f3a"});
  StopService();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(" GET /api/v1/health 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /api/v1/tools 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /api/v1/health 401 "), std::string::npos) << log;
  EXPECT_NE(log.find("ms\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("tok-9f3a"), std::string::npos) << log;
  EXPECT_EQ(log.find("nope"), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /api/v1/%zz 400 "), std::string::npos) << log;
  EXPECT_EQ(log.find("k1"), std::string::npos) << log;
  EXPECT_NE(log.find("/api/v1/reports/x\\x0a2026-01-01T00:00:00Z GET /forged 200 404 "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("\n2026-01-01T00:00:00Z"), std::string::npos) << log;
}

}  // namespace
}  // namespace servicetest

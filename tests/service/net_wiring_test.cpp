// The network tools and checks as the service serves them: tool runs and
// audits against the DNS responder of the test, egress refusals, malformed
// names, a silent resolver and Cancel during a network check.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "service_fixture.h"
#include "support/web_server.h"

namespace servicetest {
namespace {

using context::Context;

// The checks of a finished report by ID.
std::map<std::string, engine::types::Result> byID(const client::ReportDetail& r) {
  std::map<std::string, engine::types::Result> out;
  for (const auto& c : r.Checks) out[c.ID] = c;
  return out;
}

TEST_F(ServiceTest, NetworkToolsAnswerUnderTheDialogsKeys) {
  Start();
  struct Row {
    std::string id, body;
    long status;
    std::string contains;  // in the reply body
  };
  const std::vector<Row> rows{
      {"dns-lookup", R"({"domain":"Good.Test"})", 200, R"("value":"192.0.2.10")"},
      {"spf", R"({"domain":"good.test"})", 200, R"("lookup_count":2)"},
      {"spf", R"({"domain":"broken.test"})", 200, R"("valid":false)"},
      {"dmarc", R"({"domain":"good.test"})", 200, R"("policy":"reject")"},
      {"dnsbl", R"({"ip":"192.0.2.99"})", 200, R"("listed":false)"},
      // Input the tool cannot use.
      {"dns-lookup", R"({"domain":"not a domain!"})", 400, "dns-lookup: "},
      {"dnsbl", R"({"ip":"host.test"})", 400, "is not an IPv4 address"},
      {"spf", R"({"input":"good.test"})", 400, "missing \"domain\""},
      {"ssl-exam", R"({"target":7})", 400, "\"target\" must be a string"},
      {"website-headers", "", 400, "request body: "},
      // Targets the egress filter refuses: 403, not a failed lookup.
      {"website-headers", R"({"target":"http://127.0.0.1:1/"})", 403, "egress refused: "},
      {"website-headers", R"({"target":"http://private.broken.test/"})", 403, "10.0.0.53"},
      {"website-headers", R"({"target":"http://[::ffff:192.168.1.1]/"})", 403, "egress refused: "},
      {"ssl-exam", R"({"target":"169.254.169.254"})", 403, "egress refused: "},
      {"ssl-exam", R"({"target":"[::1]:443"})", 403, "egress refused: "},
      {"ssl-exam", R"({"target":"mta-sts.good.test"})", 403, "loopback"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id + " " + r.body);
    const RawReply reply = Raw("POST", "/api/v1/tools/" + r.id + "/run", r.body);
    ASSERT_TRUE(reply.error.empty()) << reply.error;
    EXPECT_EQ(reply.status, r.status) << reply.body;
    EXPECT_EQ(reply.contentType, "application/json");
    if (r.status == 200) {
      EXPECT_NE(reply.body.find(r.contains), std::string::npos) << reply.body;
    } else {
      EXPECT_NE(ErrorOf(reply).find(r.contains), std::string::npos) << ErrorOf(reply);
    }
  }
  // The desktop's client sees a refusal as a failed run.
  auto refused = client_->RunTool(Context::Background(), "ssl-exam", {{"target", "10.1.2.3"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "server returned 403 Forbidden");
}

// A tool whose traffic could be taken for an attack runs only with
// consent: the request's, or the operator's for all at start.
TEST_F(ServiceTest, ConsentIsAskedOfTheToolsThatNeedIt) {
  Start();
  const RawReply catalog = Raw("GET", "/api/v1/tools");
  ASSERT_EQ(catalog.status, 200);
  EXPECT_NE(
      catalog.body.find(
          R"("id":"port-scan","name":"Port Scan","category":"Network","purpose":"Tests which common TCP ports of a host are open","provenance":"velmora-service","availability":"needs-consent")"),
      std::string::npos)
      << catalog.body;
  EXPECT_NE(
      catalog.body.find(
          R"("id":"ping","name":"Ping","category":"Network","purpose":"Measures round-trip time and loss with ICMP echo","provenance":"velmora-service","availability":"implemented")"),
      std::string::npos);
  struct Row {
    std::string id, body;
    long status;
    std::string contains;  // in the error, or in the reply body
  };
  const std::vector<Row> rows{
      {"port-scan", R"({"input":"192.0.2.1 22"})", 403, "--allow-intrusive-tools"},
      {"zone-transfer", R"({"input":"good.test"})", 403, "\"consent\": true"},
      {"open-resolver", R"({"input":"192.0.2.1","consent":false})", 403, "runs only with consent"},
      {"zone-transfer", R"({"input":"good.test","consent":"yes"})", 400,
       "\"consent\" must be true or false"},
      {"zone-transfer", R"({"input":"good.test","consent":true})", 200, R"("domain":"good.test")"},
      // Ordinary diagnostics need none.
      {"dns-lookup", R"({"domain":"good.test"})", 200, R"("value":"192.0.2.10")"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id + " " + r.body);
    const RawReply reply = Raw("POST", "/api/v1/tools/" + r.id + "/run", r.body);
    EXPECT_EQ(reply.status, r.status) << reply.body;
    const std::string text = r.status == 200 ? reply.body : ErrorOf(reply);
    EXPECT_NE(text.find(r.contains), std::string::npos) << text;
  }
  auto consented =
      client_->RunToolWithConsent(Context::Background(), "zone-transfer", {{"input", "good.test"}});
  EXPECT_TRUE(consented) << consented.error().message;
  auto refused = client_->RunTool(Context::Background(), "zone-transfer", {{"input", "good.test"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "server returned 403 Forbidden");

  StopService();
  auto config = TestConfig();
  config.allowIntrusiveTools = true;
  Start(config);
  const RawReply listed = Raw("GET", "/api/v1/tools");
  EXPECT_EQ(listed.body.find("needs-consent"), std::string::npos);
  const RawReply run = Raw("POST", "/api/v1/tools/zone-transfer/run", R"({"input":"good.test"})");
  EXPECT_EQ(run.status, 200) << run.body;
}

TEST_F(ServiceTest, AllowPrivateLetsToolsReachLoopback) {
  testnet::WebServer web;
  web.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Frame-Options", "DENY");
    res.set_content("hello", "text/plain");
  });
  auto config = TestConfig();
  config.allowPrivate = true;
  Start(config);
  const RawReply reply = Raw("POST", "/api/v1/tools/website-headers/run",
                             R"({"target":")" + web.url("127.0.0.1", "/") + "\"}");
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("DENY"), std::string::npos) << reply.body;

  // A target that does not answer is the run's finding, not bad input.
  const RawReply closed =
      Raw("POST", "/api/v1/tools/http-redirects/run", R"({"input":"http://127.0.0.1:1/"})");
  EXPECT_EQ(closed.status, 200) << closed.body;
  EXPECT_NE(closed.body.find(R"("status":"fail")"), std::string::npos) << closed.body;
  EXPECT_NE(closed.body.find(R"("step":"request")"), std::string::npos) << closed.body;
}

// A service asking `silent`, one try of 200 ms a query.
service::Config askingSilent(const testnet::DnsResponder& silent) {
  auto config = TestConfig();
  config.dnsServer = silent.server();
  config.dnsTimeout = std::chrono::milliseconds(200);
  config.dnsTries = 1;
  return config;
}

// A resolver that does not answer costs a tool run two time-outs, not one
// per record type it asks for.
TEST_F(ServiceTest, SilentResolverStopsAToolRunEarly) {
  testnet::DnsResponder silent(testnet::GoodZone());
  silent.Drop("good.test");
  Start(askingSilent(silent));
  const RawReply reply = Raw("POST", "/api/v1/tools/dns-lookup/run", R"({"domain":"good.test"})");
  // The resolver's silence is the finding, not bad input.
  EXPECT_EQ(reply.status, 200);
  for (const char* part :
       {R"("status":"fail")", R"("step":"run")", R"("elapsed_ms":)",
        R"("error":"dns-lookup: DNS query good.test A: no answer from 127.0.0.1)"}) {
    EXPECT_NE(reply.body.find(part), std::string::npos) << part << " in " << reply.body;
  }
  EXPECT_EQ(silent.udpQueries(), 2);
}

// Stopping the service stops the tool runs under way: the query in flight
// may finish, no further one is sent, so a stop does not wait out a run.
TEST_F(ServiceTest, StopEndsToolRunsUnderWay) {
  testnet::DnsResponder silent(testnet::GoodZone());
  silent.Drop("good.test");
  auto config = askingSilent(silent);
  config.dnsSilentLimit = 1000;  // only the stop may cut the run short
  // Room for a slow machine between the first query and the stop.
  config.dnsTimeout = std::chrono::seconds(1);
  Start(config);
  const std::string body = R"({"domain":"good.test"})";
  RawConnection run(service_->port());
  run.Send(
      "POST /api/v1/tools/dns-lookup/run HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  for (int i = 0; i < 5000 && silent.udpQueries() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(silent.udpQueries(), 0) << "the run never asked";
  StopService();
  // Run to its end, dns-lookup asks for eight record types.
  EXPECT_LE(silent.udpQueries(), 2);
}

struct AuditCase {
  const char* domain;
  const char* profile;
  std::map<std::string, std::string> statuses;  // check ID -> status
};

void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.domain << " / " << c.profile; }

class NetAudit : public ServiceTest, public ::testing::WithParamInterface<AuditCase> {};

TEST_P(NetAudit, ChecksLookThroughTheConfiguredResolver) {
  const AuditCase& c = GetParam();
  auto config = TestConfig();
  config.allowPrivate = true;  // the fixture's name servers live on 127.0.0.1
  config.dnsTimeout = std::chrono::milliseconds(500);  // broken.test's second name server is lame
  Start(config);
  auto created = client_->CreateReport(Context::Background(), c.domain, c.profile);
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(Follow(created->ID).back().Status, "completed");
  auto report = client_->GetReport(Context::Background(), created->ID);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(report->Checks.size(), ChecksOf(c.profile));
  const std::size_t local = service::reports::ProfileChecks(c.profile)->size();
  const auto net = service::net::checks::ProfileChecks(c.profile);
  for (std::size_t i = 0; i < net.size(); ++i) {
    const auto& r = report->Checks[local + i];
    EXPECT_EQ(r.ID, net[i]->id);
    EXPECT_EQ(r.Vantage, "dns " + dns_->server());
  }
  const auto results = byID(*report);
  for (const auto& [id, status] : c.statuses) {
    ASSERT_TRUE(results.contains(id)) << id;
    EXPECT_EQ(results.at(id).Status, status) << id << ": " << results.at(id).Explanation;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, NetAudit,
    ::testing::Values(
        AuditCase{"good.test",
                  "historic",
                  {{"tld-present", "pass"},
                   {"ns", "pass"},
                   {"soa", "pass"},
                   {"mx", "pass"},
                   {"spf", "pass"},
                   {"mx-reverse-dns", "pass"}}},
        AuditCase{"broken.test",
                  "full",
                  {{"spf", "fail"}, {"dmarc", "fail"}, {"tls-rpt", "fail"}, {"caa", "fail"}}},
        AuditCase{"missing.test",
                  "modern",
                  {{"dmarc", "fail"}, {"mta-sts", "warn"}, {"tls-rpt", "warn"}, {"bimi", "info"}}}),
    [](const auto& info) { return std::string(info.param.profile); });

// A report without what differs between two runs by nature: report IDs,
// times and durations.
std::string masked(std::string body) {
  static const std::regex kVarying(
      R"re(rpt_[0-9a-f]+|"[a-z_]*_at":"[^"]*"|"[a-z_]*(duration|_ms|millis)[a-z_]*":[0-9.e+-]+)re");
  return std::regex_replace(body, kVarying, "*");
}

// Two audits of unchanged data read alike, although the server hands out
// every set of records in another order each time, as real servers do.
TEST_F(ServiceTest, AnAuditOfUnchangedDataWordsItselfAlike) {
  auto zone = testnet::AllZones();
  for (const char* r : {
           "order.test. 3600 IN SOA ns1.order.test. hostmaster.order.test. 1 7200 3600 1209600 "
           "3600",
           "order.test. 3600 IN NS ns1.order.test.",
           "order.test. 3600 IN NS ns2.order.test.",
           "order.test. 3600 IN NS ns3.order.test.",
           "ns1.order.test. 3600 IN A 127.0.0.1",
           "ns2.order.test. 3600 IN A 127.0.0.1",
           "ns3.order.test. 3600 IN A 127.0.0.1",
           "order.test. 300 IN A 192.0.2.91",
           "order.test. 300 IN A 192.0.2.92",
           "order.test. 300 IN MX 10 mx1.order.test.",
           "order.test. 300 IN MX 10 mx2.order.test.",
           "mx1.order.test. 300 IN A 192.0.2.93",
           "mx2.order.test. 300 IN A 192.0.2.94",
           "order.test. 300 IN TXT \"v=spf1 mx -all\"",
       }) {
    zone.push_back(r);
  }
  dns_ = std::make_unique<testnet::DnsResponder>(zone);
  auto config = TestConfig();
  config.allowPrivate = true;  // the name servers live on 127.0.0.1
  Start(config);
  std::vector<std::string> reports;
  for (int i = 0; i < 2; ++i) {
    dns_->RotateSets(i);  // the second audit gets every set in another order
    auto created = client_->CreateReport(Context::Background(), "order.test", "full");
    ASSERT_TRUE(created) << created.error().message;
    ASSERT_EQ(Follow(created->ID).back().Status, "completed");
    const RawReply got = Raw("GET", "/api/v1/reports/" + created->ID);
    ASSERT_EQ(got.status, 200) << got.body;
    reports.push_back(masked(got.body));
  }
  EXPECT_NE(reports[0].find("ns1.order.test"), std::string::npos) << reports[0];
  EXPECT_EQ(reports[0], reports[1]);
}

// A name DNS cannot hold fails its name checks and is never sent to the resolver.
TEST_F(ServiceTest, MalformedNameSkipsTheNetworkChecksWithoutAQuery) {
  Start();
  const std::string longLabel(64, 'a');
  const struct {
    std::string domain, failedCheck;
  } cases[] = {{"mail.1", "tld-present"}, {longLabel + ".test", "label-length"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    auto created = client_->CreateReport(Context::Background(), c.domain, "full");
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_EQ(Follow(created->ID).back().Status, "completed");
    auto report = client_->GetReport(Context::Background(), created->ID);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->Checks.size(), ChecksOf("full"));
    const auto results = byID(*report);
    EXPECT_EQ(results.at(c.failedCheck).Status, "fail");
    for (const auto* check : service::net::checks::ProfileChecks("full")) {
      const auto& r = results.at(std::string(check->id));
      EXPECT_EQ(r.Status, "skip") << r.ID;
      EXPECT_NE(r.Evidence.bytes.find(c.failedCheck), std::string::npos) << r.Evidence.bytes;
    }
  }
  EXPECT_EQ(dns_->udpQueries() + dns_->tcpQueries(), 0);
}

// Cancel reaches the check that is looking: the mail exchangers' lookups
// stop, and the half-done check leaves no result.
TEST_F(ServiceTest, CancelStopsTheNetworkCheckInProgress) {
  std::vector<std::string> zone{
      "slow.test. 3600 IN SOA ns1.slow.test. hostmaster.slow.test. 1 7200 3600 1209600 3600",
      "slow.test. 3600 IN NS ns1.slow.test.",
      "ns1.slow.test. 3600 IN A 127.0.0.1",
  };
  constexpr int kHosts = 10;
  for (int i = 0; i < kHosts; ++i) {
    zone.push_back("slow.test. 300 IN MX " + std::to_string(i) + " mx" + std::to_string(i) +
                   ".slow.test.");
  }
  testnet::DnsResponder slow(zone);
  for (int i = 0; i < kHosts; ++i) slow.Drop("mx" + std::to_string(i) + ".slow.test");
  auto config = TestConfig();
  config.checkDelay = std::chrono::milliseconds(0);
  config.dnsServer = slow.server();
  config.dnsTimeout = std::chrono::milliseconds(300);
  config.dnsTries = 1;
  config.dnsSilentLimit = 1000;  // only Cancel may cut the lookups short
  Start(config);

  auto created = client_->CreateReport(Context::Background(), "slow.test", "historic");
  ASSERT_TRUE(created);
  int queriesAtCancel = 0;
  std::vector<queue::ProgressEvent> events;
  auto done =
      client_->StreamReportEvents(Context::Background(), created->ID, [&](queue::ProgressEvent e) {
        if (e.CheckID == "mx" && e.Message.starts_with("Running check") && queriesAtCancel == 0) {
          queriesAtCancel = slow.udpQueries();
          auto cancel = client_->CancelReport(Context::Background(), created->ID);
          EXPECT_TRUE(cancel) << cancel.error().message;
        }
        events.push_back(std::move(e));
      });
  ASSERT_TRUE(done) << done.error().message;
  ASSERT_GT(queriesAtCancel, 0) << "the mx check never started";
  EXPECT_EQ(events.back().Status, "cancelled");

  auto report = client_->GetReport(Context::Background(), created->ID);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Status, "cancelled");
  EXPECT_FALSE(byID(*report).contains("mx")) << "a stopped check left a result";
  EXPECT_TRUE(byID(*report).contains("soa"));
  // Uncancelled, the check asks for A and AAAA of each host. The query in
  // flight when Cancel came may finish; after it, none is sent.
  EXPECT_LE(slow.udpQueries(), queriesAtCancel + 3) << "the lookups went on after Cancel";
}

}  // namespace
}  // namespace servicetest

// Several instances on one PostgreSQL database: a report queued on one runs
// on another while a stream on the first follows it, a cancel reaches it
// wherever it runs, an instance killed mid-run loses nothing, and the
// database's URI is never shown.
#include "service/store/postgres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "client/report_list.h"
#include "context/context.h"
#include "pg_cluster.h"
#include "service/http/service.h"
#include "service/store/database.h"
#include "service/store/migrations.h"
#include "service/store/queries.h"
#include "service/store/sql.h"
#include "service_process.h"
#include "store_fixture.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"

namespace storetest {
namespace {

using context::Context;

// One instance in this process.
struct Instance {
  std::unique_ptr<service::http::Service> service;
  client::ClientHandle client;
};

class SharedDatabase : public ::testing::Test {
 protected:
  void SetUp() override { database_ = FreshDatabase(Kind::kPostgres, dir_); }

  service::Config config(std::size_t workers, std::chrono::milliseconds checkDelay) const {
    service::Config c = servicetest::TestConfig();
    c.database = database_;
    c.workers = workers;
    c.checkDelay = checkDelay;
    c.dnsServer = dns_.server();
    c.nsPort = dns_.port();
    c.lease = std::chrono::milliseconds(1000);
    return c;
  }

  // Starts instances of these configurations at once, as a team starts
  // them: their migrations meet on the empty database.
  std::vector<Instance> start(const std::vector<service::Config>& configs) {
    std::vector<Instance> out(configs.size());
    std::vector<wire::Expected<int>> ports(configs.size(), 0);
    std::vector<std::thread> starting;
    for (std::size_t i = 0; i < configs.size(); ++i) {
      out[i].service = std::make_unique<service::http::Service>(configs[i]);
      starting.emplace_back([&, i] { ports[i] = out[i].service->Start(); });
    }
    for (auto& t : starting) t.join();
    for (std::size_t i = 0; i < configs.size(); ++i) {
      EXPECT_TRUE(ports[i]) << ports[i].error().message;
      if (!ports[i]) continue;
      out[i].client = *client::New("http://127.0.0.1:" + std::to_string(*ports[i]), "");
    }
    return out;
  }

  testnet::DnsResponder dns_{testnet::AllZones()};
  TempDir dir_;
  std::string database_;
};

TEST_F(SharedDatabase, AStreamOnOneInstanceFollowsAReportThatAnotherRuns) {
  // A runs nothing itself: every report it queues runs on B.
  auto instances =
      start({config(0, std::chrono::milliseconds(0)), config(2, std::chrono::milliseconds(50))});
  ASSERT_TRUE(instances[0].client && instances[1].client);
  const auto& a = *instances[0].client;
  auto created = a.CreateReport(Context::Background(), "good.test", "historic");
  ASSERT_TRUE(created) << created.error().message;

  std::vector<queue::ProgressEvent> events;
  std::vector<std::string> statusWhileStreaming;
  auto [ctx, cancel] = context::WithTimeout(Context::Background(), std::chrono::seconds(20));
  auto streamed = a.StreamReportEvents(ctx, created->ID, [&](queue::ProgressEvent e) {
    // The first check's events come while the report still runs: live, on
    // the news from B, not a replay at the end.
    if (e.CheckID == "name-length") {
      auto now = a.GetReport(Context::Background(), created->ID);
      statusWhileStreaming.push_back(now ? now->Status : now.error().message);
    }
    events.push_back(std::move(e));
  });
  cancel();
  ASSERT_TRUE(streamed) << streamed.error().message;
  ASSERT_EQ(events.size(), 2 * servicetest::ChecksOf("historic") + 3);
  EXPECT_EQ(events.back().Status, "completed");
  EXPECT_EQ(statusWhileStreaming, (std::vector<std::string>{"running", "running"}));
  // Both instances tell the same report.
  auto onA = a.GetReport(Context::Background(), created->ID);
  auto onB = instances[1].client->GetReport(Context::Background(), created->ID);
  ASSERT_TRUE(onA && onB);
  EXPECT_TRUE(*onA == *onB);
}

TEST_F(SharedDatabase, ACancelOnOneInstanceStopsTheReportWhereItRuns) {
  // B waits a minute before each check: only the cancel's news cuts it short.
  auto instances = start(
      {config(0, std::chrono::milliseconds(0)), config(1, std::chrono::milliseconds(60'000))});
  ASSERT_TRUE(instances[0].client && instances[1].client);
  const auto& a = *instances[0].client;
  auto created = a.CreateReport(Context::Background(), "good.test", "historic");
  ASSERT_TRUE(created);

  std::vector<queue::ProgressEvent> events;
  auto [ctx, cancel] = context::WithTimeout(Context::Background(), std::chrono::seconds(20));
  auto streamed = a.StreamReportEvents(ctx, created->ID, [&](queue::ProgressEvent e) {
    if (e.CheckID == "name-length") {
      auto cancelled = a.CancelReport(Context::Background(), created->ID);
      EXPECT_TRUE(cancelled) << cancelled.error().message;
    }
    events.push_back(std::move(e));
  });
  cancel();
  ASSERT_TRUE(streamed) << streamed.error().message;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().Status, "cancelled");
  EXPECT_EQ(events.back().Message, "Audit cancelled after 0 of 9 checks");
  auto report = a.GetReport(Context::Background(), created->ID);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Status, "cancelled");
  EXPECT_TRUE(report->Checks.empty());
}

// Many reports queued at once on an instance that runs nothing: the news
// reaches the other two in a few NOTIFYs, and their workers wake one
// another until every report has run.
TEST_F(SharedDatabase, ReportsQueuedAtOnceAllRunOnTheOtherInstances) {
  constexpr int kReports = 40;
  constexpr int kPosters = 8;
  auto instances =
      start({config(0, std::chrono::milliseconds(0)), config(2, std::chrono::milliseconds(0)),
             config(2, std::chrono::milliseconds(0))});
  ASSERT_TRUE(instances[0].client && instances[1].client && instances[2].client);
  const auto& a = *instances[0].client;
  std::vector<std::string> ids(kReports);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = p; i < kReports; i += kPosters) {
        auto created = a.CreateReport(Context::Background(), "r" + std::to_string(i) + ".good.test",
                                      "historic");
        if (created) ids[static_cast<std::size_t>(i)] = created->ID;
      }
    });
  }
  for (auto& t : posters) t.join();
  for (const std::string& id : ids) {
    ASSERT_FALSE(id.empty());
    std::string last;
    auto [ctx, cancel] = context::WithTimeout(Context::Background(), std::chrono::seconds(30));
    auto streamed = a.StreamReportEvents(ctx, id, [&](queue::ProgressEvent e) { last = e.Status; });
    cancel();
    ASSERT_TRUE(streamed) << id << ": " << streamed.error().message;
    EXPECT_EQ(last, "completed") << id;
  }
}

// Claims that lapsed together, as a crashed instance leaves them, come with
// no news: the one idle worker that looks for them takes one and wakes the
// next, so that all four run at once rather than one after the other.
TEST_F(SharedDatabase, ClaimsThatLapsedTogetherAreTakenOverTogether) {
  // Each report would take 18 s: only a takeover by every worker at once
  // has the four running within the test.
  auto instances = start({config(4, std::chrono::milliseconds(2000))});
  ASSERT_TRUE(instances[0].client);
  for (const char* id : {"rpt_00000000000000a1", "rpt_00000000000000a2", "rpt_00000000000000a3",
                         "rpt_00000000000000a4"}) {
    QueryStore(database_, std::string("INSERT INTO reports (id, domain, profile, status, "
                                      "created_ns, total_checks, events, lease_owner, "
                                      "lease_expires_ms, attempt) VALUES ('") +
                              id + "', 'good.test', 'historic', 'running', 1, 9, 1, 'gone', 0, 1)");
  }
  const auto taken = [&] {
    return QueryStore(database_,
                      "SELECT count(*) FROM reports WHERE status = 'running' AND lease_owner <> "
                      "'gone'")
        .at(0);
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (taken() != "4" && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(taken(), "4");
}

// 200 reports queued over three instances (processes); one is killed while
// it runs some. Its reports are claimed again once their leases run out:
// every report ends "completed", exactly once, and none is lost.
TEST_F(SharedDatabase, AnInstanceKilledMidRunLosesNothing) {
  constexpr int kReports = 200;
  constexpr std::size_t kVictim = 1;
  std::vector<std::unique_ptr<e2e::ServiceProcess>> instances;
  for (int i = 0; i < 3; ++i) {
    auto p =
        e2e::ServiceProcess::Start(VELMORA_SERVICE_BINARY,
                                   {"--database", database_, "--workers", "4", "--check-delay-ms",
                                    "20", "--lease-ms", "1000", "--dns-server", dns_.server(),
                                    "--allow-private", "--ns-port", std::to_string(dns_.port())},
                                   std::chrono::seconds(20));
    ASSERT_TRUE(p) << p.error();
    instances.push_back(std::move(*p));
  }
  std::vector<client::ClientHandle> clients;
  for (const auto& p : instances) clients.push_back(*client::New(p->url(), ""));

  std::vector<std::string> ids;
  for (int i = 0; i < kReports; ++i) {
    auto created = clients[static_cast<std::size_t>(i) % 3]->CreateReport(
        Context::Background(), "r" + std::to_string(i) + ".good.test", "historic");
    ASSERT_TRUE(created) << created.error().message;
    ids.push_back(created->ID);
  }
  // Reports are claimed oldest first: once the 31st has started, every
  // worker of every instance is busy, the victim's too. Then it is killed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    auto r = clients[0]->GetReport(Context::Background(), ids[30]);
    if (r && r->Status != "queued") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  instances[kVictim]->Kill();
  clients[kVictim].reset();

  // Every report ends; the survivors tell.
  std::map<std::string, std::vector<queue::ProgressEvent>> events;
  for (const std::string& id : ids) {
    auto [ctx, cancel] = context::WithTimeout(Context::Background(), std::chrono::seconds(60));
    auto streamed = clients[0]->StreamReportEvents(
        ctx, id, [&](queue::ProgressEvent e) { events[id].push_back(std::move(e)); });
    cancel();
    ASSERT_TRUE(streamed) << id << ": " << streamed.error().message;
  }
  std::size_t claimedAgain = 0;
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    // A new stream replays everything, so this is the whole story.
    std::vector<queue::ProgressEvent> all;
    auto replay = clients[2]->StreamReportEvents(
        Context::Background(), id, [&](queue::ProgressEvent e) { all.push_back(std::move(e)); });
    ASSERT_TRUE(replay);
    const auto terminal = std::count_if(all.begin(), all.end(), [](const auto& e) {
      return e.Status == "completed" || e.Status == "failed" || e.Status == "cancelled";
    });
    EXPECT_EQ(terminal, 1);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().Status, "completed");
    claimedAgain += std::any_of(all.begin(), all.end(), [](const auto& e) {
      return e.Message.starts_with("Audit claimed again");
    });
    auto report = clients[0]->GetReport(Context::Background(), id);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->Status, "completed");
    EXPECT_EQ(report->Checks.size(), servicetest::ChecksOf("historic"));
  }
  EXPECT_GE(claimedAgain, 1u) << "the killed instance held no report";
  for (std::size_t i = 0; i < instances.size(); ++i) {
    if (i != kVictim) {
      clients[i].reset();
      EXPECT_EQ(instances[i]->Stop(), 0) << instances[i]->output();
    }
  }
}

// A step in one statement writes under the claim only: with another
// attempt nothing at all; with the claim its events in order after those
// already numbered, its check, and at the end the status without the claim.
TEST_F(SharedDatabase, AStepInOneStatementWritesOnlyUnderTheClaim) {
  using service::store::Call;
  using service::store::Durability;
  using service::store::Value;
  namespace q = service::store::queries;
  auto db = service::store::OpenPostgres(database_, 1);
  ASSERT_TRUE(db) << db.error().message;
  ASSERT_TRUE(service::store::Migrate(**db));
  QueryStore(database_,
             "INSERT INTO reports (id, domain, profile, status, created_ns, total_checks, events, "
             "lease_owner, lease_expires_ms, attempt) VALUES ('rpt_00000000000000c1', 'good.test', "
             "'historic', 'running', 1, 9, 3, 'me', 1, 2)");
  const std::string_view bodies[] = {R"({"n":"first"})", R"({"n":"second"})"};
  const std::string events = service::store::TextArray(bodies);
  const auto step = [&](std::int64_t attempt, std::vector<Value> rest) {
    Call c{&q::kStepShared,
           {std::string_view("rpt_00000000000000c1"), std::string_view("me"), attempt,
            std::int64_t{2}, std::string_view(events)}};
    c.params.insert(c.params.end(), rest.begin(), rest.end());
    return (*db)->Batch(Durability::kRelaxed, {&c, 1});
  };
  const auto rows = [&](const char* sql) { return QueryStore(database_, sql); };

  auto lost = step(1, {std::int64_t{0}, std::string_view("{}"), nullptr, nullptr, nullptr});
  ASSERT_TRUE(lost) << lost.error().message;
  EXPECT_TRUE(lost->front().rows.empty());
  EXPECT_EQ(rows("SELECT count(*) FROM report_events"), std::vector<std::string>{"0"});
  EXPECT_EQ(rows("SELECT count(*) FROM report_checks"), std::vector<std::string>{"0"});

  auto held =
      step(2, {std::int64_t{0}, std::string_view(R"({"check":0})"), nullptr, nullptr, nullptr});
  ASSERT_TRUE(held) << held.error().message;
  ASSERT_EQ(held->front().rows.size(), 1u);
  EXPECT_EQ(held->front().rows.front().at(0), "3");  // the first number it took
  EXPECT_EQ(rows("SELECT seq || ' ' || body FROM report_events ORDER BY seq"),
            (std::vector<std::string>{R"(3 {"n":"first"})", R"(4 {"n":"second"})"}));
  EXPECT_EQ(rows("SELECT position || ' ' || body FROM report_checks"),
            std::vector<std::string>{R"(0 {"check":0})"});
  EXPECT_EQ(rows("SELECT status || ' ' || lease_owner || ' ' || events FROM reports"),
            std::vector<std::string>{"running me 5"});

  auto ended = step(2, {nullptr, nullptr, std::string_view("completed"), std::int64_t{42},
                        std::string_view(R"({"summary":1})")});
  ASSERT_TRUE(ended) << ended.error().message;
  ASSERT_EQ(ended->front().rows.size(), 1u);
  EXPECT_EQ(rows("SELECT count(*) FROM report_checks"), std::vector<std::string>{"1"});
  EXPECT_EQ(rows("SELECT status || ' ' || completed_ns || ' ' || summary || ' ' || events || ' ' "
                 "|| coalesce(lease_owner, 'none') FROM reports"),
            std::vector<std::string>{R"(completed 42 {"summary":1} 7 none)"});
  (*db)->Close();
}

// Texts go to the server as one text[] parameter and come back as they
// were, whatever quotes, backslashes, commas or braces they hold.
TEST_F(SharedDatabase, TextsSentAsAnArrayArriveAsTheyWere) {
  using service::store::Statement;
  constexpr Statement kUnnest{"probe_unnest", "SELECT unnest(CAST($1 AS text[]))"};
  auto db = service::store::OpenPostgres(database_, 1);
  ASSERT_TRUE(db) << db.error().message;
  const std::vector<std::string_view> texts = {
      R"({"message":"say \"hi\"","path":"C:\\x"})", "", "NULL", "a,b", "{}", "\\", "\"", " x "};
  {
    auto lease = (*db)->Read();
    ASSERT_TRUE(lease);
    const std::string array = service::store::TextArray(texts);
    auto back = (*lease)->Run(kUnnest, {std::string_view(array)});
    ASSERT_TRUE(back) << back.error().message;
    std::vector<std::string> got;
    for (const auto& row : back->rows) got.push_back(row.at(0).value_or("(null)"));
    EXPECT_EQ(got, std::vector<std::string>(texts.begin(), texts.end()));
  }
  (*db)->Close();
}

// A statement that fails inside a pipeline fails the whole transaction,
// wherever it stands in it: nothing is written and no result is taken for an
// empty one. The connection serves the next batch.
TEST_F(SharedDatabase, AFailingStatementInAPipelineFailsItsBatch) {
  using service::store::Call;
  using service::store::Durability;
  using service::store::Statement;
  constexpr Statement kPut{"probe_put", "INSERT INTO probe (n) VALUES ($1) RETURNING n"};
  constexpr Statement kDivide{"probe_divide", "SELECT 1 / CAST($1 AS BIGINT)"};
  auto db = service::store::OpenPostgres(database_, 1);
  ASSERT_TRUE(db) << db.error().message;
  {
    auto lease = (*db)->Read();
    ASSERT_TRUE(lease);
    ASSERT_TRUE((*lease)->Execute("CREATE TABLE probe (n BIGINT)"));
  }
  const Call put{&kPut, {std::int64_t{7}}};
  const Call fails{&kDivide, {std::int64_t{0}}};
  const std::vector<std::vector<Call>> batches = {
      {fails}, {put, fails}, {fails, put}, {put, fails, put}};
  for (const auto& calls : batches) {
    SCOPED_TRACE(calls.size());
    for (const Durability d : {Durability::kDurable, Durability::kRelaxed}) {
      auto done = (*db)->Batch(d, calls);
      ASSERT_FALSE(done) << "a failed statement taken as " << done->size() << " results";
      EXPECT_NE(done.error().message.find("division by zero"), std::string::npos)
          << done.error().message;
    }
    EXPECT_EQ(QueryStore(database_, "SELECT count(*) FROM probe"), std::vector<std::string>{"0"});
  }
  auto written = (*db)->Batch(Durability::kRelaxed, {&put, 1});
  ASSERT_TRUE(written) << written.error().message;
  ASSERT_EQ(written->size(), 1u);
  ASSERT_EQ(written->front().rows.size(), 1u);
  EXPECT_EQ(written->front().rows.front().at(0), "7");
  (*db)->Close();
}

// An instance whose listening connection is cut makes it again after a
// pause, not at once: a server that keeps dropping it is asked about once a
// second, not as fast as it answers.
TEST_F(SharedDatabase, ALostListeningConnectionIsMadeAgainAfterAPause) {
  auto instances = start({config(1, std::chrono::milliseconds(0))});
  ASSERT_TRUE(instances[0].client);
  const std::string listeners =
      "FROM pg_stat_activity WHERE datname = current_database() AND query LIKE 'LISTEN velmora%'";
  std::set<std::string> seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& pid : QueryStore(database_, "SELECT pid " + listeners)) seen.insert(pid);
    QueryStore(database_, "SELECT pg_terminate_backend(pid) " + listeners);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(seen.size(), 1u);
  EXPECT_LE(seen.size(), 3u) << "the listener came back without a pause";
  // Left alone, it comes back.
  const auto back = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (QueryStore(database_, "SELECT pid " + listeners).empty() &&
         std::chrono::steady_clock::now() < back) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(QueryStore(database_, "SELECT pid " + listeners).empty());
  // And news flows again: a report queued here runs and its stream ends.
  auto created = instances[0].client->CreateReport(Context::Background(), "good.test", "historic");
  ASSERT_TRUE(created);
  std::string last;
  auto [ctx, cancel] = context::WithTimeout(Context::Background(), std::chrono::seconds(20));
  ASSERT_TRUE(instances[0].client->StreamReportEvents(
      ctx, created->ID, [&](queue::ProgressEvent e) { last = e.Status; }));
  cancel();
  EXPECT_EQ(last, "completed");
}

// A PostgreSQL URI may carry a password: no message shows it, nor the URI.
TEST_F(SharedDatabase, NeitherTheURINorItsPasswordIsEverShown) {
  auto cluster = pgtest::PgCluster::Shared();
  ASSERT_TRUE(cluster) << cluster.error();
  const std::string unknownDatabase =
      "postgresql://velmora:hunter2@/no_such_database?host=" + (*cluster)->directory();
  const std::string unknownUser = "postgresql://mallory:hunter2@/postgres?host=/nonexistent";
  const std::string unreadable = "postgresql://velmora:hunter2@[::1/db";
  // A password that the mask itself holds, in a message that holds it too.
  const std::string maskInPassword = "postgresql://mallory:*@/postgres?host=/nonexistent*";
  for (const std::string& uri : {unknownDatabase, unknownUser, unreadable, maskInPassword}) {
    SCOPED_TRACE(uri);
    auto c = servicetest::TestConfig();
    c.database = uri;
    service::http::Service svc(c);
    auto started = svc.Start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().message.starts_with("report store: ")) << started.error().message;
    EXPECT_EQ(started.error().message.find("hunter2"), std::string::npos)
        << started.error().message;
    EXPECT_EQ(started.error().message.find(uri), std::string::npos) << started.error().message;
  }

  // The program: refused at start, exit status 1, and nothing printed shows it.
  auto refused = e2e::ServiceProcess::Start(
      VELMORA_SERVICE_BINARY, {"--database", unknownDatabase, "--dns-server", dns_.server()});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("does not exist"), std::string::npos) << refused.error();
  EXPECT_EQ(refused.error().find("hunter2"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace storetest

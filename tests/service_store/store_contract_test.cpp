// What every report store does the same: reports that run and replay, the
// list, cancel, the bound on unfinished reports and retention; and what the
// stores that outlive the service add: a restart keeps everything, the
// schema is made from nothing and a newer one is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/report_list.h"
#include "store_fixture.h"
#include "wire/reader.h"

namespace storetest {
namespace {

using context::Context;
using servicetest::ChecksOf;
using servicetest::RawReply;

// The IDs of a list reply, in order.
std::vector<std::string> idsOf(const RawReply& r) {
  client::ReportList list;
  EXPECT_TRUE(wire::ReadPayload(r.body, list)) << r.body;
  std::vector<std::string> ids;
  for (const auto& d : list.Reports) ids.push_back(d.ID);
  return ids;
}

// Polls `done` until it holds or `limit` passes (the store works in the
// background); whether it held.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class EveryStore : public StoreTest {
 protected:
  // Queues an audit of good.test and follows it to its end.
  std::string completedReport(const char* profile = "historic") {
    auto created = client_->CreateReport(Context::Background(), "good.test", profile);
    EXPECT_TRUE(created) << created.error().message;
    if (!created) return "";
    const auto events = Follow(created->ID);
    EXPECT_FALSE(events.empty());
    if (!events.empty()) {
      EXPECT_EQ(events.back().Status, "completed");
    }
    return created->ID;
  }
};

TEST_P(EveryStore, HealthNamesTheStore) {
  Start(StoreConfig());
  auto catalog = client_->LoadCatalog(Context::Background());
  ASSERT_TRUE(catalog) << catalog.error().message;
  EXPECT_EQ(catalog->health.Database, KindName(GetParam()));
}

TEST_P(EveryStore, AReportRunsAndItsEventsReplayInOrder) {
  Start(StoreConfig());
  const RawReply queued =
      Raw("POST", "/api/v1/reports", R"({"domain":"good.test","profile":"historic"})");
  ASSERT_EQ(queued.status, 202) << queued.body;
  client::ReportDetail detail;
  ASSERT_TRUE(wire::ReadPayload(queued.body, detail));
  EXPECT_EQ(detail.Status, "queued");

  const auto live = Follow(detail.ID);
  const std::size_t n = ChecksOf("historic");
  ASSERT_EQ(live.size(), 2 * n + 3);
  EXPECT_EQ(live.front().Status, "queued");
  EXPECT_EQ(live[1].Message, "Audit started: " + std::to_string(n) + " checks for good.test");
  EXPECT_EQ(live.back().Status, "completed");
  for (const auto& e : live) EXPECT_EQ(e.ReportID, detail.ID);
  // Once finished, a stream replays the same events from the store.
  EXPECT_EQ(Follow(detail.ID), live);

  auto report = client_->GetReport(Context::Background(), detail.ID);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->Status, "completed");
  EXPECT_EQ(report->CreatedAt, detail.CreatedAt);
  ASSERT_EQ(report->Checks.size(), n);
  for (const auto& r : report->Checks) EXPECT_EQ(r.Status, "pass") << r.ID << ": " << r.Explanation;
  ASSERT_TRUE(report->Summary.has_value());
  EXPECT_EQ(report->Summary->Passed, static_cast<std::int64_t>(n));
  EXPECT_TRUE(report->StartedAt && report->CompletedAt);

  EXPECT_EQ(Raw("GET", "/api/v1/reports/rpt_0000000000000000").status, 404);
  EXPECT_EQ(Raw("GET", "/api/v1/reports/not-an-id/events").status, 404);
}

TEST_P(EveryStore, ListsNewestFirstAndPages) {
  Start(StoreConfig());
  std::vector<std::string> ids;  // oldest first
  for (int i = 0; i < 5; ++i) {
    auto r = client_->CreateReport(Context::Background(), "r" + std::to_string(i) + ".good.test",
                                   "historic");
    ASSERT_TRUE(r) << r.error().message;
    ids.push_back(r->ID);
  }
  const RawReply first = Raw("GET", "/api/v1/reports?limit=2");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(idsOf(first), (std::vector<std::string>{ids[4], ids[3]}));
  EXPECT_EQ(first.body.find("\"checks\""), std::string::npos) << "the list carries no checks";
  EXPECT_EQ(idsOf(Raw("GET", "/api/v1/reports?limit=2&before=" + ids[3])),
            (std::vector<std::string>{ids[2], ids[1]}));
  EXPECT_EQ(idsOf(Raw("GET", "/api/v1/reports?before=" + ids[1])),
            (std::vector<std::string>{ids[0]}));
  EXPECT_EQ(idsOf(Raw("GET", "/api/v1/reports?before=" + ids[0])), std::vector<std::string>{});

  // The client's call reads the same page.
  auto listed = client_->ListReports(Context::Background(), client::kMaxReportListLimit, "");
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_TRUE(listed->has_value());
  ASSERT_EQ((*listed)->size(), 5u);
  EXPECT_EQ((*listed)->front().ID, ids[4]);
  EXPECT_EQ((*listed)->front().Domain, "r4.good.test");

  struct Bad {
    const char* query;
    const char* error;
  } const bad[] = {
      {"limit=0", "limit: expected a number from 1 to 100"},
      {"limit=101", "limit: expected a number from 1 to 100"},
      {"limit=ten", "limit: expected a number from 1 to 100"},
      {"limit=", "limit: expected a number from 1 to 100"},
      {"before=rpt_ffffffffffffffff", "before: unknown report \"rpt_ffffffffffffffff\""},
      {"before=%27%20OR%201=1", "before: unknown report \"' OR 1=1\""},
      {"before=%zz", "malformed query"},
  };
  for (const Bad& b : bad) {
    const RawReply r = Raw("GET", std::string("/api/v1/reports?") + b.query);
    EXPECT_EQ(r.status, 400) << b.query;
    EXPECT_EQ(ErrorOf(r), b.error) << b.query;
  }
}

TEST_P(EveryStore, CancelEndsAQueuedReportAtOnceAndARunningOneBeforeItsNextCheck) {
  auto config = StoreConfig();
  config.workers = 1;
  config.checkDelay = std::chrono::milliseconds(60'000);
  Start(config);
  auto busy = client_->CreateReport(Context::Background(), "busy.good.test", "historic");
  ASSERT_TRUE(busy);
  // The only worker has started the first report before the second is queued.
  ASSERT_TRUE(eventually([&] {
    auto r = client_->GetReport(Context::Background(), busy->ID);
    return r && r->Status == "running";
  }));
  auto waiting = client_->CreateReport(Context::Background(), "waiting.good.test", "historic");
  ASSERT_TRUE(waiting);

  ASSERT_TRUE(client_->CancelReport(Context::Background(), waiting->ID));
  const auto events = Follow(waiting->ID);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Status, "queued");
  EXPECT_EQ(events[1].Status, "cancelled");
  EXPECT_EQ(events[1].Message, "Audit cancelled before it started");

  // The minute-long pause before the first check is cut short.
  const RawReply cancel = Raw("POST", "/api/v1/reports/" + busy->ID + "/cancel", "{}");
  EXPECT_EQ(cancel.status, 200);
  EXPECT_NE(cancel.body.find("\"cancelled\":true"), std::string::npos) << cancel.body;
  const auto busyEvents = Follow(busy->ID, std::chrono::seconds(10));
  ASSERT_FALSE(busyEvents.empty());
  EXPECT_EQ(busyEvents.back().Status, "cancelled");
  auto report = client_->GetReport(Context::Background(), busy->ID);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Status, "cancelled");
  EXPECT_TRUE(report->Checks.empty());
  ASSERT_TRUE(report->Summary.has_value());
  EXPECT_EQ(report->Summary->Skipped, static_cast<std::int64_t>(ChecksOf("historic")));

  EXPECT_EQ(Raw("POST", "/api/v1/reports/rpt_0000000000000000/cancel", "{}").status, 404);
}

// Reports queued from many threads at once all run: no news of one is lost
// among the others'.
TEST_P(EveryStore, ReportsQueuedAtOnceAllRun) {
  constexpr int kReports = 40;
  constexpr int kPosters = 8;
  auto config = StoreConfig();
  config.checkDelay = std::chrono::milliseconds(0);
  Start(config);
  std::vector<std::string> ids(kReports);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = p; i < kReports; i += kPosters) {
        auto created = client_->CreateReport(Context::Background(),
                                             "r" + std::to_string(i) + ".good.test", "historic");
        if (created) ids[static_cast<std::size_t>(i)] = created->ID;
      }
    });
  }
  for (auto& t : posters) t.join();
  for (const std::string& id : ids) {
    ASSERT_FALSE(id.empty());
    const auto events = Follow(id);
    ASSERT_FALSE(events.empty()) << id;
    EXPECT_EQ(events.back().Status, "completed") << id;
  }
}

TEST_P(EveryStore, RefusesNewReportsWhenFullOfUnfinishedOnes) {
  auto config = StoreConfig();
  config.workers = 0;  // everything stays queued
  config.keepReports = 2;
  Start(config);
  for (const char* d : {"a.good.test", "b.good.test"}) {
    ASSERT_TRUE(client_->CreateReport(Context::Background(), d, "historic"));
  }
  const RawReply full =
      Raw("POST", "/api/v1/reports", R"({"domain":"c.good.test","profile":"historic"})");
  EXPECT_EQ(full.status, 503);
  EXPECT_EQ(ErrorOf(full), "too many reports in progress (2); try again when some have finished");
}

TEST_P(EveryStore, KeepsTheNewestFinishedReports) {
  auto config = StoreConfig();
  config.keepReports = 3;
  config.checkDelay = std::chrono::milliseconds(0);
  Start(config);
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(completedReport());
  // The oldest two go: at once in memory, at the next heartbeat in a database.
  std::vector<std::string> listed;
  EXPECT_TRUE(eventually([&] {
    listed = idsOf(Raw("GET", "/api/v1/reports?limit=100"));
    return listed.size() == 3;
  })) << listed.size();
  EXPECT_EQ(listed, (std::vector<std::string>{ids[4], ids[3], ids[2]}));
  EXPECT_EQ(Raw("GET", "/api/v1/reports/" + ids[0]).status, 404);
}

INSTANTIATE_TEST_SUITE_P(Stores, EveryStore,
                         ::testing::Values(Kind::kMemory, Kind::kSqlite, Kind::kPostgres),
                         TestName);

class DurableStore : public EveryStore {};

TEST_P(DurableStore, ARestartKeepsTheReportsAndServesTheirEvents) {
  Start(StoreConfig());
  const std::string id = completedReport("modern");
  const auto events = Follow(id);
  auto before = client_->GetReport(Context::Background(), id);
  ASSERT_TRUE(before);
  StopService();

  Start(StoreConfig());
  auto after = client_->GetReport(Context::Background(), id);
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_TRUE(*after == *before);
  EXPECT_EQ(Follow(id), events);
  EXPECT_EQ(idsOf(Raw("GET", "/api/v1/reports")), std::vector<std::string>{id});
}

TEST_P(DurableStore, MigratesAnEmptyDatabaseAndRefusesANewerSchema) {
  Start(StoreConfig());
  EXPECT_EQ(QueryStore(database_, "SELECT max(version) FROM schema_version"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(QueryStore(database_, "SELECT count(*) FROM reports"), std::vector<std::string>{"0"});
  StopService();

  QueryStore(database_, "INSERT INTO schema_version (version, applied_ns) VALUES (2, 0)");
  service::http::Service newer(StoreConfig());
  auto started = newer.Start();
  ASSERT_FALSE(started) << "a service started on a schema newer than its own";
  EXPECT_EQ(started.error().message,
            "report store: the database's schema is at version 2, newer than this "
            "velmora-service knows (1): a newer service has used it; run that version, or point "
            "--database at another database");
}

TEST_P(DurableStore, DeletesFinishedReportsPastTheirAgeButNoQueuedOne) {
  Start(StoreConfig());
  const std::string finished = completedReport();
  StopService();
  auto idle = StoreConfig();
  idle.workers = 0;
  Start(idle);
  auto queued = client_->CreateReport(Context::Background(), "later.good.test", "historic");
  ASSERT_TRUE(queued);
  StopService();

  // Both 31 days old: past the default of 30.
  QueryStore(database_, "UPDATE reports SET created_ns = created_ns - 31 * 86400000000000");
  Start(idle);
  EXPECT_EQ(Raw("GET", "/api/v1/reports/" + finished).status, 404);
  EXPECT_EQ(Raw("GET", "/api/v1/reports/" + queued->ID).status, 200);
}

// Another instance took the claim over while the run went on: the run's
// next step finds no claim, writes nothing, and the run stops there, leaving
// its worker free for the next report.
TEST_P(DurableStore, ARunWhoseClaimWasTakenOverWritesNothingMore) {
  auto c = StoreConfig();
  c.workers = 1;
  c.checkDelay = std::chrono::milliseconds(100);
  c.lease = std::chrono::minutes(1);  // no heartbeat within the test
  Start(c);
  auto created = client_->CreateReport(Context::Background(), "good.test", "historic");
  ASSERT_TRUE(created) << created.error().message;
  const std::string where = " WHERE report_id = '" + created->ID + "'";
  ASSERT_TRUE(eventually([&] {
    return QueryStore(database_, "SELECT count(*) FROM report_checks" + where) !=
           std::vector<std::string>{"0"};
  }));
  QueryStore(database_,
             "UPDATE reports SET lease_owner = 'elsewhere', attempt = attempt + 1 WHERE id = '" +
                 created->ID + "'");
  const auto events = QueryStore(database_, "SELECT count(*) FROM report_events" + where);
  const auto checks = QueryStore(database_, "SELECT count(*) FROM report_checks" + where);

  const std::string next = completedReport();
  EXPECT_FALSE(next.empty());
  EXPECT_EQ(QueryStore(database_, "SELECT count(*) FROM report_events" + where), events);
  EXPECT_EQ(QueryStore(database_, "SELECT count(*) FROM report_checks" + where), checks);
  EXPECT_EQ(
      QueryStore(database_, "SELECT lease_owner FROM reports WHERE id = '" + created->ID + "'"),
      std::vector<std::string>{"elsewhere"});
  EXPECT_LT(std::stoi(checks.at(0)), static_cast<int>(ChecksOf("historic")));
}

INSTANTIATE_TEST_SUITE_P(Stores, DurableStore, ::testing::Values(Kind::kSqlite, Kind::kPostgres),
                         TestName);

}  // namespace
}  // namespace storetest

// The SQLite store: one service per file, and reports that outlive the
// service process however it ends.
#include "service/store/sqlite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "service/http/service.h"
#include "service/store/database.h"
#include "service_process.h"
#include "store_fixture.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"

namespace storetest {
namespace {

using context::Context;

// A transaction that must reach the disk runs with the WAL synced at its
// commit, every time, and the others do not wait for it. The level is read
// by a statement prepared inside the transaction: SQLite takes a PRAGMA's
// value when it prepares it.
TEST(SqliteStore, EveryDurableTransactionSyncsAndNoOtherDoes) {
  using service::store::Durability;
  TempDir dir;
  auto db = service::store::OpenSqlite(dir.path() + "/sync.db", 1);
  ASSERT_TRUE(db) << db.error().message;
  static constexpr service::store::Statement kLevels[] = {{"probe_sync_0", "PRAGMA synchronous"},
                                                          {"probe_sync_1", "PRAGMA synchronous"},
                                                          {"probe_sync_2", "PRAGMA synchronous"},
                                                          {"probe_sync_3", "PRAGMA synchronous"}};
  const Durability order[] = {Durability::kDurable, Durability::kRelaxed, Durability::kDurable,
                              Durability::kRelaxed};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE(i);
    std::string level;
    auto done =
        (*db)->Transact(order[i], [&](service::store::Connection& c) -> wire::Expected<void> {
          auto read = c.Run(kLevels[i], {});
          if (!read) return std::unexpected(read.error());
          level = read->rows.at(0).at(0).value_or("");
          return {};
        });
    ASSERT_TRUE(done) << done.error().message;
    // 2 is FULL (the WAL synced at each commit), 1 NORMAL.
    EXPECT_EQ(level, order[i] == Durability::kDurable ? "2" : "1");
  }
  (*db)->Close();
}

TEST(SqliteStore, ASecondServiceOnTheSameFileIsRefused) {
  TempDir dir;
  auto config = servicetest::TestConfig();
  config.database = FreshDatabase(Kind::kSqlite, dir);
  service::http::Service first(config);
  ASSERT_TRUE(first.Start());
  // The lock beside the file is the service user's alone (the tests run as
  // root, so only the mode shows it).
  struct stat lock {};
  ASSERT_EQ(stat((dir.path() + "/reports/service.db.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_mode & 0777, 0600u);
  service::http::Service second(config);
  auto refused = second.Start();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("is in use by another velmora-service"), std::string::npos)
      << refused.error().message;
  first.Stop();
  // Once the first has stopped, the file is free.
  service::http::Service third(config);
  EXPECT_TRUE(third.Start());
}

// A service that stops in good order takes its lock file with it; one that
// was killed leaves it, and the next service takes it over.
TEST(SqliteStore, ACleanStopRemovesTheLockFileACrashLeavesOneToTakeOver) {
  TempDir dir;
  const std::string database = FreshDatabase(Kind::kSqlite, dir);
  const std::string lock = database.substr(std::string_view("sqlite:").size()) + ".lock";
  auto config = servicetest::TestConfig();
  config.database = database;
  {
    service::http::Service svc(config);
    ASSERT_TRUE(svc.Start());
    EXPECT_TRUE(std::filesystem::exists(lock));
    svc.Stop();
    EXPECT_FALSE(std::filesystem::exists(lock));
  }
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "SIGKILL" : "SIGTERM");
    auto svc = e2e::ServiceProcess::Start(VELMORA_SERVICE_BINARY, {"--database", database});
    ASSERT_TRUE(svc) << svc.error();
    EXPECT_TRUE(std::filesystem::exists(lock));
    if (kill) {
      (*svc)->Kill();
    } else {
      EXPECT_EQ((*svc)->Stop(), 0) << (*svc)->output();
    }
    EXPECT_EQ(std::filesystem::exists(lock), kill);
  }
  // Left by the killed one: taken over.
  service::http::Service next(config);
  EXPECT_TRUE(next.Start());
}

// A report cut off by the end of its service runs again, from its first
// check, when the service starts again on the same file: put back in the
// queue by a SIGTERM, claimed again after a SIGKILL.
TEST(SqliteStore, AReportCutOffByTheEndOfItsServiceRunsAgainAfterTheRestart) {
  struct Ending {
    const char* name;
    bool kill;
    std::string says;
  } const endings[] = {
      {"SIGTERM", false, "Audit queued again: the service instance running it stopped"},
      {"SIGKILL", true, "Audit claimed again: the instance that ran it ("},
  };
  testnet::DnsResponder dns(testnet::AllZones());
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    TempDir dir;
    const std::string database = FreshDatabase(Kind::kSqlite, dir);
    const auto start = [&](const char* delayMs) {
      return e2e::ServiceProcess::Start(
          VELMORA_SERVICE_BINARY,
          {"--database", database, "--check-delay-ms", delayMs, "--dns-server", dns.server(),
           "--allow-private", "--ns-port", std::to_string(dns.port())});
    };
    auto slow = start("60000");
    ASSERT_TRUE(slow) << slow.error();
    std::string id;
    {
      auto c = *client::New((*slow)->url(), "");
      auto created = c->CreateReport(Context::Background(), "good.test", "historic");
      ASSERT_TRUE(created) << created.error().message;
      id = created->ID;
      // Running: the first check waits out its minute.
      std::vector<queue::ProgressEvent> seen;
      auto [ctx, cancel] = context::WithTimeout(Context::Background(), std::chrono::seconds(10));
      (void)c->StreamReportEvents(ctx, id, [&](queue::ProgressEvent e) {
        seen.push_back(e);
        if (e.CheckID == "name-length") cancel();
      });
      ASSERT_FALSE(seen.empty());
      ASSERT_EQ(seen.back().CheckID, "name-length") << "the report did not start";
    }
    if (ending.kill) {
      (*slow)->Kill();
    } else {
      EXPECT_EQ((*slow)->Stop(), 0) << (*slow)->output();
    }

    auto quick = start("0");
    ASSERT_TRUE(quick) << quick.error();
    auto c = *client::New((*quick)->url(), "");
    std::vector<queue::ProgressEvent> events;
    auto [ctx, cancel] = context::WithTimeout(Context::Background(), std::chrono::seconds(20));
    auto streamed = c->StreamReportEvents(
        ctx, id, [&](queue::ProgressEvent e) { events.push_back(std::move(e)); });
    cancel();
    ASSERT_TRUE(streamed) << streamed.error().message;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Status, "completed");
    std::size_t notes = 0;
    for (const auto& e : events) notes += e.Message.starts_with(ending.says);
    EXPECT_EQ(notes, 1u);
    auto report = c->GetReport(Context::Background(), id);
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->Checks.size(), servicetest::ChecksOf("historic")) << "no check twice";
    EXPECT_EQ((*quick)->Stop(), 0) << (*quick)->output();
  }
}

}  // namespace
}  // namespace storetest

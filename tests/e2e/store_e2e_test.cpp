// The desktop program against the service on each report store: the
// connection line names the store, and an audit runs to its end with one
// card per check of the report as the store keeps it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audit_fixture.h"
#include "pg_cluster.h"
#include "support/qt_wait.h"

namespace e2e {
namespace {

class StoreAuditE2E : public AuditE2E, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    const std::string& kind = GetParam();
    if (kind == "sqlite") {
      const char* tmp = std::getenv("TMPDIR");
      std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-e2e-XXXXXX";
      ASSERT_NE(mkdtemp(dir.data()), nullptr);
      dir_ = dir;
      database_ = "sqlite:" + dir + "/service.db";
    } else if (kind == "postgresql") {
      auto cluster = pgtest::PgCluster::Shared();
      ASSERT_TRUE(cluster) << cluster.error();
      auto uri = (*cluster)->CreateDatabase();
      ASSERT_TRUE(uri) << uri.error();
      database_ = *uri;
    } else {
      database_ = "memory";
    }
    ASSERT_NO_FATAL_FAILURE(AuditE2E::SetUp());
  }

  void TearDown() override {
    AuditE2E::TearDown();
    pgtest::PgCluster::StopShared();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  std::vector<std::string> serviceArgs() const override {
    return {"--check-delay-ms", "40", "--database", database_};
  }

  std::string database_;
  std::string dir_;
};

TEST_P(StoreAuditE2E, AnAuditRunsToItsFindings) {
  EXPECT_TRUE(shell_->connectionStatus->text().contains(QStringLiteral("DB: ") +
                                                        QString::fromStdString(GetParam())))
      << shell_->connectionStatus->text().toStdString();

  ASSERT_NO_FATAL_FAILURE(startAudit(QStringLiteral("example.com"), QStringLiteral("modern")));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tab_->run->isEnabled() && tab_->summary(); }, 20000))
      << "status: " << tab_->status->text().toStdString();

  const client::ReportDetail report = fetchedReport();
  EXPECT_EQ(report.Status, "completed");
  ASSERT_FALSE(report.Checks.empty());
  EXPECT_EQ(tab_->summary(), summaryText(report));
  EXPECT_EQ(bar_.back(), 1000);
  ASSERT_NO_FATAL_FAILURE(expectCards(report.Checks));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreAuditE2E, ::testing::Values("memory", "sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace e2e

#include "store_fixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

#include "pg_cluster.h"

namespace storetest {

std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::kMemory:
      return "memory";
    case Kind::kSqlite:
      return "sqlite";
    case Kind::kPostgres:
      return "postgresql";
  }
  return "?";
}

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-store-XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string FreshDatabase(Kind kind, const TempDir& dir) {
  switch (kind) {
    case Kind::kMemory:
      return "memory";
    case Kind::kSqlite:
      EXPECT_FALSE(dir.path().empty());
      return "sqlite:" + dir.path() + "/reports/service.db";
    case Kind::kPostgres: {
      auto cluster = pgtest::PgCluster::Shared();
      if (!cluster) {
        ADD_FAILURE() << "no PostgreSQL server for the test: " << cluster.error();
        return "memory";
      }
      auto uri = (*cluster)->CreateDatabase();
      if (!uri) {
        ADD_FAILURE() << "cannot create a database: " << uri.error();
        return "memory";
      }
      return *uri;
    }
  }
  return "memory";
}

std::vector<std::string> QueryStore(const std::string& database, const std::string& sql) {
  std::vector<std::string> out;
  if (database.starts_with("sqlite:")) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.substr(7).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << database << ": " << sqlite3_errmsg(db);
      sqlite3_close(db);
      return out;
    }
    sqlite3_busy_timeout(db, 5000);
    const auto row = [](void* into, int columns, char** values, char**) {
      if (columns > 0)
        static_cast<std::vector<std::string>*>(into)->push_back(values[0] ? values[0] : "");
      return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), row, &out, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "");
    }
    sqlite3_free(error);
    sqlite3_close(db);
    return out;
  }
  PGconn* conn = PQconnectdb(database.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot connect: " << PQerrorMessage(conn);
    PQfinish(conn);
    return out;
  }
  PGresult* r = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(r);
  if (status == PGRES_TUPLES_OK) {
    for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
  } else if (status != PGRES_COMMAND_OK) {
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
  }
  PQclear(r);
  PQfinish(conn);
  return out;
}

// The test process's PostgreSQL server, if one was started, stops with it.
class StopCluster final : public ::testing::Environment {
 public:
  void TearDown() override { pgtest::PgCluster::StopShared(); }
};
[[maybe_unused]] ::testing::Environment* const kStopCluster =
    ::testing::AddGlobalTestEnvironment(new StopCluster);

}  // namespace storetest

#pragma once

// The service on each report store: in memory, in an SQLite file of the
// test's own temporary directory, and in a new database of the test
// process's own PostgreSQL server (support/pg_cluster.h).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "service_fixture.h"

namespace storetest {

enum class Kind { kMemory, kSqlite, kPostgres };

// What health names the store.
std::string KindName(Kind kind);
inline void PrintTo(Kind kind, std::ostream* os) { *os << KindName(kind); }

// A directory of the test's own, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The --database text of a new, empty store of `kind`: an SQLite file in
// `dir`, or a new PostgreSQL database. Fails the test when the PostgreSQL
// server cannot be started.
std::string FreshDatabase(Kind kind, const TempDir& dir);

// Runs `sql` (fixed text of the test) on the database `database` names,
// outside the service, and returns the first column of each row; a failure
// fails the test.
std::vector<std::string> QueryStore(const std::string& database, const std::string& sql);

// The service on a fresh store of the test's kind, its claims short so that
// a store's heartbeat and retention come round within the test.
class StoreTest : public servicetest::ServiceTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override { database_ = FreshDatabase(GetParam(), dir_); }

  service::Config StoreConfig() const {
    service::Config c = servicetest::TestConfig();
    c.database = database_;
    c.lease = std::chrono::milliseconds(600);
    // The fixture zones' name servers answer on 127.0.0.1.
    c.allowPrivate = true;
    return c;
  }

  TempDir dir_;
  std::string database_;
};

inline std::string TestName(const ::testing::TestParamInfo<Kind>& info) {
  return KindName(info.param);
}

}  // namespace storetest

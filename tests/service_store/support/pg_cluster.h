#pragma once

// A PostgreSQL server of a test's own: a cluster made with initdb in a
// temporary directory, listening only on a Unix socket there, stopped and
// removed when the object goes. PostgreSQL refuses to run as root, so a test
// running as root runs the server as the unprivileged user "nobody", who
// owns the directory. Nothing outside the directory is touched: no default
// cluster, no TCP port.

#include <sys/types.h>

#include <expected>
#include <memory>
#include <string>

namespace pgtest {

class PgCluster {
 public:
  // Makes the cluster and starts its server; `durable` keeps PostgreSQL's
  // syncs to disk (benchmarks), otherwise they are off (tests). Fails with
  // what initdb or the server printed. Main thread only (the server's
  // parent-death signal is tied to the thread that starts it).
  static std::expected<std::unique_ptr<PgCluster>, std::string> Start(bool durable = false);

  // The one cluster of this test process, started on first use and stopped
  // at exit; a failure to start is kept and given again. Main thread.
  static std::expected<PgCluster*, std::string> Shared();
  static void StopShared();

  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // A new empty database, as a URI for --database. Any thread.
  std::expected<std::string, std::string> CreateDatabase();

  // The URI of database `name` on this server (for a database that may not
  // exist).
  std::string URI(const std::string& name) const;

  const std::string& directory() const { return dir_; }

 private:
  PgCluster() = default;

  std::string dir_;
  pid_t server_ = -1;
};

}  // namespace pgtest

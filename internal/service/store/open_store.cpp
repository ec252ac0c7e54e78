#include "service/store/open_store.h"

#include "service/database_choice.h"
#include "service/reports/memory_store.h"
#include "service/store/postgres.h"
#include "service/store/sql_store.h"
#include "service/store/sqlite.h"

namespace service::store {

wire::Expected<std::unique_ptr<reports::ReportStore>> OpenStore(const Config& config,
                                                                reports::CheckFactory checks) {
  const reports::Retention retention{config.keepReports, config.keepDays};
  const auto choice = ParseDatabase(config.database);
  if (!choice) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "--database: expected memory, sqlite:PATH or postgresql://...");
  }
  if (choice->kind == DatabaseChoice::Kind::kMemory) {
    return std::make_unique<reports::MemoryStore>(retention, config.workers, config.checkDelay,
                                                  std::move(checks));
  }
  // Each worker, each store thread of the HTTP layer and the heartbeat may
  // hold a connection at once.
  const std::size_t connections = config.workers + config.storeThreads + 1;
  auto db = choice->kind == DatabaseChoice::Kind::kSqlite
                ? OpenSqlite(choice->target, connections)
                : OpenPostgres(choice->target, connections);
  if (!db) return std::unexpected(wire::Wrap("report store: ", db.error()));
  auto opened = SqlStore::Open(std::move(*db), {.retention = retention,
                                                .workers = config.workers,
                                                .checkDelay = config.checkDelay,
                                                .lease = config.lease,
                                                .checks = std::move(checks)});
  if (!opened) return std::unexpected(opened.error());
  return std::unique_ptr<reports::ReportStore>(std::move(*opened));
}

}  // namespace service::store

#include "service/store/migrations.h"

#include <algorithm>
#include <string>

#include "wire/time.h"

namespace service::store {
namespace {

// Reports with their checks and events. Times are nanoseconds since 1970
// (created_ns orders the list and the queue); a running report's claim is
// its lease_owner, its attempt number and lease_expires_ms on the
// database's clock; `events` is the sequence number of its next event.
constexpr Migration kMigrations[] = {
    {1, "reports, their checks and events",
     R"sql(
CREATE TABLE reports (
  id TEXT PRIMARY KEY,
  domain TEXT NOT NULL,
  profile TEXT NOT NULL,
  status TEXT NOT NULL,
  created_ns BIGINT NOT NULL,
  started_ns BIGINT,
  completed_ns BIGINT,
  total_checks INTEGER NOT NULL,
  summary TEXT,
  cancel_requested INTEGER NOT NULL DEFAULT 0,
  lease_owner TEXT,
  lease_expires_ms BIGINT,
  attempt INTEGER NOT NULL DEFAULT 0,
  events INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX reports_by_age ON reports (created_ns, id);
CREATE INDEX reports_unfinished ON reports (created_ns, id)
  WHERE status IN ('queued', 'running');
CREATE TABLE report_checks (
  report_id TEXT NOT NULL REFERENCES reports (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (report_id, position)
);
CREATE TABLE report_events (
  report_id TEXT NOT NULL REFERENCES reports (id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (report_id, seq)
);
)sql"},
};

constexpr Statement kCreateVersions{
    "schema_create",
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_ns BIGINT)"};
constexpr Statement kCurrentVersion{"schema_current", "SELECT max(version) FROM schema_version"};
constexpr Statement kRecordVersion{
    "schema_record", "INSERT INTO schema_version (version, applied_ns) VALUES ($1, $2)"};
// Instances that start at once migrate one after the other.
constexpr Statement kMigrationLock{"schema_lock", "SELECT pg_advisory_xact_lock(7305310114)"};

}  // namespace

std::span<const Migration> Migrations() { return kMigrations; }

wire::Expected<int> Migrate(Database& db) {
  int version = 0;
  auto migrated = db.Transact(Durability::kDurable, [&](Connection& c) -> wire::Expected<void> {
    if (!db.Exclusive()) {
      if (auto locked = c.Run(kMigrationLock, {}); !locked) return std::unexpected(locked.error());
    }
    if (auto made = c.Run(kCreateVersions, {}); !made) return std::unexpected(made.error());
    auto current = c.Run(kCurrentVersion, {});
    if (!current) return std::unexpected(current.error());
    version = current->rows.empty() ? 0 : static_cast<int>(Integer(current->rows.front(), 0));
    const int newest = kMigrations[std::size(kMigrations) - 1].version;
    if (version > newest) {
      return wire::Fail("the database's schema is at version " + std::to_string(version) +
                        ", newer than this velmora-service knows (" + std::to_string(newest) +
                        "): a newer service has used it; run that version, or point --database "
                        "at another database");
    }
    for (const Migration& m : kMigrations) {
      if (m.version <= version) continue;
      if (auto applied = c.Execute(m.ddl); !applied) {
        return std::unexpected(wire::Wrap(
            "schema migration " + std::to_string(m.version) + " (" + std::string(m.what) + "): ",
            applied.error()));
      }
      const std::int64_t now = wire::Time::NowUTC().UnixNanos();
      if (auto recorded = c.Run(kRecordVersion, {std::int64_t{m.version}, now}); !recorded) {
        return std::unexpected(recorded.error());
      }
      version = m.version;
    }
    return {};
  });
  if (!migrated) return std::unexpected(migrated.error());
  return version;
}

}  // namespace service::store

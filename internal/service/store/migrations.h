#pragma once

#include <span>
#include <string_view>

#include "service/store/database.h"
#include "wire/error.h"

namespace service::store {

// One step of the schema, numbered from 1. A migration once released is
// never changed: a new one is added after it.
struct Migration {
  int version;
  std::string_view what;
  std::string_view ddl;  // fixed statements, the same for SQLite and PostgreSQL
};

// Every migration of this program, in order.
std::span<const Migration> Migrations();

// Brings the database's schema to the newest migration, in one transaction,
// and records each step in schema_version. Several instances starting at
// once apply each step once (PostgreSQL: an advisory lock). Fails with a
// clear message when the database's schema is newer than this program's,
// and with the database's message otherwise. Returns the version the schema
// is at. Any thread.
wire::Expected<int> Migrate(Database& db);

}  // namespace service::store

#pragma once

#include <memory>

#include "service/config.h"
#include "service/reports/report_store.h"
#include "wire/error.h"

namespace service::store {

// The store `config.database` names (see ParseDatabase), set up as the
// configuration says: in memory, or in an SQLite file (created with its
// directories) or a PostgreSQL database, whose schema is migrated first.
// `checks` makes the checks of each report. Fails with a message that never
// holds a PostgreSQL URI or its password. Any thread; blocks while the
// database is reached.
wire::Expected<std::unique_ptr<reports::ReportStore>> OpenStore(const Config& config,
                                                                reports::CheckFactory checks);

}  // namespace service::store

#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "service/store/database.h"
#include "wire/error.h"

namespace service::store {

// Opens the SQLite database file at `path` (created with its missing
// directories) in WAL mode, for this process alone: a second service on the
// same file is refused, since it could not follow the first one's reports
// live. One connection writes; up to `readers` read beside it. Fails with a
// message naming the file. Any thread.
wire::Expected<std::unique_ptr<Database>> OpenSqlite(const std::string& path, std::size_t readers);

}  // namespace service::store

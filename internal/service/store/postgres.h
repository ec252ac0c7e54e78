#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "service/store/database.h"
#include "wire/error.h"

namespace service::store {

// Connects to the PostgreSQL database that `uri` ("postgresql://..." or
// "postgres://...") names, with a pool of up to `connections` connections,
// and carries the news between the instances that share it with
// LISTEN/NOTIFY. The URI is a secret: no message holds it or its password,
// only Describe's account of it. Fails when the URI cannot be read or the
// first connection cannot be made. Any thread.
wire::Expected<std::unique_ptr<Database>> OpenPostgres(const std::string& uri,
                                                       std::size_t connections);

// Host, port, database and user of a PostgreSQL URI ("host=/run/x dbname=db
// user=u"), never its password; "an unreadable PostgreSQL URI" when libpq
// cannot read it. Any thread.
std::string DescribePostgres(const std::string& uri);

}  // namespace service::store

// libpq's own connection under a PostgreSQL database, for what the platform does not offer
// (the server process's number, notifications). What runs through it passes the platform by:
// no wait handler, time limit or interrupt, and none of the checks of a dataset's writes; the
// client encoding and the session's settings the database made must stay as they are.
// Includes libpq-fe.h, which the platform's other headers never do.
#pragma once

#include <libpq-fe.h>

#include "PgDB.h"

namespace PgDB {

// The open connection, or null while the database is closed.
PGconn* NativeHandle(const TPgDatabase& Database);

}  // namespace PgDB

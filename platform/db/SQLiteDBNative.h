// The engine's own connection under a SQLite database, for what the platform does not offer
// (a function of the program's own, a backup). What runs through it passes the platform by:
// no wait handler, time limit or interrupt, no text conversion, and none of the checks of a
// dataset's writes; the defensive settings the database opened with must stay as they are.
// Includes sqlite3.h, which the platform's other headers never do.
#pragma once

#include <sqlite3.h>

#include "SQLiteDB.h"

namespace SQLiteDB {

// The open connection, or null while the database is closed.
sqlite3* NativeHandle(const TSQLiteDatabase& Database);

}  // namespace SQLiteDB

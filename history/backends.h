// The kinds of database behind openDatabase, each in files of its own.
#pragma once

#include <memory>

#include "base/result.h"
#include "history/database.h"
#include "history/location.h"

namespace history {

// What a connection is for: reading leaves the file as it is; writing needs
// the file writable and room beside it (SQLite's journal files).
enum class Access { read, write };

// An SQLite file. For writing, a missing file is fine when its folder takes
// new files: it is created by the first statement. For reading, it must
// exist.
Result<std::unique_ptr<Database>> openSqlite(const Location& where, Access access);

// A database server (PostgreSQL through ODBC), where this build has one.
Result<std::unique_ptr<Database>> openServer(const Location& where);

}  // namespace history

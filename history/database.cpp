/*
 * Server locations go to openServer; every other kind opens SQLite for writing.
 */
#include "history/database.h"

#include "history/backends.h"

namespace history {

Result<std::unique_ptr<Database>> openDatabase(const Location& where) {
  if (where.kind == Location::Kind::server) return openServer(where);
  return openSqlite(where, Access::write);
}

}  // namespace history

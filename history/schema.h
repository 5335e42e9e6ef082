// The history's schema, written once for both kinds of database: the tables,
// where the version is kept, and the migrations from one version to the next.
#pragma once

#include <string>

#include "base/result.h"
#include "history/database.h"

namespace history {

// What a database holds.
struct SchemaState {
  enum class Kind {
    empty,    // nothing yet: the first log creates the schema
    ours,     // the history's schema, of `version`
    foreign,  // tables or a mark of another program (`why`)
  } kind = Kind::empty;
  int version = 0;
  std::string why;
};

Result<SchemaState> readSchemaState(Database& db);

// The line that refuses a database `state` says is not the history of this
// program's version; none when it is.
std::string refusal(const Database& db, const SchemaState& state);

// Inside a transaction: creates the schema in an empty database, or brings
// an older one up to this program's version; refuses anything else.
Result<> bringUpToDate(Database& db);

}  // namespace history

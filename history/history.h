// The station's history over one database: the schema, logging a run, and
// reading runs back. The SQL is written once for both kinds of database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "history/database.h"
#include "history/records.h"

namespace history {

// The schema's version this program writes; a database of a newer one is
// refused, an older one migrated in place.
inline constexpr int kSchemaVersion = 1;

// Opens `where` to log runs into, before any work: reachable, writable and
// ours (a file that is not SQLite, a database of another program, a schema
// of a newer version is refused, nothing changed in it). A missing file or a
// server without the tables is fine: logRun creates the schema.
Result<std::unique_ptr<Database>> openForLogging(const Location& where);

// Opens `where` to read: it must exist and hold the schema.
Result<std::unique_ptr<Database>> openForReading(const Location& where);

// Stores `run` in one transaction (the schema first where missing) and gives
// its id.
Result<long long> logRun(Database& db, const RunRecord& run);

// Removes a run logRun stored, in one transaction: for a run whose outputs
// could not take their names after all.
Result<> forgetRun(Database& db, long long id);

// The runs `filter` picks, by time then id.
Result<std::vector<RunRow>> readRuns(Database& db, const RunFilter& filter);

// The figures named `paths` of the runs `filter` picks.
Result<std::vector<FigureValue>> readFigures(Database& db, const RunFilter& filter,
                                             const std::vector<std::string>& paths);

}  // namespace history

#include "history/schema.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "history/history.h"

namespace history {

namespace {

// SQLite's application_id, which marks the file as this program's: "THMF".
constexpr long long kApplicationId = 0x54484d46;

// Where the two kinds of database spell the schema differently.
struct Spelling {
  std::string_view id;     // the runs' key, numbered by the database
  std::string_view time;   // a time as text, sorted byte by byte as SQLite does
  std::string_view whole;  // a 64-bit whole number
  std::string_view real;   // a double
};
constexpr Spelling kSqlite{"integer primary key", "text", "integer", "real"};
constexpr Spelling kPostgresql{"bigint generated always as identity primary key",
                               "text collate \"C\"", "bigint", "double precision"};

// The schema of kSchemaVersion, as a database without it gets it.
std::vector<std::string> createStatements(Dialect dialect) {
  const Spelling& s = dialect == Dialect::sqlite ? kSqlite : kPostgresql;
  const std::string whole(s.whole);
  std::vector<std::string> statements{
      "create table runs (id " + std::string(s.id) + ", time " + std::string(s.time) +
          " not null, camera text not null, station text not null,"
          " version text not null, command text not null,"
          " verdict text check (verdict in ('PASS', 'FAIL')), failed text, limits text,"
          " report text not null)",
      "create table inputs (run " + whole +
          " not null references runs(id) on delete cascade,"
          " role text not null check (role in ('input', 'hot', 'table')), name text not null,"
          " bytes " +
          whole + " not null, frames " + whole +
          " not null, hash text not null,"
          " primary key (run, role))",
      "create table figures (run " + whole +
          " not null references runs(id) on delete cascade, path text not null,"
          " value " +
          std::string(s.real) + " not null, primary key (run, path))",
      "create index runs_camera_time on runs (camera, time)",
      "create index runs_station_time on runs (station, time)",
      // Reading the history goes by these two alone, never to the rows:
      // a run's row holds its whole report.
      "create index runs_time on runs (time, camera, station, verdict, failed)",
      "create index figures_path_run on figures (path, run, value)",
  };
  if (dialect == Dialect::sqlite) {
    statements.push_back("PRAGMA application_id = " + std::to_string(kApplicationId));
  } else {
    statements.push_back("create table schema_version (version integer not null)");
  }
  return statements;
}

Result<> setVersion(Database& db, int version) {
  if (db.dialect() == Dialect::sqlite) {
    return db.run("PRAGMA user_version = " + std::to_string(version));
  }
  if (auto cleared = db.run("delete from schema_version"); !cleared) return cleared;
  const Value params[] = {static_cast<long long>(version)};
  return db.run("insert into schema_version (version) values (?)", params);
}

// A step from version `from` to the next, for each kind of database.
struct Migration {
  int from;
  std::vector<std::string_view> sqlite, postgresql;
};

// In order, one for each version after the first; the schema created above is
// always that of kSchemaVersion. Version 1 is the first.
const std::vector<Migration> kMigrations = {};

Result<> migrate(Database& db, int from) {
  for (int version = from; version < kSchemaVersion; ++version) {
    const Migration* step = nullptr;
    for (const auto& migration : kMigrations) {
      if (migration.from == version) step = &migration;
    }
    if (!step) {
      return Error{db.shown() + " holds the history's schema version " + std::to_string(version) +
                   ", which this program cannot bring up to date"};
    }
    for (const auto sql : db.dialect() == Dialect::sqlite ? step->sqlite : step->postgresql) {
      if (auto done = db.run(sql); !done) return done;
    }
    if (auto set = setVersion(db, version + 1); !set) return set;
  }
  return {};
}

Result<SchemaState> readSqliteState(Database& db) {
  // One statement, so that another station creating the schema meanwhile is
  // seen either before or after, never half done.
  long long application = 0, version = 0, entries = 0;
  auto read = db.run(
      "select (select application_id from pragma_application_id),"
      " (select user_version from pragma_user_version), (select count(*) from sqlite_master)",
      {}, [&](const Row& row) {
        application = row.integer(0);
        version = row.integer(1);
        entries = row.integer(2);
      });
  if (!read) return Error{read.error()};
  SchemaState state;
  if (application == kApplicationId) {
    state.kind = SchemaState::Kind::ours;
    state.version = static_cast<int>(version);
  } else if (application != 0) {
    state.kind = SchemaState::Kind::foreign;
    state.why = "its application_id is " + std::to_string(application);
  } else if (entries != 0 || version != 0) {
    state.kind = SchemaState::Kind::foreign;
    state.why = "it holds tables without this program's mark";
  }
  return state;
}

Result<SchemaState> readServerState(Database& db) {
  std::vector<std::string> tables;
  auto listed = db.run(
      "select table_name from information_schema.tables where table_schema = current_schema()"
      " and table_name in ('runs', 'inputs', 'figures', 'schema_version')",
      {}, [&](const Row& row) { tables.push_back(row.text(0)); });
  if (!listed) return Error{listed.error()};
  SchemaState state;
  if (tables.empty()) return state;
  if (std::find(tables.begin(), tables.end(), "schema_version") == tables.end()) {
    state.kind = SchemaState::Kind::foreign;
    state.why = "it holds a table " + tables.front() + " but no schema_version";
    return state;
  }
  int rows = 0;
  auto read = db.run("select version from schema_version", {}, [&](const Row& row) {
    state.version = static_cast<int>(row.integer(0));
    ++rows;
  });
  if (!read) return Error{read.error()};
  if (rows != 1) {
    state.kind = SchemaState::Kind::foreign;
    state.why = "its schema_version holds " + std::to_string(rows) + " rows, not one";
    return state;
  }
  state.kind = SchemaState::Kind::ours;
  return state;
}

}  // namespace

Result<SchemaState> readSchemaState(Database& db) {
  return db.dialect() == Dialect::sqlite ? readSqliteState(db) : readServerState(db);
}

std::string refusal(const Database& db, const SchemaState& state) {
  if (state.kind == SchemaState::Kind::foreign) {
    return db.shown() + " is a database of another program: " + state.why;
  }
  if (state.kind == SchemaState::Kind::ours && state.version > kSchemaVersion) {
    return db.shown() + " holds the history's schema version " + std::to_string(state.version) +
           ", newer than this program's version " + std::to_string(kSchemaVersion);
  }
  return {};
}

Result<> bringUpToDate(Database& db) {
  if (db.dialect() == Dialect::postgresql) {
    // Two stations logging their first runs into an empty database at once:
    // one creates the schema while the other waits.
    const Value key[] = {kApplicationId};
    if (auto locked = db.run("select pg_advisory_xact_lock(?)", key); !locked) return locked;
  }
  auto state = readSchemaState(db);
  if (!state) return Error{state.error()};
  if (const auto why = refusal(db, *state); !why.empty()) return Error{why};
  if (state->kind == SchemaState::Kind::empty) {
    for (const auto& sql : createStatements(db.dialect())) {
      if (auto done = db.run(sql); !done) return done;
    }
    return setVersion(db, kSchemaVersion);
  }
  return migrate(db, state->version);
}

}  // namespace history

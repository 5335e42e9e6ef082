/*
 * Logs runs into a history database and reads them back, using SQL shared by both backends. A run
 * is one row in runs, plus rows in inputs and figures keyed by its id. openForLogging and
 * openForReading check the schema's state before use, and only the first migrates an older schema.
 * logRun and forgetRun wrap their statements in inTransaction, so a run is stored or removed
 * whole. The readers filter runs through one Condition built from a RunFilter; readFigures puts
 * its values in the runs' time order in memory.
 */
#include "history/history.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "history/backends.h"
#include "history/schema.h"
#include "platform/files.h"

namespace history {

namespace {

// Words are joined with single spaces, and split undoes this for words that hold no space.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // find gives npos when no space is left, and min turns that into the end. Consecutive spaces
    // yield no empty words: "a  b" gives {"a", "b"}.
    const auto end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// YYYY-MM-DD, which as --until means the whole day.
bool isDate(const std::string& text) {
  // Only the shape and the digits are checked; month and day are not range-checked.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  return true;
}

// The runs `filter` picks, as a condition on `runs r` and its parameters.
struct Condition {
  std::string sql;
  std::vector<Value> params;
  // Each test carries exactly one ?, and its value is appended to params at the same moment, so
  // the placeholders and the values stay aligned.
  void add(const char* test, const std::string& value) {
    sql += sql.empty() ? " where " : " and ";
    sql += test;
    params.emplace_back(value);
  }
};

Condition conditionOf(const RunFilter& filter) {
  Condition where;
  if (filter.camera) where.add("r.camera = ?", *filter.camera);
  if (filter.station) where.add("r.station = ?", *filter.station);
  // Times sort as text; a date sorts before each time of its day.
  if (filter.since) where.add("r.time >= ?", *filter.since);
  // A bare date becomes the last instant of its day, so every time on that day compares at or
  // below it; a full time is used as given.
  if (filter.until) {
    where.add("r.time <= ?",
              isDate(*filter.until) ? *filter.until + "T23:59:59.999Z" : *filter.until);
  }
  return where;
}

// An absent text is stored as NULL.
Value optional(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value();
}

Result<long long> storeRun(Database& db, const RunRecord& run) {
  // The schema is brought up to date before any insert, and in the same transaction when this is
  // called through logRun.
  if (auto ready = bringUpToDate(db); !ready) return Error{ready.error()};
  for (const auto& [path, value] : run.figures) {
    // A single NaN or infinite figure refuses the whole run before anything is inserted.
    if (!std::isfinite(value)) return Error{"the figure " + path + " is not a finite number"};
  }
  // The failed figures are stored with the verdict, which limits give.
  const Value failed = run.verdict ? Value(joined(run.failed)) : Value();
  const Value params[] = {run.time,    run.camera,           run.station,
                          run.version, run.command,          optional(run.verdict),
                          failed,      optional(run.limits), run.report};
  long long id = 0;
  // "returning id" hands the new row's id to the callback; id stays 0 if no row comes back.
  auto inserted = db.run(
      "insert into runs (time, camera, station, version, command, verdict, failed, limits, report)"
      " values (?, ?, ?, ?, ?, ?, ?, ?, ?) returning id",
      params, [&](const Row& row) { id = row.integer(0); });
  if (!inserted) return Error{inserted.error()};
  // Each input and each figure becomes its own row pointing at the run's id.
  for (const auto& input : run.inputs) {
    const Value row[] = {id, input.role, input.name, input.bytes, input.frames, input.hash};
    auto done = db.run(
        "insert into inputs (run, role, name, bytes, frames, hash) values (?, ?, ?, ?, ?, ?)", row);
    if (!done) return Error{done.error()};
  }
  for (const auto& [path, value] : run.figures) {
    const Value row[] = {id, path, value};
    auto done = db.run("insert into figures (run, path, value) values (?, ?, ?)", row);
    if (!done) return Error{done.error()};
  }
  return id;
}

// Runs `work` in one transaction: committed whole, or rolled back.
template <typename T>
Result<T> inTransaction(Database& db, const std::function<Result<T>()>& work) {
  // A failed begin returns before work runs, and nothing is rolled back.
  if (auto begun = db.begin(); !begun) return Error{begun.error()};
  auto result = work();
  if (result) {
    auto committed = db.commit();
    if (committed) return result;
    // A failed commit turns a successful result into the commit's error, and the transaction is
    // then rolled back.
    result = Error{committed.error()};
  }
  (void)db.rollback();
  // The rollback's own result is dropped, so the caller sees the error from the work or from the
  // commit.
  return result;
}

}  // namespace

Result<std::unique_ptr<Database>> openForLogging(const Location& where) {
  // A missing file is fine: the first log creates it (and its schema).
  const bool missing =
      where.kind == Location::Kind::file && entryKind(where.path.c_str()) == EntryKind::none;
  auto db =
      where.kind == Location::Kind::file ? openSqlite(where, Access::write) : openServer(where);
  if (!db || missing) return db;
  auto state = readSchemaState(**db);
  if (!state) return Error{state.error()};
  if (const auto why = refusal(**db, *state); !why.empty()) return Error{why};
  // Only a schema of ours that is older than kSchemaVersion is migrated here, in its own
  // transaction; an empty database is left for logRun to fill.
  if (state->kind == SchemaState::Kind::ours && state->version < kSchemaVersion) {
    auto migrated = inTransaction<bool>(**db, [&]() -> Result<bool> {
      if (auto done = bringUpToDate(**db); !done) return Error{done.error()};
      return true;
    });
    if (!migrated) return Error{migrated.error()};
  }
  return db;
}

Result<std::unique_ptr<Database>> openForReading(const Location& where) {
  auto db =
      where.kind == Location::Kind::file ? openSqlite(where, Access::read) : openServer(where);
  if (!db) return db;
  auto state = readSchemaState(**db);
  if (!state) return Error{state.error()};
  if (const auto why = refusal(**db, *state); !why.empty()) return Error{why};
  // Reading never migrates: an empty database and an older schema are both errors that tell the
  // user what to do.
  if (state->kind == SchemaState::Kind::empty) {
    return Error{(*db)->shown() + " holds no history: no run was logged into it"};
  }
  if (state->version < kSchemaVersion) {
    return Error{(*db)->shown() + " holds the history's schema version " +
                 std::to_string(state->version) + ": log a run into it to bring it to version " +
                 std::to_string(kSchemaVersion)};
  }
  return db;
}

Result<long long> logRun(Database& db, const RunRecord& run) {
  return inTransaction<long long>(db, [&] { return storeRun(db, run); });
}

Result<> forgetRun(Database& db, long long id) {
  auto forgotten = inTransaction<bool>(db, [&]() -> Result<bool> {
    // The run's inputs and figures go with it (on delete cascade).
    const Value params[] = {id};
    if (auto done = db.run("delete from runs where id = ?", params); !done) {
      return Error{done.error()};
    }
    return true;
  });
  if (!forgotten) return Error{forgotten.error()};
  return {};
}

Result<std::vector<RunRow>> readRuns(Database& db, const RunFilter& filter) {
  const Condition where = conditionOf(filter);
  std::vector<RunRow> runs;
  // A non-empty where.sql begins with " where ", so it can follow the table alias directly.
  auto read = db.run("select r.id, r.time, r.camera, r.station, r.verdict, r.failed from runs r" +
                         where.sql + " order by r.time, r.id",
                     where.params, [&](const Row& row) {
                       RunRow run;
                       run.id = row.integer(0);
                       run.time = row.text(1);
                       run.camera = row.text(2);
                       run.station = row.text(3);
                       // The verdict and the failed figures stay empty when their columns are
                       // NULL.
                       if (!row.isNull(4)) run.verdict = row.text(4);
                       if (!row.isNull(5)) run.failed = split(row.text(5));
                       runs.push_back(std::move(run));
                     });
  if (!read) return Error{read.error()};
  return runs;
}

Result<std::vector<FigureValue>> readFigures(Database& db, const RunFilter& filter,
                                             const std::vector<std::string>& paths) {
  std::vector<FigureValue> figures;
  // With no paths there is nothing to ask for, so no query runs.
  if (paths.empty()) return figures;
  std::map<std::string, std::size_t> index;
  // Walking backwards lets a repeated path keep its first index: {a, b, a} maps a to 0.
  for (std::size_t i = paths.size(); i-- > 0;) index[paths[i]] = i;
  const Condition where = conditionOf(filter);
  // The runs' order, read off the index of their times: the values are put
  // in it here, not joined to the runs' rows, which hold whole reports.
  std::vector<std::pair<long long, std::size_t>> order;  // (id, place), by id once read
  // The ids arrive in time order, and each is paired with its place, starting at 0 for the
  // earliest.
  auto ordered =
      db.run("select r.id from runs r" + where.sql + " order by r.time, r.id", where.params,
             [&](const Row& row) { order.emplace_back(row.integer(0), order.size()); });
  if (!ordered) return Error{ordered.error()};
  if (order.empty()) return figures;
  // Sorting by id lets each value's run be found by binary search.
  std::sort(order.begin(), order.end());
  // The values from the index of (path, run, value) alone.
  std::string sql = "select f.run, f.path, f.value from figures f where f.path in (";
  // There is one ? per distinct path. The map iterates in sorted order, which is also the order
  // the path params are pushed in below.
  for (std::size_t i = 0; i < index.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sql += ")";
  std::vector<Value> params;
  for (const auto& [path, at] : index) params.emplace_back(path);
  if (!where.sql.empty()) {
    // The filter is repeated as a subquery, so only the picked runs' values are fetched; its
    // params follow the paths' params, matching the order of the ?s.
    sql += " and f.run in (select r.id from runs r" + where.sql + ")";
    params.insert(params.end(), where.params.begin(), where.params.end());
  }
  std::vector<std::size_t> places;
  std::string lastPath;
  std::size_t lastAt = 0;
  auto read = db.run(sql, params, [&](const Row& row) {
    // A run logged since the runs were read is left out.
    const long long id = row.integer(0);
    // Pairing the id with place 0 makes lower_bound land on this id's pair, if the id was read
    // above.
    const auto run = std::lower_bound(order.begin(), order.end(), std::pair{id, std::size_t{0}});
    if (run == order.end() || run->first != id) return;
    // The values come a path at a time.
    if (std::string path = row.text(1); path != lastPath || figures.empty()) {
      lastAt = index.at(path);
      lastPath = std::move(path);
    }
    figures.push_back({id, lastAt, row.real(2)});
    places.push_back(run->second);
  });
  if (!read) return Error{read.error()};
  // By the runs' order (a counting sort: each run's place is known), and
  // within a run in the order the paths were asked for.
  std::vector<std::size_t> start(order.size() + 1, 0);
  for (const std::size_t place : places) start[place + 1] += 1;
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<FigureValue> sorted(figures.size());
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  // Each value goes to the next free slot of its run, so within a run the values keep their
  // arrival order until the sort below.
  for (std::size_t i = 0; i < figures.size(); ++i) sorted[next[places[i]]++] = figures[i];
  for (std::size_t i = 0; i + 1 < start.size(); ++i) {
    // path holds the index into paths, so within a run the values follow the order in which the
    // paths were asked for.
    std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(start[i]),
              sorted.begin() + static_cast<std::ptrdiff_t>(start[i + 1]),
              [](const auto& a, const auto& b) { return a.path < b.path; });
  }
  return sorted;
}

}  // namespace history

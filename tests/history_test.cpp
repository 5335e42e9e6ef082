// The station's history over real databases: a temporary SQLite file always,
// and a PostgreSQL server when THERMAL_TEST_POSTGRES gives its URL (each test
// then in a database of its own on it).

#include "history/history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <thread>

#include "history/location.h"
#include "tests/history_fixtures.h"
#include "tests/tool_process.h"

namespace {

using history::Database;
using history::Location;
using history::RunFilter;
using history::Value;

// A folder of the test's own, that any user may enter (some cases run as an
// unprivileged user), removed at the end.
struct Folder {
  fs::path path;
  Folder() {
#ifdef _WIN32
    static int made = 0;
    path = fs::temp_directory_path() /
           ("history_test." + std::to_string(_getpid()) + "." + std::to_string(made++));
    fs::create_directory(path);
#else
    char name[] = "/tmp/history_test.XXXXXX";
    path = mkdtemp(name);
#endif
    fs::permissions(path, fs::perms::all);
  }
  ~Folder() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
  }
};

// Runs raw SQL on an SQLite file, as another program would.
[[maybe_unused]] void sqliteExec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string why = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

std::unique_ptr<Database> open(const std::string& text) {
  auto where = history::parseLocation(text);
  EXPECT_TRUE(where) << where.error();
  auto db = history::openForLogging(*where);
  EXPECT_TRUE(db) << db.error();
  return db ? std::move(*db) : nullptr;
}

long long count(Database& db, const std::string& sql, std::vector<Value> params = {}) {
  long long n = -1;
  auto done = db.run(sql, params, [&](const history::Row& row) { n = row.integer(0); });
  EXPECT_TRUE(done) << done.error();
  return n;
}

// ---------------------------------------------------------------- locations

TEST(HistoryLocation, FilesAndServerUrls) {
  using Kind = Location::Kind;
  const struct {
    std::string text;
    Kind kind;
    std::string path, user, host, database;
    int port;
  } cases[] = {
      {"results.db", Kind::file, "results.db", "", "", "", 5432},
      {"/data/station 1/results.db", Kind::file, "/data/station 1/results.db", "", "", "", 5432},
      {"C:\\data\\results.db", Kind::file, "C:\\data\\results.db", "", "", "", 5432},
      {"postgresql:results", Kind::file, "postgresql:results", "", "", "", 5432},
      {"postgresql://db.lab/history", Kind::server, "", "", "db.lab", "history", 5432},
      {"postgres://qa@db.lab:5433/history", Kind::server, "", "qa", "db.lab", "history", 5433},
      {"PostgreSQL://qa@10.0.0.7:1/h", Kind::server, "", "qa", "10.0.0.7", "h", 1},
      {"postgresql://[::1]:65535/h", Kind::server, "", "", "::1", "h", 65535},
  };
  for (const auto& c : cases) {
    auto where = history::parseLocation(c.text);
    ASSERT_TRUE(where) << c.text << ": " << where.error();
    EXPECT_EQ(where->kind, c.kind) << c.text;
    EXPECT_EQ(where->path, c.path) << c.text;
    EXPECT_EQ(where->user, c.user) << c.text;
    EXPECT_EQ(where->host, c.host) << c.text;
    EXPECT_EQ(where->database, c.database) << c.text;
    EXPECT_EQ(where->port, c.port) << c.text;
    EXPECT_EQ(where->shown, c.text);
  }
}

TEST(HistoryLocation, BadUrlsAreRefusedNamingTheFault) {
  const struct {
    std::string text, says;
  } cases[] = {
      {"", "no database named"},
      {"postgresql://db.lab", "no database name"},
      {"postgresql://db.lab/", "no database name after '/'"},
      {"postgresql:///history", "no host"},
      {"postgresql://qa@/history", "no host"},
      {"postgresql://@db.lab/history", "an empty user name"},
      {"postgresql://db.lab:/history", "no port after ':'"},
      {"postgresql://db.lab:0/history", "the port 0 is not a number from 1 to 65535"},
      {"postgresql://db.lab:65536/history", "the port 65536 is not"},
      {"postgresql://db.lab:54x/history", "the port 54x is not"},
      {"postgresql://db.lab/history?sslmode=require", "'?' in the database name"},
      {"postgresql://db.lab/a/b", "'/' in the database name"},
      {"postgresql://[::1/history", "no ']'"},
  };
  for (const auto& c : cases) {
    auto where = history::parseLocation(c.text);
    ASSERT_FALSE(where) << c.text;
    EXPECT_NE(where.error().find(c.says), std::string::npos) << c.text << ": " << where.error();
    EXPECT_EQ(where.error().find('\n'), std::string::npos) << where.error();
  }
}

TEST(HistoryLocation, APasswordIsRefusedWithoutRepeatingIt) {
  for (const std::string text :
       {"postgresql://qa:s3cr%21t@db.lab/history", "postgres://qa:s3cr%21t@db.lab:5432/history",
        "postgresql://qa:s3cr%21t@/", "postgresql://qa:s3cr%21t@"}) {
    auto where = history::parseLocation(text);
    ASSERT_FALSE(where) << text;
    EXPECT_NE(where.error().find("must not hold a password"), std::string::npos) << where.error();
    EXPECT_EQ(where.error().find("s3cr"), std::string::npos) << where.error();
  }
}

// ------------------------------------------------- against either database

class HistoryDatabase : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      database_ = (folder_.path / "results.db").string();
      return;
    }
    const char* server = std::getenv("THERMAL_TEST_POSTGRES");
    if (!server || !*server) GTEST_SKIP() << "THERMAL_TEST_POSTGRES names no PostgreSQL server";
    // A database of this test's own on the server, made afresh.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "history_" + std::string(test->name());
    for (auto& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? std::tolower(c) : '_';
    name = name.substr(0, 63);
    auto admin = open(server);
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->run("drop database if exists " + name));
    ASSERT_TRUE(admin->run("create database " + name));
    const std::string url = server;
    database_ = url.substr(0, url.rfind('/') + 1) + name;
  }

  Folder folder_;
  std::string database_;
};

INSTANTIATE_TEST_SUITE_P(History, HistoryDatabase, testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST_P(HistoryDatabase, LoggedRunsReadBackColumnByColumn) {
  auto db = open(database_);
  ASSERT_TRUE(db);
  auto failing = sampleRun("TC-0042", "bench 3", "2026-12-14T09:30:00.125Z", 1);
  auto plain = sampleRun("TC-0042", "bench 3", "2026-12-14T09:31:00.000Z", 2);
  plain.verdict.reset();
  plain.failed.clear();
  plain.limits.reset();
  plain.inputs.resize(1);
  auto passing = sampleRun("TC-0042", "bench 3", "2026-12-14T09:32:00.000Z", 2);
  const history::RunRecord runs[] = {failing, plain, passing};
  std::vector<long long> ids;
  for (const auto& run : runs) {
    auto id = history::logRun(*db, run);
    ASSERT_TRUE(id) << id.error();
    ids.push_back(*id);
  }
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);

  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto& run = runs[i];
    SCOPED_TRACE(i);
    const Value id[] = {ids[i]};
    int rows = 0;
    ASSERT_TRUE(db->run(
        "select time, camera, station, version, command, verdict, failed, limits, report"
        " from runs where id = ?",
        id, [&](const history::Row& row) {
          ++rows;
          EXPECT_EQ(row.text(0), run.time);
          EXPECT_EQ(row.text(1), run.camera);
          EXPECT_EQ(row.text(2), run.station);
          EXPECT_EQ(row.text(3), run.version);
          EXPECT_EQ(row.text(4), run.command);
          EXPECT_EQ(row.isNull(5) ? std::optional<std::string>() : row.text(5), run.verdict);
          const std::optional<std::string> failed = i == 0   ? "netd.median defects.count"
                                                    : i == 1 ? std::optional<std::string>()
                                                             : "";
          EXPECT_EQ(row.isNull(6) ? std::optional<std::string>() : row.text(6), failed);
          EXPECT_EQ(row.isNull(7) ? std::optional<std::string>() : row.text(7), run.limits);
          EXPECT_EQ(row.text(8), run.report);
        }));
    EXPECT_EQ(rows, 1);

    std::vector<history::InputRecord> inputs;
    ASSERT_TRUE(db->run(
        "select role, name, bytes, frames, hash from inputs where run = ?"
        " order by role",
        id, [&](const history::Row& row) {
          inputs.push_back({row.text(0), row.text(1), row.integer(2), row.integer(3), row.text(4)});
        }));
    auto expected = run.inputs;
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.role < b.role; });
    ASSERT_EQ(inputs.size(), expected.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      EXPECT_EQ(inputs[k].role, expected[k].role);
      EXPECT_EQ(inputs[k].name, expected[k].name);
      EXPECT_EQ(inputs[k].bytes, expected[k].bytes);
      EXPECT_EQ(inputs[k].frames, expected[k].frames);
      EXPECT_EQ(inputs[k].hash, expected[k].hash);
    }

    std::map<std::string, double> figures;
    ASSERT_TRUE(db->run("select path, value from figures where run = ?", id,
                        [&](const history::Row& row) { figures[row.text(0)] = row.real(1); }));
    EXPECT_EQ(figures, (std::map<std::string, double>(run.figures.begin(), run.figures.end())));
  }

  auto read = history::readRuns(*db, {});
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0].failed, (std::vector<std::string>{"netd.median", "defects.count"}));
  EXPECT_EQ((*read)[0].verdict, "FAIL");
  EXPECT_FALSE((*read)[1].verdict);
  EXPECT_TRUE((*read)[1].failed.empty());
  EXPECT_EQ((*read)[2].verdict, "PASS");
  EXPECT_TRUE((*read)[2].failed.empty());
}

TEST_P(HistoryDatabase, HostileNamesAreStoredAndReadVerbatim) {
  auto db = open(database_);
  ASSERT_TRUE(db);
  const std::string names[] = {
      "O'Brien's \"camera\"",
      "'; DROP TABLE runs; --",
      "\"); DELETE FROM figures; --",
      "Kamera-Ø-東京-🔥",
      std::string(128, 'x'),
      "tab\there, line\nend\\N %_*",
      "  padded  ",
      "?",
  };
  for (const auto& name : names) {
    auto id =
        history::logRun(*db, sampleRun(name, name + " @ station", "2026-12-14T10:00:00.000Z", 0));
    ASSERT_TRUE(id) << id.error();
  }
  for (const auto& name : names) {
    RunFilter filter;
    filter.camera = name;
    auto runs = history::readRuns(*db, filter);
    ASSERT_TRUE(runs) << runs.error();
    ASSERT_EQ(runs->size(), 1u) << name;
    EXPECT_EQ((*runs)[0].camera, name);
    EXPECT_EQ((*runs)[0].station, name + " @ station");
    auto figures = history::readFigures(*db, filter, {"figure.1"});
    ASSERT_TRUE(figures) << figures.error();
    ASSERT_EQ(figures->size(), 1u);
    EXPECT_EQ((*figures)[0].run, (*runs)[0].id);
  }
  EXPECT_EQ(count(*db, "select count(*) from runs"), static_cast<long long>(std::size(names)));
  EXPECT_EQ(count(*db, "select count(*) from figures"),
            4 * static_cast<long long>(std::size(names)));
}

TEST_P(HistoryDatabase, FiltersPickRunsByCameraStationAndTime) {
  auto db = open(database_);
  ASSERT_TRUE(db);
  // Logged out of time order; "6" shares its time with "3" and is logged after it.
  const struct {
    const char* label;
    const char* time;
    const char* camera;
    const char* station;
  } logged[] = {
      {"3", "2026-12-14T09:30:00.125Z", "B", "s1"}, {"1", "2026-12-13T23:59:59.999Z", "A", "s1"},
      {"5", "2026-12-15T00:00:00.000Z", "B", "s2"}, {"2", "2026-12-14T00:00:00.000Z", "A", "s2"},
      {"4", "2026-12-14T23:59:59.999Z", "A", "s1"}, {"6", "2026-12-14T09:30:00.125Z", "A", "s2"},
  };
  std::map<long long, std::string> labels;
  for (const auto& run : logged) {
    auto id = history::logRun(*db, sampleRun(run.camera, run.station, run.time, 3));
    ASSERT_TRUE(id) << id.error();
    labels[*id] = run.label;
  }
  using Text = std::optional<std::string>;
  const struct {
    Text camera, station, since, until;
    std::string picked;
  } cases[] = {
      {{}, {}, {}, {}, "123645"},
      {"A", {}, {}, {}, "1264"},
      {{}, "s1", {}, {}, "134"},
      {"B", "s2", {}, {}, "5"},
      {"C", {}, {}, {}, ""},
      {{}, {}, "2026-12-14", {}, "23645"},
      {{}, {}, {}, "2026-12-14", "12364"},
      {{}, {}, "2026-12-14", "2026-12-14", "2364"},
      {{}, {}, "2026-12-14T09:30:00.125Z", "2026-12-14T09:30:00.125Z", "36"},
      {{}, {}, "2026-12-14T09:30:00.126Z", {}, "45"},
      {"A", "s1", "2026-12-14", {}, "4"},
      {{}, {}, "2026-12-16", {}, ""},
  };
  for (const auto& c : cases) {
    const RunFilter filter{c.camera, c.station, c.since, c.until};
    auto runs = history::readRuns(*db, filter);
    ASSERT_TRUE(runs) << runs.error();
    std::string picked;
    for (const auto& run : *runs) picked += labels[run.id];
    EXPECT_EQ(picked, c.picked) << c.camera.value_or("-") << " " << c.station.value_or("-") << " "
                                << c.since.value_or("-") << " " << c.until.value_or("-");

    // The figures of the same runs, in the order of the paths asked for.
    auto figures = history::readFigures(*db, filter, {"figure.2", "no.such", "figure.0"});
    ASSERT_TRUE(figures) << figures.error();
    std::string seen;
    for (const auto& f : *figures) {
      seen += labels[f.run] + std::to_string(f.path);
      EXPECT_EQ(f.value, 3 + (f.path == 0 ? 0.25 : 0.0));
    }
    std::string expected;
    for (const char c : c.picked) expected += std::string{c} + "0" + std::string{c} + "2";
    EXPECT_EQ(seen, expected);
  }
}

TEST_P(HistoryDatabase, ForgettingARunTakesItsInputsAndFiguresAlong) {
  auto db = open(database_);
  ASSERT_TRUE(db);
  auto first = history::logRun(*db, sampleRun("A", "s", "2026-12-14T10:00:00.000Z", 1));
  auto second = history::logRun(*db, sampleRun("A", "s", "2026-12-14T11:00:00.000Z", 2));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(history::forgetRun(*db, *first));
  auto runs = history::readRuns(*db, {});
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0].id, *second);
  for (const char* table : {"inputs", "figures"}) {
    EXPECT_EQ(count(*db, std::string("select count(*) from ") + table + " where run = ?", {*first}),
              0)
        << table;
    EXPECT_GT(
        count(*db, std::string("select count(*) from ") + table + " where run = ?", {*second}), 0)
        << table;
  }
  // A run that is not there: nothing to forget, nothing else touched.
  ASSERT_TRUE(history::forgetRun(*db, *first));
  EXPECT_EQ(count(*db, "select count(*) from runs"), 1);
}

TEST_P(HistoryDatabase, ARunThatCannotBeStoredLeavesNothingBehind) {
  auto db = open(database_);
  ASSERT_TRUE(db);
  ASSERT_TRUE(history::logRun(*db, sampleRun("A", "s", "2026-12-14T10:00:00.000Z", 1)));
  // Two inputs of one role break the inputs' key after the run's row is in.
  auto twice = sampleRun("B", "s", "2026-12-14T11:00:00.000Z", 2);
  twice.inputs.push_back(twice.inputs.front());
  auto refused = history::logRun(*db, twice);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().find('\n'), std::string::npos) << refused.error();
  EXPECT_EQ(count(*db, "select count(*) from runs"), 1);
  EXPECT_EQ(count(*db, "select count(*) from inputs"), 3);
  EXPECT_EQ(count(*db, "select count(*) from figures"), 4);
  // The connection goes on logging.
  EXPECT_TRUE(history::logRun(*db, sampleRun("C", "s", "2026-12-14T12:00:00.000Z", 2)));
}

TEST_P(HistoryDatabase, ReadingNeedsTheHistoryInPlace) {
  auto where = history::parseLocation(database_);
  ASSERT_TRUE(where);
  // Nothing logged yet: a server database without the tables, no file at all.
  auto before = history::openForReading(*where);
  ASSERT_FALSE(before);
  EXPECT_TRUE(before.error().ends_with(GetParam() == "sqlite" ? " does not exist"
                                                              : " holds no history: no run was "
                                                                "logged into it"))
      << before.error();
  auto logging = history::openForLogging(*where);
  ASSERT_TRUE(logging) << logging.error();
  ASSERT_TRUE(history::logRun(**logging, sampleRun("A", "s", "2026-12-14T10:00:00.000Z", 1)));
  auto after = history::openForReading(*where);
  ASSERT_TRUE(after) << after.error();
  auto runs = history::readRuns(**after, {});
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->size(), 1u);
}

// ---------------------------------------------------------- SQLite's files

// Permissions, and a child process as another user: Linux only.
#ifndef _WIN32
// Runs `attempt` in a child process, as an unprivileged user where the test
// runs as root (whom no permission stops), and gives the line it yields.
std::string inChild(const std::function<std::string()>& attempt) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const std::string line = attempt();
    if (write(pipeEnds[1], line.data(), line.size()) < 0) _exit(4);
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string line;
  char chunk[512];
  ssize_t n;
  while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
    line.append(chunk, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return line;
}

#endif

// Every name and every byte under a folder.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[entry.path().string()] = entry.is_regular_file() ? readFile(entry.path()) : "<folder>";
  }
  return files;
}

#ifndef _WIN32
TEST(HistorySqlite, LoggingRefusesWhatItCannotUseAndChangesNothing) {
  enum Make {
    garbage,
    otherTables,
    otherMark,
    newer,
    readOnlyFile,
    readOnlyFolder,
    readOnlyFolderNoFile,
    noFolder
  };
  const struct {
    const char* name;
    Make make;
    std::string says;  // after the database's name
  } cases[] = {
      {"not SQLite", garbage, " is not an SQLite database"},
      {"another program's tables", otherTables,
       " is a database of another program: it holds tables without this program's mark"},
      {"another program's mark", otherMark,
       " is a database of another program: its application_id is 305419896"},
      {"a newer schema", newer,
       " holds the history's schema version 2, newer than this program's version 1"},
      {"a read-only file", readOnlyFile, " is read-only"},
      {"a read-only folder", readOnlyFolder,
       " cannot be written: its folder takes no new files (Permission denied)"},
      {"a missing file in a read-only folder", readOnlyFolderNoFile,
       " cannot be created: Permission denied"},
      {"a missing folder", noFolder, " cannot be created: its folder does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const fs::path inner = folder.path / "station";
    fs::create_directory(inner);
    const fs::path file =
        c.make == noFolder ? inner / "missing" / "results.db" : inner / "results.db";
    switch (c.make) {
      case garbage: {
        std::ofstream(file) << "frame,mean\n0,30.25\n";
        break;
      }
      case otherTables:
        sqliteExec(file, "create table items (name text); insert into items values ('a');");
        break;
      case otherMark:
        sqliteExec(file, "PRAGMA application_id = 305419896;");
        break;
      case newer:
      case readOnlyFile:
      case readOnlyFolder: {
        auto db = open(file.string());
        ASSERT_TRUE(history::logRun(*db, sampleRun("A", "s", "2026-12-14T10:00:00.000Z", 1)));
        db.reset();
        if (c.make == newer) sqliteExec(file, "PRAGMA user_version = 2;");
        break;
      }
      case readOnlyFolderNoFile:
      case noFolder:
        break;
    }
    fs::permissions(inner, fs::perms::all);
    if (fs::exists(file)) fs::permissions(file, fs::perms::all);
    if (c.make == readOnlyFile) {
      fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    if (c.make == readOnlyFolder || c.make == readOnlyFolderNoFile) {
      fs::permissions(inner, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    }
    const auto before = contents(folder.path);
    const std::string said = inChild([&] {
      auto db = history::openForLogging(*history::parseLocation(file.string()));
      return db ? std::string("opened") : db.error();
    });
    EXPECT_EQ(said, file.string() + c.says);
    EXPECT_EQ(contents(folder.path), before);
  }
}
#endif

TEST(HistorySqlite, AMissingFileIsCreatedByTheFirstLogOnly) {
  Folder folder;
  const auto file = folder.path / "results.db";
  auto db = open(file.string());
  ASSERT_TRUE(db);
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(history::logRun(*db, sampleRun("A", "s", "2026-12-14T10:00:00.000Z", 1)));
  EXPECT_TRUE(fs::exists(file));
  db.reset();
  // Ours, of this version, in WAL mode.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &raw), SQLITE_OK);
  std::string seen;
  for (const char* pragma :
       {"PRAGMA application_id", "PRAGMA user_version", "PRAGMA journal_mode"}) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, pragma, -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    seen += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    seen += ' ';
    sqlite3_finalize(statement);
  }
  sqlite3_close(raw);
  EXPECT_EQ(seen, "1414024518 1 wal ");
}

TEST(HistorySqlite, ReadingRefusesFilesWithoutTheHistory) {
  Folder folder;
  const auto empty = folder.path / "empty.db";
  std::ofstream{empty};
  const auto other = folder.path / "other.db";
  sqliteExec(other, "create table runs (id integer primary key);");
  const auto text = folder.path / "notes.txt";
  std::ofstream(text) << "not a database at all, but long enough to hold a header of one....\n";
  const struct {
    fs::path file;
    std::string says;
  } cases[] = {
      {folder.path / "missing.db", " does not exist"},
      {empty, " holds no history: no run was logged into it"},
      {text, " is not an SQLite database"},
      {other, " is a database of another program: it holds tables without this program's mark"},
      {folder.path, " is a folder, not a database"},
  };
  for (const auto& c : cases) {
    const auto before = contents(folder.path);
    auto db = history::openForReading(*history::parseLocation(c.file.string()));
    ASSERT_FALSE(db) << c.file;
    EXPECT_EQ(db.error(), c.file.string() + c.says);
    EXPECT_EQ(contents(folder.path), before);
  }
}

// ------------------------------------------------- versions of the schema

// A database of the schema's first version, as that version wrote it: each
// later version must still read it (migrated in place when logged into).
TEST(HistorySqlite, TheFirstVersionsDatabaseReadsBack) {
  Folder folder;
  const auto file = folder.path / "results.db";
  sqliteExec(file, readFile(HISTORY_V1_SQL));
  auto where = history::parseLocation(file.string());
  ASSERT_TRUE(where);
  {
    auto db = history::openForReading(*where);
    ASSERT_TRUE(db) << db.error();
    auto runs = history::readRuns(**db, {});
    ASSERT_TRUE(runs) << runs.error();
    std::string seen;
    for (const auto& run : *runs) {
      seen += std::to_string(run.id) + " " + run.time + " " + run.camera + " " + run.station + " " +
              run.verdict.value_or("-") + " [";
      for (const auto& f : run.failed) seen += f + ";";
      seen += "]\n";
    }
    EXPECT_EQ(seen,
              "1 2026-12-14T00:00:00.000Z TC-0001 station-TC-0001 PASS []\n"
              "4 2026-12-14T00:00:00.000Z O'Brien 東京 station-O'Brien 東京 PASS []\n"
              "2 2026-12-14T00:00:01.001Z TC-0001 station-TC-0001 FAIL "
              "[netd.median;defects.count;]\n"
              "5 2026-12-14T00:00:01.001Z O'Brien 東京 station-O'Brien 東京 FAIL "
              "[netd.median;defects.count;]\n"
              "3 2026-12-14T00:00:02.002Z TC-0001 station-TC-0001 - []\n");
    RunFilter filter;
    filter.camera = "O'Brien 東京";
    auto figures = history::readFigures(**db, filter, {"figure.2", "figure.0"});
    ASSERT_TRUE(figures) << figures.error();
    std::string values;
    for (const auto& f : *figures) {
      values += std::to_string(f.run) + ":" + std::to_string(f.path) + "=" +
                std::to_string(f.value) + " ";
    }
    EXPECT_EQ(values, "4:0=0.250000 4:1=0.000000 5:0=1.250000 5:1=1.000000 ");
  }
  // Logged into, it goes on where it was.
  auto db = open(file.string());
  ASSERT_TRUE(db);
  auto id = history::logRun(*db, sampleRun("TC-0001", "s", "2026-12-15T08:00:00.000Z", 1));
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, 6);
}

// ------------------------------------------------ stations at once, a kill

long long linesIn(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

// Every run of the file holds its three inputs and `figures` figures.
void expectEveryRunWhole(const fs::path& file, long long figures) {
  auto db = open(file.string());
  ASSERT_TRUE(db);
  EXPECT_EQ(count(*db,
                  "select count(*) from runs r where (select count(*) from inputs i where i.run ="
                  " r.id) != 3 or (select count(*) from figures f where f.run = r.id) != ?",
                  {figures}),
            0);
}

TEST(HistorySqlite, FourStationsLogIntoOneFileAtOnce) {
  Folder folder;
  const auto file = folder.path / "results.db";
  const fs::path writer = testProgramDirectory() / WRITER_PROGRAM;
  ToolRun runs[4];
  std::vector<std::thread> stations;
  for (int i = 0; i < 4; ++i) {
    stations.emplace_back([&, i] {
      // A working folder each: on Windows standard error is a file beside it.
      const auto station = folder.path / ("station-" + std::to_string(i));
      fs::create_directory(station);
      runs[i] = runTool(writer, station, {file.string(), "CAM-" + std::to_string(i), "25", "20"});
    });
  }
  for (auto& station : stations) station.join();
  std::set<std::string> lines;
  for (const auto& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesIn(run.out), 25) << run.out;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.insert(line);
  }
  EXPECT_EQ(lines.size(), 100u);  // each run its own id
  auto db = open(file.string());
  ASSERT_TRUE(db);
  EXPECT_EQ(count(*db, "select count(*) from runs"), 100);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(
        count(*db, "select count(*) from runs where camera = ?", {"CAM-" + std::to_string(i)}), 25);
  }
  expectEveryRunWhole(file, 20);
}

// Reads what the writer printed from a file: standard output to a file is
// POSIX only.
#ifndef _WIN32
TEST(HistorySqlite, AWriterKilledWhileItLogsLeavesWholeRunsOnly) {
  Folder folder;
  const auto file = folder.path / "results.db";
  const fs::path writer = testProgramDirectory() / WRITER_PROGRAM;
  long long logged = 0;
  // Again and again: each writer finds the file as the last one was killed.
  for (int round = 0; round < 3; ++round) {
    const auto printed = folder.path / ("printed-" + std::to_string(round) + ".txt");
    RunOptions options;
    options.standardOutput = printed.string();
    options.interruption = RunOptions::Interruption::kill;
    options.interruptWhen = [&] { return linesIn(readFile(printed)) >= 3; };
    const auto run = runTool(writer, folder.path, {file.string(), "CAM", "0"}, options);
    ASSERT_EQ(run.status, 137) << run.err;
    logged += linesIn(readFile(printed));

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &raw), SQLITE_OK);
    std::string check;
    sqlite3_exec(
        raw, "PRAGMA integrity_check",
        [](void* into, int, char** values, char**) {
          *static_cast<std::string*>(into) += values[0] ? values[0] : "NULL";
          return 0;
        },
        &check, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(check, "ok");

    auto db = open(file.string());
    ASSERT_TRUE(db);
    // Each printed run is there; at most one more, committed as it was killed.
    const long long stored = count(*db, "select count(*) from runs");
    EXPECT_GE(stored, logged);
    EXPECT_LE(stored, logged + round + 1);
    expectEveryRunWhole(file, 200);
  }
}
#endif

}  // namespace

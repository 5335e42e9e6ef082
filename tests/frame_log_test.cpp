// thermal-frame --log: a run kept in the station's history whole, with its
// outputs, or not made at all; read back through SQL on the database itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frame/render/json_report.h"
#include "history/history.h"
#include "history/location.h"
#include "tests/frame_fixtures.h"
#include "tests/xxh128.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

using namespace frame_fixtures;
using thermal_frame::figureAt;
using thermal_frame::Json;

// The databases a run is logged in: an SQLite file in `work`, and the test
// server when the test command started one.
std::vector<std::string> databases(const fs::path& work) {
  std::vector<std::string> where = {(work / "results.db").string()};
  if (const char* server = std::getenv("THERMAL_TEST_POSTGRES"); server && *server) {
    where.emplace_back(server);
  }
  return where;
}

std::unique_ptr<history::Database> reader(const std::string& db) {
  const auto where = history::parseLocation(db);
  EXPECT_TRUE(where) << where.error();
  auto opened = history::openForReading(*where);
  EXPECT_TRUE(opened) << opened.error();
  return opened ? std::move(*opened) : nullptr;
}

// The rows `sql` yields, each of its `columns` as text ("NULL" for a null).
std::vector<std::vector<std::string>> rows(history::Database& db, const std::string& sql,
                                           int columns, std::vector<history::Value> params = {}) {
  std::vector<std::vector<std::string>> got;
  const Result<> ran = db.run(sql, params, [&](const history::Row& row) {
    std::vector<std::string> texts;
    for (int c = 0; c < columns; ++c) texts.push_back(row.isNull(c) ? "NULL" : row.text(c));
    got.push_back(std::move(texts));
  });
  EXPECT_TRUE(ran) << ran.error();
  return got;
}

std::string one(history::Database& db, const std::string& sql, long long run) {
  std::string value;
  const Result<> ran = db.run(sql, std::vector<history::Value>{run}, [&](const history::Row& row) {
    value = row.isNull(0) ? "NULL" : row.text(0);
  });
  EXPECT_TRUE(ran) << ran.error();
  return value;
}

// The run's id from its "logged   run N in DB" line.
std::optional<long long> loggedRun(const std::string& err) {
  static const std::string kLine = "logged   run ";
  const std::size_t at = err.find(kLine);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t digits = at + kLine.size();
  const std::size_t end = err.find(' ', digits);
  const std::string id = err.substr(digits, end - digits);
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoll(id);
}

// Whether `time` is UTC in ISO 8601 to the millisecond: 2026-12-14T09:30:00.125Z.
bool isUtcMilliseconds(const std::string& time) {
  const std::string form = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (time.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool digit = time[i] >= '0' && time[i] <= '9';
    if (form[i] == 'd' ? !digit : time[i] != form[i]) return false;
  }
  return true;
}

// The known recording with its timing table, a hot one 400 above it, and
// limits that the noise keeps and the mean breaks.
fs::path logWorkspace(const std::string& name) {
  const fs::path work = recordingWorkspace(name);
  std::vector<std::vector<std::int32_t>> hot = knownRecording();
  for (auto& frame : hot) {
    for (std::int32_t& sample : frame) sample += 400;
  }
  writeNpy(work / "hot.npy", hot, 4, "<i4");
  std::ofstream(work / "limits.json", std::ios::binary)
      << R"({"noise.median": {"max": 3}, "mean": {"max": 900}})";
  std::ofstream(work / "pass.json", std::ios::binary) << R"({"noise.median": {"max": 3}})";
  return work;
}

// A signed-off run, read back column by column: what it read (each file's
// size, frames and hash of its bytes), how it was judged, its whole report
// (the one --json prints), every figure of it, and its command line.
TEST(ThermalFrameLog, ARunIsKeptWholeAndTraceable) {
  const fs::path work = logWorkspace("log-whole");
  for (const std::string& db : databases(work)) {
    SCOPED_TRACE(db);
    const std::vector<std::string> run = {
        "rec.npy", "--hot", "hot.npy", "--targets", "20:30",   "--limits",  "limits.json", "--png",
        "out.png", "--log", db,        "--camera",  "SN 0001", "--station", "bench-2"};
    const auto before = std::chrono::system_clock::now();
    const ToolRun logged = thermalFrame(work, run);
    ASSERT_EQ(logged.status, 1) << logged.err;  // the mean breaks its limit
    const std::optional<long long> id = loggedRun(logged.err);
    ASSERT_TRUE(id) << logged.err;
    // The outputs take their names once the run is logged, and the line says so last.
    EXPECT_TRUE(fs::exists(work / "out.png"));
    EXPECT_LT(logged.err.find("saved out.png"), logged.err.find("logged   run"));

    std::vector<std::string> json = run;
    json.erase(json.begin() + 9, json.end());
    json.push_back("--json");
    const ToolRun reported = thermalFrame(work, json);
    ASSERT_EQ(reported.status, 1) << reported.err;

    const auto db1 = reader(db);
    ASSERT_TRUE(db1);
    const auto runs = rows(*db1,
                           "SELECT camera, station, version, command, verdict, failed, limits, "
                           "report, time FROM runs WHERE id = ?",
                           9, {*id});
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::string>& r = runs[0];
    EXPECT_EQ(r[0], "SN 0001");
    EXPECT_EQ(r[1], "bench-2");
    EXPECT_EQ(r[2], THERMAL_VERSION);
    EXPECT_EQ(Json::parse(r[3]), Json(run));
    EXPECT_EQ(r[4], "FAIL");
    EXPECT_EQ(r[5], "mean");
    EXPECT_EQ(r[6], readFile(work / "limits.json"));
    EXPECT_EQ(r[7] + "\n", lf(reported.out));
    EXPECT_TRUE(isUtcMilliseconds(r[8])) << r[8];
    // The stored time is the run's own, to the second at least.
    const auto stamp = std::chrono::system_clock::to_time_t(before);
    char earliest[32];
    std::strftime(earliest, sizeof earliest, "%Y-%m-%dT%H:%M:%S", std::gmtime(&stamp));
    EXPECT_GE(r[8], std::string(earliest));

    const auto inputs =
        rows(*db1, "SELECT role, name, bytes, frames, hash FROM inputs WHERE run = ? ORDER BY role",
             5, {*id});
    ASSERT_EQ(inputs.size(), 2u);
    for (const auto& [row, file] : {std::pair{inputs[0], "hot.npy"}, {inputs[1], "rec.npy"}}) {
      const std::string bytes = readFile(work / file);
      EXPECT_EQ(row[0], file == std::string("hot.npy") ? "hot" : "input");
      EXPECT_EQ(row[1], file);
      EXPECT_EQ(row[2], std::to_string(bytes.size()));
      EXPECT_EQ(row[3], "4");
      EXPECT_EQ(row[4], xxh128(bytes));
    }

    // Every number of the report, by the path --limits names it with.
    const Json report = Json::parse(reported.out);
    for (const char* path : {"noise.median", "mean", "frames", "response.netd.median"}) {
      SCOPED_TRACE(path);
      std::optional<double> value;
      const Result<> read = db1->run("SELECT value FROM figures WHERE run = ? AND path = ?",
                                     std::vector<history::Value>{*id, std::string(path)},
                                     [&](const history::Row& row) { value = row.real(0); });
      ASSERT_TRUE(read) << read.error();
      ASSERT_TRUE(value);
      const std::optional<double> expected = figureAt(report, path);
      ASSERT_TRUE(expected);
      // Stored as the double it is, not as text of some digits.
      EXPECT_EQ(*value, *expected);
    }
    // A figure this input has none of (a null in the report) is no row.
    EXPECT_EQ(
        one(*db1, "SELECT count(*) FROM figures WHERE run = ? AND path = 'correctability'", *id),
        "0");
  }
}

// Serials and station names as users type them, hostile ones included: each
// reaches the database as a bound value and comes back as it was given.
TEST(ThermalFrameLog, SerialsAndStationsAreStoredVerbatim) {
  const fs::path work = logWorkspace("log-verbatim");
  const std::string names[] = {"O'Brien \"cam\" 7", "'; DROP TABLE runs; --",
                               "Kamera-\xce\xa9-\xe6\xb8\xa9\xe5\xba\xa6", std::string(128, 'x'),
                               "a\\b%_*?"};
  for (const std::string& db : databases(work)) {
    for (const std::string& name : names) {
      SCOPED_TRACE(db + " " + name);
      const std::string station = "st " + name.substr(0, 125);
      const ToolRun run =
          thermalFrame(work, {"temp.bin", "--log", db, "--camera", name, "--station", station});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::optional<long long> id = loggedRun(run.err);
      ASSERT_TRUE(id) << run.err;
      const auto db1 = reader(db);
      ASSERT_TRUE(db1);
      const auto got = rows(*db1, "SELECT camera, station FROM runs WHERE id = ?", 2, {*id});
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0][0], name);
      EXPECT_EQ(got[0][1], station);
    }
  }
}

// What is refused before any work: the database can't be logged in, or a
// serial is no serial. One line, status 2, no output written, the database
// as it was, byte for byte.
TEST(ThermalFrameLog, RefusedBeforeAnyWork) {
  const fs::path work = logWorkspace("log-refused");
  std::ofstream(work / "text.db", std::ios::binary) << "not a database\n";
  // A database of another program, and one of a newer schema than ours.
  const auto made = [&](const std::string& name, const std::vector<std::string>& sql) {
    const auto where = history::parseLocation((work / name).string());
    auto db = history::openDatabase(*where);
    ASSERT_TRUE(db) << db.error();
    for (const std::string& statement : sql) {
      const Result<> ran = (*db)->run(statement);
      ASSERT_TRUE(ran) << ran.error();
    }
  };
  made("other.db", {"CREATE TABLE runs(x)", "INSERT INTO runs VALUES (1)"});
  // A database of ours, then of a schema newer than this program's.
  ASSERT_EQ(thermalFrame(work, {"temp.bin", "--log", "newer.db", "--camera", "A"}).status, 0);
  made("newer.db", {"PRAGMA user_version = " + std::to_string(history::kSchemaVersion + 1)});
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;          // a part of the one line
    std::string absent = {};  // what the line must not hold
  } cases[] = {
      {"not SQLite", {"--log", "text.db", "--camera", "A"}, "text.db"},
      {"another program's", {"--log", "other.db", "--camera", "A"}, "other.db"},
      {"a newer schema", {"--log", "newer.db", "--camera", "A"}, "newer.db"},
      {"a folder that isn't there", {"--log", "none/results.db", "--camera", "A"}, "none"},
      {"a password in the URL",
       {"--log", "postgresql://station:hunter2@127.0.0.1/history", "--camera", "A"},
       "password",
       "hunter2"},
      {"no serial", {"--log", "results.db"}, "--camera"},
      {"an empty serial", {"--log", "results.db", "--camera", ""}, "--camera"},
      {"a serial over 128 bytes",
       {"--log", "results.db", "--camera", std::string(129, 'x')},
       "--camera"},
      {"a control character", {"--log", "results.db", "--camera", "SN\t1"}, "--camera"},
      {"a station's control character",
       {"--log", "results.db", "--camera", "A", "--station", "line\nbreak"},
       "--station"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<std::string> before = namesIn(work);
    std::map<std::string, std::string> bytes;
    for (const std::string& name : before) bytes[name] = readFile(work / name);
    std::vector<std::string> args = {"rec.npy", "--png", "out.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = thermalFrame(work, args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (!c.absent.empty()) {
      EXPECT_EQ(run.err.find(c.absent), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(namesIn(work), before);
    for (const std::string& name : before) EXPECT_EQ(readFile(work / name), bytes[name]) << name;
  }
}

#ifndef _WIN32
// A run whose database stops taking writes while it works (another writer
// holds it past the wait): status 2 once its outputs are staged, none of them
// saved, no run logged. The input is a FIFO, so that the lock is taken after
// the checks and before the run logs.
TEST(ThermalFrameLog, ARunThatCannotLogSavesNothing) {
  const fs::path work = logWorkspace("log-locked");
  const std::string db = (work / "results.db").string();
  ASSERT_EQ(thermalFrame(work, {"temp.bin", "--log", db, "--camera", "first"}).status, 0);
  ASSERT_EQ(mkfifo((work / "dump.fifo").c_str(), 0600), 0);
  const auto where = history::parseLocation(db);
  auto holder = history::openDatabase(*where);
  ASSERT_TRUE(holder) << holder.error();
  ToolRun run{};
  std::thread tool([&] {
    run = thermalFrame(work, {"dump.fifo", "--png", "out.png", "--log", db, "--camera", "second"});
  });
  {
    // Opening the FIFO waits for the program to open it: past its checks.
    std::ofstream fifo(work / "dump.fifo", std::ios::binary);
    ASSERT_TRUE((*holder)->begin());
    fifo << readFile(work / "temp.bin");
  }
  tool.join();
  ASSERT_TRUE((*holder)->rollback());
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(fs::exists(work / "out.png"));
  const auto db1 = reader(db);
  ASSERT_TRUE(db1);
  EXPECT_EQ(rows(*db1, "SELECT camera FROM runs ORDER BY id", 1),
            (std::vector<std::vector<std::string>>{{"first"}}));
}
#endif

}  // namespace

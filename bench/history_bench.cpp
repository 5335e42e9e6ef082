// What `thermal-frame --history` costs over a large history: makes an SQLite
// file of RUNS runs of CAMERAS cameras (each with FIGURES figures and a
// report of about 2 KB, as a logged run holds) unless DB exists, then reads
// it back as --history does, step by step, several times, and prints each
// step's median.
//
//   history_bench DB [RUNS [CAMERAS [FIGURES]]]   (default 100000 2000 40)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame/history_outputs.h"
#include "frame/history_report.h"
#include "history/history.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds on the steady clock since `start`, as a double so that fractions of a millisecond
// are kept in the medians.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Run `i`'s time: five minutes after run i - 1, from the start of 2026.
std::string timeOf(long long i) {
  // Month lengths of a year without 29 February; the default 100000 runs take 500,000 minutes,
  // which ends on day 347, inside the year.
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Example: i = 300 gives 1500 minutes, day 1 and 60 minutes left, printed as
  // 2026-01-02T01:00:00.000Z.
  long long minutes = i * 5;
  long long day = minutes / (24 * 60);
  minutes %= 24 * 60;
  int month = 0;
  while (month < 11 && day >= kDays[month]) day -= kDays[month++];
  char text[96];
  std::snprintf(text, sizeof text, "2026-%02d-%02lldT%02lld:%02lld:00.000Z", month + 1, day + 1,
                minutes / 60, minutes % 60);
  return text;
}

// A run as thermal-frame logs one: the sign-off figures first, then others
// up to `figures`; FAIL where its noise is above 2.
history::RunRecord runOf(long long i, int cameras, int figures, std::mt19937& random) {
  std::uniform_real_distribution<double> spread(0.5, 1.5);
  history::RunRecord run;
  char camera[32];
  // Runs take the cameras in turn, run i going to camera i % cameras: with 2000 cameras, run 2001
  // is CAM-00001.
  std::snprintf(camera, sizeof camera, "CAM-%05lld", i % cameras);
  run.time = timeOf(i);
  run.camera = camera;
  run.station = "bench-" + std::to_string(i % 4);
  run.version = "1.1.0";
  run.command = R"(["thermal-frame","cold.npy","--hot","hot.npy","--targets","20:40",)"
                R"("--limits","limits.json","--log","history.db","--camera",")" +
                run.camera + "\"]";
  run.limits = R"({"noise.median": {"max": 2}})";
  // About 2000 spaces inside a JSON object, so each stored report is as large as a logged run's.
  run.report = "{\"file\":\"cold.npy\"," + std::string(2000, ' ') + "}";
  // Scaled by 1.4, these values lie between 0.7 and 2.1.
  for (const std::string_view path : thermal_frame::kSignOffFigures) {
    run.figures.emplace_back(std::string(path), 1.4 * spread(random));
  }
  // Counts on from the figures already there, so when the sign-off figures are at least `figures`
  // in number, no others are added.
  for (int k = static_cast<int>(run.figures.size()); k < figures; ++k) {
    run.figures.emplace_back("figure.number_" + std::to_string(k), spread(random));
  }
  // The first figure is above 2 only when its draw from `spread` is above 2 / 1.4, about 1.43, so
  // roughly 7% of runs come out FAIL.
  const bool fail = run.figures[0].second > 2;
  run.verdict = fail ? "FAIL" : "PASS";
  if (fail) run.failed = {"noise.median"};
  run.inputs = {{"input", "cold.npy", 1000000, 100, std::string(32, 'a')},
                {"hot", "hot.npy", 1000000, 100, std::string(32, 'b')}};
  return run;
}

// Runs 1 to runs - 1 in one transaction, straight into the schema's tables
// (docs/history-schema.md): logRun takes a transaction a run.
bool fill(history::Database& db, long long runs, int cameras, int figures) {
  // A fixed seed, so the same arguments always make the same figures; run 0, made in `make`, draws
  // from its own generator seeded 1.
  std::mt19937 random(7);
  // All the runs go into one transaction, committed once at the end instead of once per run.
  if (!db.begin()) return false;
  for (long long i = 1; i < runs; ++i) {
    const history::RunRecord run = runOf(i, cameras, figures, random);
    // In the same order as the columns of the insert below; only the first failed name is stored,
    // and an empty text when none failed.
    const history::Value params[] = {run.time,
                                     run.camera,
                                     run.station,
                                     run.version,
                                     run.command,
                                     *run.verdict,
                                     run.failed.empty() ? "" : run.failed[0],
                                     *run.limits,
                                     run.report};
    long long id = 0;
    // `returning id` hands the new run's id to the callback, and the input and figure rows below
    // use it as their run.
    if (!db.run("insert into runs (time, camera, station, version, command, verdict, failed,"
                " limits, report) values (?, ?, ?, ?, ?, ?, ?, ?, ?) returning id",
                params, [&](const history::Row& row) { id = row.integer(0); })) {
      return false;
    }
    for (const auto& input : run.inputs) {
      const history::Value row[] = {id,          input.role,   input.name,
                                    input.bytes, input.frames, input.hash};
      if (!db.run("insert into inputs (run, role, name, bytes, frames, hash)"
                  " values (?, ?, ?, ?, ?, ?)",
                  row)) {
        return false;
      }
    }
    for (const auto& [path, value] : run.figures) {
      const history::Value row[] = {id, path, value};
      if (!db.run("insert into figures (run, path, value) values (?, ?, ?)", row)) return false;
    }
  }
  return static_cast<bool>(db.commit());
}

int make(const std::string& path, long long runs, int cameras, int figures) {
  // The time printed includes making the schema and the first run.
  const auto start = Clock::now();
  const Result<history::Location> where = history::parseLocation(path);
  // The comma prints the message first, then yields the exit status 1.
  if (!where) return std::fprintf(stderr, "%s\n", where.error().c_str()), 1;
  auto db = history::openForLogging(*where);
  if (!db) return std::fprintf(stderr, "%s\n", db.error().c_str()), 1;
  std::mt19937 random(1);
  // The first run through logRun, which makes the schema.
  if (auto id = history::logRun(**db, runOf(0, cameras, figures, random)); !id) {
    return std::fprintf(stderr, "%s\n", id.error().c_str()), 1;
  }
  // Run 0 is already logged, so `fill` starts at run 1.
  if (!fill(**db, runs, cameras, figures)) return std::fprintf(stderr, "fill failed\n"), 1;
  // Read after the commit, in millions of bytes.
  std::printf("made     %s: %lld runs of %d cameras, %d figures each, in %.1f s, %.0f MB\n",
              path.c_str(), runs, cameras, figures, msSince(start) / 1000,
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
  return 0;
}

// Takes a copy, so sorting leaves the caller's order alone; needs at least one value, and with
// kRounds of 5 it is the third smallest.
double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: history_bench DB [RUNS [CAMERAS [FIGURES]]]\n");
    return 2;
  }
  const std::string path = argv[1];
  // std::atoll and std::atoi read text that is not a number as 0.
  const long long runs = argc > 2 ? std::atoll(argv[2]) : 100000;
  const int cameras = argc > 3 ? std::atoi(argv[3]) : 2000;
  const int figures = argc > 4 ? std::atoi(argv[4]) : 40;
  // An existing file is read as it is; RUNS, CAMERAS and FIGURES then matter only for making one.
  if (!std::filesystem::exists(path)) {
    if (const int status = make(path, runs, cameras, figures)) return status;
  }
  constexpr int kRounds = 5;
  std::vector<double> opening, readingRuns, readingFigures, reporting, total, processor;
  std::size_t printed = 0, runsRead = 0, valuesRead = 0;
  // Every round opens the database afresh, so opening is timed in each round and not only the
  // first.
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    // Processor time of the whole round, printed beside the wall-clock total.
    const std::clock_t used = std::clock();
    auto step = Clock::now();
    const auto where = history::parseLocation(path);
    auto db = history::openForReading(*where);
    if (!db) return std::fprintf(stderr, "%s\n", db.error().c_str()), 1;
    opening.push_back(msSince(step));
    step = Clock::now();
    // A filter with nothing set, so every run is read.
    const history::RunFilter filter;
    auto read = history::readRuns(**db, filter);
    if (!read) return std::fprintf(stderr, "%s\n", read.error().c_str()), 1;
    readingRuns.push_back(msSince(step));
    step = Clock::now();
    std::vector<std::string> paths = thermal_frame::reportedFigures(std::nullopt);
    auto values = history::readFigures(**db, filter, paths);
    if (!values) return std::fprintf(stderr, "%s\n", values.error().c_str()), 1;
    readingFigures.push_back(msSince(step));
    step = Clock::now();
    // Counted now, because the runs and values are moved into the report on the next line.
    runsRead = read->size();
    valuesRead = values->size();
    const thermal_frame::HistoryReport report = thermal_frame::historyReport(
        where->shown, std::move(paths), std::nullopt, std::move(*read), std::move(*values));
    // Only the length of the text is kept; the text is made to time the report's rendering.
    printed = thermal_frame::historyText(report).size();
    reporting.push_back(msSince(step));
    total.push_back(msSince(start));
    // Clock ticks turned into milliseconds through CLOCKS_PER_SEC.
    processor.push_back(1000.0 * static_cast<double>(std::clock() - used) / CLOCKS_PER_SEC);
  }
  std::printf("read     %zu runs, %zu figures' values; the text report %zu bytes\n", runsRead,
              valuesRead, printed);
  std::printf(
      "median of %d: open %.1f ms, readRuns %.1f ms, readFigures %.1f ms, report %.1f ms,"
      " in all %.1f ms (processor time %.1f ms)\n",
      kRounds, medianOf(opening), medianOf(readingRuns), medianOf(readingFigures),
      medianOf(reporting), medianOf(total), medianOf(processor));
  return 0;
}

/*
 * Turns a finished run into a row of the station's history. reportFigures walks the report's JSON
 * into dotted paths with their numbers, and utcNow gives the time stamp. RunLog::open must come
 * first: it parses the location, opens the database and settles the station before any analysis.
 * The RunLog it gives keeps the database with the camera, station, command line and limits text.
 * log then builds one record from an Analysis, the JSON report and an optional verdict, and gives
 * an id that forget and loggedLine take.
 */
#include "frame/log_run.h"

#include <chrono>
#include <cstdio>

#include "history/history.h"
#include "history/location.h"
#include "platform/system.h"

namespace thermal_frame {

namespace {

// Descends only into objects. Arrays, strings, booleans and nulls are passed over, so a number
// inside an array gets no path. For example, {"noise":{"median":1.5},"frames":[1,2]} adds only
// ("noise.median", 1.5).
void addFigures(const Json& at, const std::string& prefix,
                std::vector<std::pair<std::string, double>>& figures) {
  for (const auto& [key, value] : at.items()) {
    // At the top the prefix is empty, so a path never starts with a dot.
    const std::string path = prefix.empty() ? key : prefix + "." + key;
    if (value.is_object()) {
      addFigures(value, path, figures);
    } else if (value.is_number()) {
      figures.emplace_back(path, value.get<double>());
    }
  }
}

}  // namespace

std::vector<std::pair<std::string, double>> reportFigures(const Json& report) {
  std::vector<std::pair<std::string, double>> figures;
  // A report that is not an object yields no figures at all.
  if (report.is_object()) addFigures(report, "", figures);
  return figures;
}

std::string utcNow() {
  using namespace std::chrono;
  // Cast to milliseconds so that subseconds() below counts whole milliseconds, which the %03d
  // prints.
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  // floor<days> gives midnight UTC of today, so now - day is the time since midnight that hh_mm_ss
  // splits up. At 09:30:00.125 that is 34200125 ms, which becomes 09, 30, 00 and 125.
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  // The text is 24 characters and a NUL for any four-digit year, well within 32.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

Result<RunLog> RunLog::open(const Options& o, std::vector<std::string> arguments,
                            std::optional<std::string> limits) {
  const Result<history::Location> where = history::parseLocation(o.log);
  if (!where) return Error{"--log: " + where.error()};
  Result<std::unique_ptr<history::Database>> db = history::openForLogging(*where);
  if (!db) return Error{db.error()};
  // Without --station the host's name is used. An empty result is refused because every stored run
  // needs a station.
  std::string station = o.station ? *o.station : hostName();
  if (station.empty()) return Error{"the host name is unknown; give --station NAME"};
  // The arguments are kept as the text of a JSON array, so an argument holding spaces stays one
  // element.
  return RunLog(std::move(*db), o.camera, std::move(station), Json(arguments).dump(),
                std::move(limits));
}

RunLog::RunLog(std::unique_ptr<history::Database> db, std::string camera, std::string station,
               std::string command, std::optional<std::string> limits)
    : db_(std::move(db)),
      camera_(std::move(camera)),
      station_(std::move(station)),
      command_(std::move(command)),
      limits_(std::move(limits)) {}

Result<long long> RunLog::log(const Analysis& a, const Json& report,
                              const std::optional<Verdict>& verdict) {
  // The time is taken when log is called, after the analysis and outputs, not when the database
  // was opened.
  history::RunRecord run{.time = utcNow(),
                         .camera = camera_,
                         .station = station_,
                         .version = THERMAL_VERSION,
                         .command = command_,
                         .verdict = std::nullopt,
                         .failed = {},
                         .limits = limits_,
                         .report = jsonText(report),
                         .inputs = a.inputs,
                         .figures = reportFigures(report)};
  if (verdict) {
    // Only a run with limits gets "PASS" or "FAIL" and the list of failed figure paths. Otherwise
    // verdict stays empty and failed stays empty.
    run.verdict = verdict->pass() ? "PASS" : "FAIL";
    for (const Failure& failure : verdict->failed) run.failed.push_back(failure.limit.figure);
  }
  // The report's text ends in a newline for standard output; the row holds
  // the object alone.
  if (!run.report.empty() && run.report.back() == '\n') run.report.pop_back();
  // One call stores the whole record and gives the new run's id, which forget and loggedLine take
  // later.
  return history::logRun(*db_, run);
}

// The id must be one log() returned on this database.
Result<> RunLog::forget(long long id) {
  return history::forgetRun(*db_, id);
}

std::string RunLog::loggedLine(long long id) const {
  return "logged   run " + std::to_string(id) + " in " + db_->shown();
}

}  // namespace thermal_frame

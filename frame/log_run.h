// A run kept in the station's history (--log): the database checked before
// any work, and the run stored once its outputs are staged.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "frame/analysis/verdict.h"
#include "frame/input.h"
#include "frame/options.h"
#include "frame/render/json_report.h"
#include "history/database.h"

namespace thermal_frame {

// Each number of a JSON report by the dotted path --limits names it with:
// the numbers reached through objects alone, in the report's order.
std::vector<std::pair<std::string, double>> reportFigures(const Json& report);

// The time now in UTC, ISO 8601 to the millisecond: 2026-12-14T09:30:00.125Z.
std::string utcNow();

// The database of --log, opened and checked before any work, and what is
// known of the run before its analysis.
class RunLog {
 public:
  // Opens `options.log`: reachable, writable, ours. `arguments` are the
  // command line after the program's name; `limits` the limits file's text.
  static Result<RunLog> open(const Options& options, std::vector<std::string> arguments,
                             std::optional<std::string> limits);

  // Stores the run, in one transaction: its report (the --json one, verdict
  // included), the files it read and its figures. Gives the run's id.
  Result<long long> log(const Analysis& analysis, const Json& report,
                        const std::optional<Verdict>& verdict);
  // Takes back a run log() stored, for outputs that could not take their
  // names after all.
  Result<> forget(long long id);
  // "logged   run 17 in results.db".
  std::string loggedLine(long long id) const;

 private:
  RunLog(std::unique_ptr<history::Database> db, std::string camera, std::string station,
         std::string command, std::optional<std::string> limits);

  std::unique_ptr<history::Database> db_;
  std::string camera_, station_, command_;
  std::optional<std::string> limits_;
};

}  // namespace thermal_frame

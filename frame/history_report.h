// What --history makes of the runs it reads: each camera's last run, and the
// figures over the cameras' last runs, judged again when limits are given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/analysis/verdict.h"
#include "history/records.h"

namespace thermal_frame {

// The figures a camera is signed off by, reported when no limits file names
// others: their paths in the --json report.
inline constexpr std::string_view kSignOffFigures[] = {
    "noise.median",          "response.netd.median", "response.responsivity.median",
    "response.prnu_percent", "suspect_pixels.count", "uniformity.total",
};

// A camera's runs: how many, the last one (by time, then id), its figures
// and, with limits, its verdict against them.
struct CameraRuns {
  std::string camera;
  long long runs = 0;
  std::size_t last = 0;                        // in HistoryReport::runs
  std::vector<std::optional<double>> figures;  // the last run's, by HistoryReport::figures
  std::optional<Verdict> rejudged;
};

// A figure over the cameras' last runs that hold it: how many, its median,
// its 5th and 95th percentiles (stats/ quantileOfSorted), its extremes and
// the cameras that hold them (the first by name on a tie), and how many
// failed it: judged again with limits, else as logged.
struct FigureSpread {
  std::string path;
  long long cameras = 0;
  double median = 0, p5 = 0, p95 = 0, min = 0, max = 0;
  std::string minCamera, maxCamera;
  long long failed = 0;
};

// Every camera's last run judged again by limits.
struct Rejudged {
  long long cameras = 0, pass = 0, fail = 0;
  std::vector<std::pair<std::string, long long>> byFigure;  // the failures, in the limits' order
};

struct HistoryReport {
  std::string database;              // as messages show it
  history::RunFilter filter;         // which runs were read
  std::vector<std::string> figures;  // the paths reported: the limits', or the sign-off ones
  std::optional<std::vector<Limit>> limits;
  std::vector<history::RunRow> runs;         // every run picked, by time then id
  std::vector<history::FigureValue> values;  // their figures, `path` indexing `figures`
  std::vector<CameraRuns> cameras;           // by serial
  std::vector<FigureSpread> spreads;         // by `figures`
  std::optional<Rejudged> rejudged;          // with limits
};

// The figures --history reads: the limits', or the sign-off figures.
std::vector<std::string> reportedFigures(const std::optional<std::vector<Limit>>& limits);

// The report over `runs` (by time, then id) and their `values` of `figures`.
HistoryReport historyReport(std::string database, std::vector<std::string> figures,
                            std::optional<std::vector<Limit>> limits,
                            std::vector<history::RunRow> runs,
                            std::vector<history::FigureValue> values);

}  // namespace thermal_frame

/*
 * Builds a HistoryReport from runs already read and their figure values. historyReport groups the
 * runs by camera, fills in each camera's last-run figures and, with limits, judges every camera
 * again. It then works out each figure's spread over the cameras. The order matters: figures must
 * be filled before judging and spreads, and spreadOf with limits reads c.rejudged, which is set
 * only when limits are given. The runs must come by time, then id, because a camera's last run is
 * simply its last position.
 */
#include "frame/history_report.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "stats/figures.h"

namespace thermal_frame {

namespace {

// The percentiles a figure's spread over the cameras gives.
constexpr double kLowFraction = 0.05, kHighFraction = 0.95;

// Each camera's count of runs and its last, by serial.
std::vector<CameraRuns> camerasOf(const std::vector<history::RunRow>& runs,
                                  std::size_t figureCount) {
  // A std::map keyed by serial, so the cameras come out sorted by serial.
  std::map<std::string, CameraRuns> byCamera;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    CameraRuns& c = byCamera[runs[i].camera];
    // Each later run of the same camera overwrites `last`, so it ends at that camera's highest
    // index.
    c.runs += 1;
    c.last = i;  // the runs come by time, then id
  }
  std::vector<CameraRuns> cameras;
  cameras.reserve(byCamera.size());
  for (auto& [camera, c] : byCamera) {
    c.camera = camera;
    // One slot per reported figure, empty until fillLastFigures finds a value.
    c.figures.assign(figureCount, std::nullopt);
    cameras.push_back(std::move(c));
  }
  return cameras;
}

// Each camera's last run's figures, from the values of every run.
void fillLastFigures(std::vector<CameraRuns>& cameras, const std::vector<history::RunRow>& runs,
                     const std::vector<history::FigureValue>& values) {
  std::unordered_map<long long, std::size_t> cameraOfLastRun;
  cameraOfLastRun.reserve(cameras.size());
  // Only the last runs' ids are mapped, so values of earlier runs are skipped.
  for (std::size_t c = 0; c < cameras.size(); ++c) cameraOfLastRun[runs[cameras[c].last].id] = c;
  for (const history::FigureValue& v : values) {
    const auto found = cameraOfLastRun.find(v.run);
    if (found == cameraOfLastRun.end()) continue;
    std::vector<std::optional<double>>& figures = cameras[found->second].figures;
    // A path past the figures is ignored; if a run holds two values for one path, the later one
    // wins.
    if (v.path < figures.size()) figures[v.path] = v.value;
  }
}

FigureSpread spreadOf(const std::string& path, std::size_t index,
                      const std::vector<CameraRuns>& cameras,
                      const std::vector<history::RunRow>& runs, bool rejudged) {
  FigureSpread spread;
  spread.path = path;
  std::vector<double> values;
  const CameraRuns* least = nullptr;
  const CameraRuns* greatest = nullptr;
  for (const CameraRuns& c : cameras) {
    // Counts a camera as failing this figure whether or not it holds a value: with limits, by a
    // rejudged failure naming the path, else by the path in the last run's logged failures.
    const bool failed = rejudged
                            ? std::any_of(c.rejudged->failed.begin(), c.rejudged->failed.end(),
                                          [&](const Failure& f) { return f.limit.figure == path; })
                            : std::find(runs[c.last].failed.begin(), runs[c.last].failed.end(),
                                        path) != runs[c.last].failed.end();
    spread.failed += failed ? 1 : 0;
    const std::optional<double>& value = c.figures[index];
    // Missing and NaN values are left out of the count, the extremes and the percentiles.
    if (!value || std::isnan(*value)) continue;
    values.push_back(*value);
    // The cameras come by serial: the first holds a tie.
    if (least == nullptr || *value < *least->figures[index]) least = &c;
    if (greatest == nullptr || *value > *greatest->figures[index]) greatest = &c;
  }
  spread.cameras = static_cast<long long>(values.size());
  // No value: the spread keeps its zero numbers and empty camera names, which the outputs show as
  // dashes or null.
  if (values.empty()) return spread;
  // The median is taken before the sort; the percentiles need the sorted values.
  spread.median = median(values);
  std::sort(values.begin(), values.end());
  spread.p5 = quantileOfSorted(values, kLowFraction);
  spread.p95 = quantileOfSorted(values, kHighFraction);
  spread.min = values.front();
  spread.max = values.back();
  spread.minCamera = least->camera;
  spread.maxCamera = greatest->camera;
  return spread;
}

}  // namespace

// Keeps the limits' order and any repeated figure names.
std::vector<std::string> reportedFigures(const std::optional<std::vector<Limit>>& limits) {
  std::vector<std::string> figures;
  if (limits) {
    for (const Limit& limit : *limits) figures.push_back(limit.figure);
  } else {
    for (const std::string_view figure : kSignOffFigures) figures.emplace_back(figure);
  }
  return figures;
}

HistoryReport historyReport(std::string database, std::vector<std::string> figures,
                            std::optional<std::vector<Limit>> limits,
                            std::vector<history::RunRow> runs,
                            std::vector<history::FigureValue> values) {
  HistoryReport r;
  r.database = std::move(database);
  r.figures = std::move(figures);
  r.limits = std::move(limits);
  r.runs = std::move(runs);
  r.values = std::move(values);
  r.cameras = camerasOf(r.runs, r.figures.size());
  fillLastFigures(r.cameras, r.runs, r.values);
  if (r.limits) {
    // The limits name the figures read, in their order.
    Rejudged rejudged;
    rejudged.cameras = static_cast<long long>(r.cameras.size());
    // Failure counts indexed by each limit's position.
    std::vector<long long> byFigure(r.limits->size(), 0);
    for (CameraRuns& c : r.cameras) {
      c.rejudged = verdictOf(*r.limits, c.figures);
      (c.rejudged->pass() ? rejudged.pass : rejudged.fail) += 1;
      for (const Failure& f : c.rejudged->failed) {
        for (std::size_t i = 0; i < r.limits->size(); ++i) {
          // A failure is counted under every limit with the same figure name, so repeated names
          // each get a count.
          if ((*r.limits)[i].figure == f.limit.figure) byFigure[i] += 1;
        }
      }
    }
    for (std::size_t i = 0; i < r.limits->size(); ++i) {
      // Only figures that failed at least once are listed, in the limits' order.
      if (byFigure[i] > 0) rejudged.byFigure.emplace_back((*r.limits)[i].figure, byFigure[i]);
    }
    r.rejudged = std::move(rejudged);
  }
  for (std::size_t i = 0; i < r.figures.size(); ++i) {
    // Spreads follow the order of `figures`, judged again only when limits exist.
    r.spreads.push_back(spreadOf(r.figures[i], i, r.cameras, r.runs, r.limits.has_value()));
  }
  return r;
}

}  // namespace thermal_frame

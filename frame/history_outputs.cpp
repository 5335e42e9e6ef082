/*
 * Turns a HistoryReport into what --history writes: a plain text report, a JSON object, a
 * comma-separated table of each camera's last-run figures, and the data behind the history page.
 * reportHistory runs the whole pass. It parses the location, reads any limits, checks the outputs
 * and opens the database, then reads the runs the options pick. When no run matches it prints one
 * line. Otherwise it reads the figure values, builds the report, stages the table and page in
 * Outputs, prints the text or JSON report and commits. The text helpers share kLabelWidth so every
 * label's value starts in the same column.
 */
#include "frame/history_outputs.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "cli/output.h"
#include "cli/text.h"
#include "formats/file_kind.h"
#include "frame/limits.h"
#include "frame/render/text_report.h"
#include "frame/staged_outputs.h"
#include "history/history.h"
#include "history/location.h"
#include "page/history_page.h"

namespace thermal_frame {

namespace {

// Where the text report's values start, as in a FILE's report.
constexpr std::size_t kLabelWidth = 9;

std::string label(const std::string& name) {
  // Pads the name to kLabelWidth, but the min keeps at least one space after it: "camera" (6) gets
  // 3 spaces, "history" (7) gets 2, and a 12-character name still gets 1.
  return name + std::string(kLabelWidth - std::min(kLabelWidth - 1, name.size()), ' ');
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  // Never cuts text: text wider than `width` comes back unchanged, with no padding.
  const std::string room(width > text.size() ? width - text.size() : 0, ' ');
  return right ? room + text : text + room;
}

std::string counted(long long n, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so 0 reads "0 runs".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "PASS", "FAIL noise.median suspect_pixels.count", or "no verdict" for a
// run logged without limits.
std::string verdictOf(const history::RunRow& run) {
  // A run without a verdict has no failed figures printed, even if some are stored.
  if (!run.verdict) return "no verdict";
  std::string text = printable(*run.verdict);
  for (const std::string& figure : run.failed) text += " " + printable(figure);
  return text;
}

// Columns of text, the first to the left and the others to the right, two
// spaces apart.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    // Widths grow to the longest row, so rows may differ in length; a short row just ends early.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line = "  ";
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Example: widths {6, 3} and row {"figure", "1"} give "  figure    1", with the first column
      // padded right and the number padded left.
      line += (i > 0 ? "  " : "") + padded(row[i], widths[i], i > 0);
    }
    text += line + "\n";
  }
  return text;
}

std::string cameraLines(const HistoryReport& r) {
  // The widest printable serial sets the column, so each camera's run count lines up.
  std::size_t width = 0;
  for (const CameraRuns& c : r.cameras) width = std::max(width, printable(c.camera).size());
  std::string text;
  for (const CameraRuns& c : r.cameras) {
    // c.last is an index into r.runs, set by camerasOf to that camera's last row.
    const history::RunRow& last = r.runs[c.last];
    text += label("camera") + padded(printable(c.camera), width, false) + "  " +
            counted(c.runs, "run", "runs") + "; last: run " + std::to_string(last.id) + ", " +
            last.time + ", station " + printable(last.station) + ", " + verdictOf(last) + "\n";
  }
  return text;
}

std::string spreadLines(const HistoryReport& r) {
  std::vector<std::vector<std::string>> rows = {
      {"figure", "cameras", "median", "p5", "p95", "min", "max", "failed"}};
  for (const FigureSpread& s : r.spreads) {
    std::vector<std::string> row = {s.path, std::to_string(s.cameras)};
    // No camera's last run held a usable value: five dashes stand for median, p5, p95, min and
    // max, which keeps the row eight columns wide like the header.
    if (s.cameras == 0) {
      row.insert(row.end(), 5, "-");
    } else {
      // The min and max cells name the camera that holds each extreme, after a space.
      row.insert(row.end(), {number(s.median), number(s.p5), number(s.p95),
                             number(s.min) + " " + printable(s.minCamera),
                             number(s.max) + " " + printable(s.maxCamera)});
    }
    row.push_back(std::to_string(s.failed));
    rows.push_back(std::move(row));
  }
  // The "failed" column counts rejudged failures when limits are given, else the failures logged
  // with each last run.
  const std::string how = r.limits ? "against the limits" : "as logged";
  return label("figures") + "over each camera's last run; failed " + how + "\n" + table(rows);
}

std::string rejudgedLines(const HistoryReport& r) {
  // Called only when r.rejudged is set, as historyText checks, so the dereference needs no test
  // here.
  const Rejudged& j = *r.rejudged;
  std::string text = label("limits") + counted(j.cameras, "camera", "cameras") + ": " +
                     std::to_string(j.pass) + " would pass, " + std::to_string(j.fail) +
                     " would fail";
  // byFigure holds only figures that failed at least once, giving lines such as "limits   3
  // cameras: 2 would pass, 1 would fail (noise.median 1)".
  if (!j.byFigure.empty()) {
    text += " (";
    for (std::size_t i = 0; i < j.byFigure.size(); ++i) {
      text +=
          (i > 0 ? ", " : "") + j.byFigure[i].first + " " + std::to_string(j.byFigure[i].second);
    }
    text += ")";
  }
  text += "\n";
  for (const CameraRuns& c : r.cameras) {
    // Every camera has c.rejudged when limits are given; passing cameras are skipped, so the
    // indented lines list only failing ones.
    if (c.rejudged->pass()) continue;
    text += std::string(kLabelWidth, ' ') + printable(c.camera) + " run " +
            std::to_string(r.runs[c.last].id) + ": ";
    for (std::size_t i = 0; i < c.rejudged->failed.size(); ++i) {
      text += (i > 0 ? "; " : "") + failureText(c.rejudged->failed[i]);
    }
    text += "\n";
  }
  return text;
}

Json optionalText(const std::optional<std::string>& text) {
  // An absent value becomes JSON null rather than dropping the key, so every object keeps the same
  // keys.
  return text ? Json(*text) : Json(nullptr);
}

Json runJson(const history::RunRow& run) {
  return {{"id", run.id},
          {"time", run.time},
          {"station", run.station},
          {"verdict", optionalText(run.verdict)},
          // The failed figures only where the run was judged.
          {"failed", run.verdict ? Json(run.failed) : Json(nullptr)}};
}

Json spreadJson(const FigureSpread& s) {
  // With no camera holding the figure, each number and camera becomes null instead of the zeros
  // and empty names left in the FigureSpread.
  const bool any = s.cameras > 0;
  const auto or_null = [any](double v) { return any ? jsonNumber(v) : Json(nullptr); };
  return {{"cameras", s.cameras},
          {"median", or_null(s.median)},
          {"p5", or_null(s.p5)},
          {"p95", or_null(s.p95)},
          {"min", or_null(s.min)},
          {"max", or_null(s.max)},
          {"min_camera", any ? Json(s.minCamera) : Json(nullptr)},
          {"max_camera", any ? Json(s.maxCamera) : Json(nullptr)},
          {"failed", s.failed}};
}

Json rejudgedJson(const HistoryReport& r) {
  // Without limits the "rejudged" key is null.
  if (!r.rejudged) return nullptr;
  Json byFigure = Json::object();
  for (const auto& [figure, n] : r.rejudged->byFigure) byFigure[figure] = n;
  Json failing = Json::array();
  for (const CameraRuns& c : r.cameras) {
    if (c.rejudged->pass()) continue;
    Json failed = Json::array();
    // The JSON lists only the failed figures' names, while the text report describes each failure
    // through failureText.
    for (const Failure& f : c.rejudged->failed) failed.push_back(f.limit.figure);
    failing.push_back({{"camera", c.camera}, {"run", r.runs[c.last].id}, {"failed", failed}});
  }
  return {{"cameras", r.rejudged->cameras},
          {"pass", r.rejudged->pass},
          {"fail", r.rejudged->fail},
          {"by_figure", byFigure},
          {"failing", failing}};
}

// A field of the table, quoted when it holds a comma, a quote or a line end.
std::string field(const std::string& text) {
  // Text free of commas, quotes and line ends goes out as is; otherwise it is wrapped in quotes
  // with each quote doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// A line for a history without a run the options pick: "no run in
// results.db matches --camera C1 --since 2026-12-14T00:00:00.000Z".
std::string noRunLine(const Options& o, const std::string& database) {
  std::string picked;
  const auto add = [&](const char* option, const std::optional<std::string>& value) {
    // Only the options given are named, each value passed through printable.
    if (value) picked += " " + std::string(option) + " " + printable(*value);
  };
  // An empty --camera counts as not given, as it does in reportHistory's filter.
  add("--camera", o.camera.empty() ? std::nullopt : std::optional(o.camera));
  add("--station", o.station);
  add("--since", o.since);
  add("--until", o.until);
  // With no option given, the database itself holds no run.
  if (picked.empty()) return printable(database) + " holds no run\n";
  return "no run in " + printable(database) + " matches" + picked + "\n";
}

}  // namespace

std::string historyText(const HistoryReport& r) {
  // The header counts the cameras and runs picked, not those in the whole database.
  std::string text = label("history") + printable(r.database) + ": " +
                     counted(static_cast<long long>(r.cameras.size()), "camera", "cameras") + ", " +
                     counted(static_cast<long long>(r.runs.size()), "run", "runs") + "\n";
  text += cameraLines(r);
  text += spreadLines(r);
  // The limits section appears only when limits were given.
  if (r.rejudged) text += rejudgedLines(r);
  return text;
}

Json historyJson(const HistoryReport& r) {
  Json cameras = Json::array();
  for (const CameraRuns& c : r.cameras) {
    cameras.push_back({{"camera", c.camera}, {"runs", c.runs}, {"last", runJson(r.runs[c.last])}});
  }
  Json figures = Json::object();
  for (const FigureSpread& s : r.spreads) figures[s.path] = spreadJson(s);
  const history::RunFilter& f = r.filter;
  // The filter comes from the report, and each of its parts is null when that option was not
  // given.
  const Json filter = {{"camera", optionalText(f.camera)},
                       {"station", optionalText(f.station)},
                       {"since", optionalText(f.since)},
                       {"until", optionalText(f.until)}};
  return {{"database", r.database},
          {"filter", filter},
          {"cameras", cameras},
          {"figures", figures},
          {"rejudged", rejudgedJson(r)}};
}

std::string historyTable(const HistoryReport& r) {
  std::string text(kHistoryTableHeader);
  for (const CameraRuns& c : r.cameras) {
    const history::RunRow& last = r.runs[c.last];
    // The shared start of every row for this camera; a missing verdict is written as an empty
    // field.
    const std::string start = field(c.camera) + "," + std::to_string(last.id) + "," +
                              field(last.time) + "," + field(last.station) + "," +
                              field(last.verdict.value_or("")) + ",";
    for (std::size_t i = 0; i < r.figures.size(); ++i) {
      // A figure the last run didn't hold gets no row, so a camera may have fewer rows than
      // figures, or none.
      if (!c.figures[i]) continue;
      text += start + field(r.figures[i]) + "," + number(*c.figures[i]) + "\n";
    }
  }
  return text;
}

Json historyPageData(const HistoryReport& r) {
  Json data = historyJson(r);
  Json runs = Json::array();
  // Maps each run id to its position in r.runs, so values can be filtered and sorted by the runs'
  // order.
  std::unordered_map<long long, std::size_t> order;
  for (std::size_t i = 0; i < r.runs.size(); ++i) {
    const history::RunRow& run = r.runs[i];
    Json row = runJson(run);
    // runJson has no camera, so it is added here for the page's list of runs.
    row["camera"] = run.camera;
    runs.push_back(std::move(row));
    order[run.id] = i;
  }
  // Each figure's values in the runs' order.
  std::vector<const history::FigureValue*> values;
  values.reserve(r.values.size());
  for (const history::FigureValue& v : r.values) {
    // Values of runs not picked, or with a path past r.figures, are dropped, which keeps
    // r.figures[v->path] below in range.
    if (order.contains(v.run) && v.path < r.figures.size()) values.push_back(&v);
  }
  // stable_sort keeps the read order among values of the same run; each value then becomes a pair
  // [run id, value].
  std::stable_sort(values.begin(), values.end(),
                   [&](const auto* a, const auto* b) { return order[a->run] < order[b->run]; });
  Json byFigure = Json::object();
  // Every reported figure gets an array, empty when it has no value.
  for (const std::string& figure : r.figures) byFigure[figure] = Json::array();
  for (const history::FigureValue* v : values) {
    byFigure[r.figures[v->path]].push_back({v->run, jsonNumber(v->value)});
  }
  // "limits" stays null without a limits file, and a bound that is not set is null.
  Json limits = nullptr;
  if (r.limits) {
    limits = Json::object();
    for (const Limit& limit : *r.limits) {
      limits[limit.figure] = {{"min", limit.min ? jsonNumber(*limit.min) : Json(nullptr)},
                              {"max", limit.max ? jsonNumber(*limit.max) : Json(nullptr)}};
    }
  }
  // The page's extra keys are added to historyJson's object, so the page also carries every field
  // of the JSON report.
  data["runs"] = std::move(runs);
  data["values"] = std::move(byFigure);
  data["limits"] = std::move(limits);
  return data;
}

Result<> reportHistory(const Options& o) {
  // The location and limits are read and the outputs checked before the database is opened, so a
  // bad option stops the run before any read.
  const Result<history::Location> where = history::parseLocation(o.history);
  if (!where) return Error{where.error()};
  std::optional<std::vector<Limit>> limits;
  if (!o.limits.empty()) {
    Result<std::vector<Limit>> read = readLimits(o.limits);
    if (!read) return Error{read.error()};
    limits = std::move(*read);
  }
  if (Result<> apart = checkOutputs(o); !apart) return apart;
  Result<std::unique_ptr<history::Database>> db = history::openForReading(*where);
  if (!db) return Error{db.error()};
  history::RunFilter filter;
  // An empty --camera is left unset, so it filters nothing.
  if (!o.camera.empty()) filter.camera = o.camera;
  filter.station = o.station;
  filter.since = o.since;
  filter.until = o.until;
  Result<std::vector<history::RunRow>> runs = history::readRuns(**db, filter);
  if (!runs) return Error{runs.error()};
  // No matching run: one line on standard output and an early return, so no table or page is
  // staged or written.
  if (runs->empty()) {
    std::fputs(noRunLine(o, where->shown).c_str(), stdout);
    return standardOutputWritten();
  }
  // The figures to read are the limits' own, or the sign-off set without limits.
  std::vector<std::string> figures = reportedFigures(limits);
  Result<std::vector<history::FigureValue>> values = history::readFigures(**db, filter, figures);
  if (!values) return Error{values.error()};
  HistoryReport report = historyReport(where->shown, std::move(figures), std::move(limits),
                                       std::move(*runs), std::move(*values));
  // historyReport does not take the filter, so it is set afterwards for the JSON and page output.
  report.filter = filter;
  Outputs out;
  if (!o.csv.empty()) {
    // The table and page are only staged in Outputs; a failure to stage returns before anything is
    // printed, and nothing is written until commit.
    if (Result<> added = out.add(o.csv, historyTable(report)); !added) return added;
  }
  if (!o.html.empty()) {
    if (Result<> added = out.add(o.html, historyPage(historyPageData(report))); !added) {
      return added;
    }
  }
  // Standard output carrying the table has no room for the report.
  std::FILE* printed = o.csv == "-" ? stderr : stdout;
  // --json prints the JSON report in place of the text one.
  const std::string text = o.json ? jsonText(historyJson(report)) : historyText(report);
  std::fputs(text.c_str(), printed);
  // The staged files are written last, after the report has been printed.
  return out.commit();
}

}  // namespace thermal_frame

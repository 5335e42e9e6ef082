// What --history writes: the text or JSON report, the table of figures and
// the page, from one HistoryReport.
#pragma once

#include <string>

#include "base/result.h"
#include "frame/history_report.h"
#include "frame/options.h"
#include "frame/render/json_report.h"

namespace thermal_frame {

// Each camera's last run and its count of runs; the figures over the last
// runs; with limits, the cameras judged again and each one that fails.
std::string historyText(const HistoryReport& report);

// One object: "database", "filter" (the options that picked the runs, each
// null when not given; times as stored), "cameras", "figures" and "rejudged"
// (null without limits).
Json historyJson(const HistoryReport& report);

// A row per camera's last run and figure it holds:
// camera,run,time,station,verdict,figure,value.
std::string historyTable(const HistoryReport& report);

// What the history's page shows: historyJson's object, every run picked
// ("runs"), every value of the figures reported by run ("values") and the
// limits ("limits", null without).
Json historyPageData(const HistoryReport& report);

// --history: reads the runs the options pick from their database and writes
// the report and the outputs asked for, staged as a FILE's are. A history
// that holds no such run is said in one line, and no output written.
Result<> reportHistory(const Options& options);

}  // namespace thermal_frame

// The page of a station's history (thermal-frame --history --html): the
// cameras and their last runs in a table to sort and filter, a camera's runs
// on a click, and each figure's histogram over the cameras' last runs and its
// trend over time, with the limits drawn. Built from the same parts as the
// pages of html_page.h (their start, style sheet and script helpers), all
// inside it: it asks for nothing when it is opened.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

// The whole page, from the history's data as thermal-frame's --history
// --json gives it:
//   {"database": NAME, "filter": {"camera", "station", "since", "until"},
//    "cameras": [{"camera", "runs", "last": {"id", "time", "station",
//                 "verdict", "failed": [PATH, ...]}}, ...],
//    "figures": {PATH: {"cameras", "median", "p5", "p95", "min", "max",
//                       "min_camera", "max_camera", "failed"}, ...},
//    "rejudged": null | {"cameras", "pass", "fail", "by_figure": {PATH: n},
//                        "failing": [{"camera", "run", "failed"}, ...]},
//    "runs": [{"id", "time", "camera", "station", "verdict", "failed"}, ...],
//    "values": {PATH: [[RUN ID, VALUE], ...], ...},
//    "limits": null | {PATH: {"min", "max"}, ...}}
// A verdict is "PASS", "FAIL" or null (a run without limits). Every string
// in it is shown as text, never read as HTML. The page is small (a run's
// figures are a few numbers), so it is made whole, not a piece at a time.
std::string historyPage(const nlohmann::ordered_json& data);

// The report as text lines, as thermal-frame prints it.
#pragma once

#include <string>

#include "frame/analysis/report.h"
#include "frame/analysis/verdict.h"

namespace thermal_frame {

// The report: six lines for a single frame; a recording's adds its noise,
// drift, uniformity, flicker, defects and timing, and the two targets' lines
// with --hot.
std::string textReport(const Report& report, const Units& units);

// "verdict  PASS", or "verdict  FAIL " and each failed figure, "PATH VALUE
// below MIN", "PATH VALUE above MAX" or "PATH none", separated by "; ".
std::string verdictLine(const Verdict& verdict);

// One failed figure as the verdict line says it: "PATH VALUE below MIN",
// "PATH VALUE above MAX" or "PATH none".
std::string failureText(const Failure& failure);

}  // namespace thermal_frame

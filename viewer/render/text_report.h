// The report as text lines, as thermal-frame prints it.
#pragma once

#include <string>

#include "viewer/analysis/report.h"
#include "viewer/analysis/verdict.h"

// A single frame's report is the six lines it has always been.
std::string textReport(const Report& report, const Units& units);

// "verdict  PASS", or "verdict  FAIL " and each failed figure, "PATH VALUE
// below MIN", "PATH VALUE above MAX" or "PATH none", separated by "; ".
std::string verdictLine(const Verdict& verdict);

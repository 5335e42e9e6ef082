// The report as text lines, as thermal-frame prints it.
#pragma once

#include <string>

#include "viewer/analysis/report.h"

// A single frame's report is the six lines it has always been.
std::string textReport(const Report& report, const Units& units);

// The report as one JSON object (--json).
#pragma once

#include <string>

#include "viewer/analysis/report.h"

// One object, on one line; values in the user's units.
std::string jsonReport(const Report& report, const Units& units);

// The bad-pixel map (--defects) as a CSV table, for a correction stage to
// read: "x,y,why", one row per defective pixel in row order, the pixels of a
// line defect with "column" or "row"; with a hot recording, every class found
// in either recording, and "weak" and "strong".
#pragma once

#include <string>

#include "viewer/analysis/report.h"

std::string defectTable(const Report& report);

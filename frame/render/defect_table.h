// The bad-pixel map (--defects) as a CSV table, for a correction stage to
// read: "x,y,why", one row per defective pixel in row order, each with its
// class's name, the pixels of a line defect as column or row; with a hot
// recording, every class found in either recording, and weak and strong.
#pragma once

#include <string>

#include "frame/analysis/report.h"

namespace thermal_frame {

std::string defectTable(const Report& report);

}  // namespace thermal_frame

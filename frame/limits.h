// The limits of --limits: read and checked before any work, and the verdict
// on a run's report against them.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "frame/analysis/verdict.h"
#include "frame/render/json_report.h"

namespace thermal_frame {

// Reads `path`: one JSON object whose keys are dotted paths of numbers in the
// JSON report ("noise.median"), each to an object of "min", "max" or both.
// Every path must name a number in the report of an input with every part (a
// recording with its timing table, a correction, a hot recording and an
// edge measured); one line says what is wrong otherwise.
Result<std::vector<Limit>> readLimits(const std::string& path);

// The same, with the file's text as it was read (the history keeps it).
struct LimitsFile {
  std::string text;
  std::vector<Limit> limits;
};
Result<LimitsFile> readLimitsFile(const std::string& path);

// The verdict on the report's figures as its JSON holds them, rounded as the
// reports show them (a limit never fails on a digit they leave out). A path
// readLimits let through finds no number only by meeting a null: a figure
// this input has none of.
Verdict judge(const std::vector<Limit>& limits, const Report& report, const Units& units);

}  // namespace thermal_frame

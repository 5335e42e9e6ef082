// The input, whatever it is (a dump, one NumPy frame, a recording or one
// frame of it), read into what the outputs show.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "frame/analysis/report.h"
#include "frame/options.h"
#include "frame/read/page_frames.h"
#include "frame/render/picture.h"
#include "history/records.h"

namespace thermal_frame {

struct Analysis {
  Report report;
  Plane plane;  // what --png and --csv show, in the user's units; empty without them
  // What --html needs beyond the report: the frames it holds (read from the
  // input as the page is written), which frames they are, when each was
  // read, and a recording's per-pixel mean and noise.
  PageFrames pageFrames;
  std::vector<long long> held;
  std::vector<double> heldMs;
  std::vector<double> mean, noise;
  // Lines for standard error about what was read that do not stop the run.
  std::vector<std::string> notes;
  std::vector<history::InputRecord> inputs;  // the files read, with --log
};

// Opens the input once (a pipe can't be opened again), tells what it is by
// its content, and reads it: a recording in one pass. With --log, each file
// read is hashed as it is read.
Result<Analysis> analyzeInput(const Options& options);

}  // namespace thermal_frame

// What thermal-frame says of a frame or a recording: the text report and
// the same as one JSON object.
#pragma once

#include <optional>
#include <string>

#include "viewer/frame.h"
#include "viewer/suspects.h"
#include "viewer/timing.h"

struct Drift {
  double first, last;    // the first and the last frame's mean, in samples' units
  double largestChange;  // highest frame mean less the lowest
};

struct Report {
  std::string file;
  FrameKind kind = FrameKind::temperature;
  int width = 0, height = 0;
  long long frames = 1;
  bool recording = false;  // several frames read as one; else a single frame
  Extreme minimum{}, maximum{};
  double mean = 0, stddev = 0;  // in samples' units
  std::optional<double> noiseMedian, noiseMean;
  std::optional<Drift> drift;
  Suspects suspects;
  std::optional<Timing> timing;
};

// The text lines: a single frame's are the six lines they have always been.
std::string textReport(const Report& report, const Units& units);

// One JSON object, values in the user's units.
std::string jsonReport(const Report& report, const Units& units);

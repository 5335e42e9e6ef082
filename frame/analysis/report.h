// What thermal-frame finds in a frame or a recording: every figure its
// reports and its page show.
#pragma once

#include <optional>
#include <string>

#include "frame/analysis/defects.h"
#include "frame/analysis/edge.h"
#include "frame/analysis/frame.h"
#include "frame/analysis/response.h"
#include "frame/analysis/sequence.h"
#include "frame/analysis/timing.h"
#include "frame/analysis/uniformity.h"

namespace thermal_frame {

struct Drift {
  double first, last;    // the first and the last frame's mean, in samples' units
  double largestChange;  // highest frame mean less the lowest
};

struct Report {
  std::string file;
  SampleKind kind = SampleKind::temperature;
  int width = 0, height = 0;
  long long frames = 1;
  bool recording = false;  // several frames read as one; else a single frame
  Extreme minimum{}, maximum{};
  double mean = 0, stddev = 0;  // in samples' units
  std::optional<double> noiseMedian, noiseMean;
  std::optional<double> noiseRms;  // the root of the mean temporal variance
  std::optional<Drift> drift;
  std::optional<Uniformity> uniformity;
  std::optional<Flicker> flicker;
  // With --nuc: the corrected recording's total non-uniformity over its RMS
  // temporal noise (NaN, none, for a pattern left without any noise).
  std::optional<double> correctability;
  Defects defects;
  std::optional<Timing> timing;
  std::optional<Response> response;    // with --hot
  std::optional<Sharpness> sharpness;  // with --edge
};

// The report of one frame (its file's name aside).
Report frameReport(const Frame& frame, const DefectRules& rules);

// The report of a recording read in one pass (its file's name, timing and
// response aside); `corrected` when its frames were read through a
// correction table.
Report recordingReport(const SequenceStats& stats, SampleKind kind, int width, int height,
                       const DefectRules& rules, bool corrected);

// A recording's defects: its pixels' means judged with their history.
Defects recordingDefects(const SequenceStats& stats, int width, int height,
                         const DefectRules& rules);

}  // namespace thermal_frame

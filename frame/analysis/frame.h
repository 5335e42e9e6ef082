// One frame, from a dump or a recording, and what can be said of it on its
// own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/units.h"
#include "formats/sample_kind.h"

namespace thermal_frame {

struct Frame {
  SampleKind kind;
  int width;
  int height;
  // Row by row: as the file holds them, or as a correction table made them.
  std::vector<double> samples;
};

struct Extreme {
  double sample;
  int x, y;         // first position in row order
  long long count;  // samples with this value
};

struct FrameStats {
  Extreme minimum, maximum;
  double mean;    // in samples' units
  double stddev;  // population standard deviation, in samples' units
};

FrameStats frameStats(const Frame& frame);

}  // namespace thermal_frame

// One frame, from a dump or a recording, and what can be said of it on its
// own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/sample_kind.h"

namespace thermal_frame {

struct Frame {
  SampleKind kind;
  int width;
  int height;
  // Row by row: as the file holds them, or as a correction table made them.
  std::vector<double> samples;
};

// Values in the user's units: sample * scale + offset.
struct Units {
  double scale = 1;
  double offset = 0;
  std::string name;
  // A sample (or a mean of samples) in the user's units.
  double of(double sample) const { return sample * scale + offset; }
  // A difference or a spread of samples (a noise, a standard deviation).
  double spread(double samples) const { return samples * scale; }
  // A value as the report writes it: up to 10 digits, then the unit's name.
  std::string text(double value) const;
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

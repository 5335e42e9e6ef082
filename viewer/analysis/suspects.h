// Pixels that look wrong: stuck at one value, or far off their neighbours.
#pragma once

#include <string>
#include <vector>

struct Suspect {
  int x, y;
  const char* why;  // "stuck" or "outlier"
};

struct Suspects {
  long long count = 0;
  std::vector<Suspect> first;  // the first 20, in row order
};

// How far from its neighbours a pixel may be when there is no noise to
// measure it by, in samples' units.
constexpr double kOutlierFloor = 1000;

// `means`: each pixel's mean (a single frame: its samples). `unchanged`: the
// same value in every frame (empty for a single frame). A pixel is stuck when
// unchanged while the median noise is above zero; an outlier when its mean is
// farther from the median of its (up to 8) neighbours' means than 10 times
// the median noise, or than kOutlierFloor when the noise is zero or unknown.
Suspects findSuspects(const std::vector<double>& means, const std::vector<bool>& unchanged,
                      int width, int height, double medianNoise);

// The median of `values` (the mean of the middle two for an even count).
double median(std::vector<double> values);

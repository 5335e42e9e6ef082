/*
 * Finds a frame's lowest and highest samples, where each first occurs and how often, and the
 * frame's mean and population standard deviation.
 */
#include "frame/analysis/frame.h"

#include <cmath>

#include "stats/figures.h"

namespace thermal_frame {

FrameStats frameStats(const Frame& frame) {
  const auto& s = frame.samples;
  FrameStats stats{{s[0], 0, 0, 0}, {s[0], 0, 0, 0}, 0, 0};
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int x = static_cast<int>(i) % frame.width;
    const int y = static_cast<int>(i) / frame.width;
    // Strict comparisons keep the first position in row order; with width 4, index 6 is x 2, y 1.
    if (s[i] < stats.minimum.sample) stats.minimum = {s[i], x, y, 0};
    if (s[i] > stats.maximum.sample) stats.maximum = {s[i], x, y, 0};
  }
  // Counting needs a second pass, since the extremes are final only after the first.
  for (const double v : s) {
    stats.minimum.count += v == stats.minimum.sample;
    stats.maximum.count += v == stats.maximum.sample;
  }
  stats.mean = meanOf(s);
  stats.stddev = std::sqrt(varianceAbout(s, stats.mean));
  return stats;
}

}  // namespace thermal_frame

// A recording's timing, from the table beside it.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace thermal_frame {

struct Timing {
  double fps = 0;
  double minMs = 0, medianMs = 0, maxMs = 0;
  long long gaps = 0;          // intervals over 1.5 times the median
  std::vector<double> heldMs;  // when each frame asked for was read
};

// The timing of a recording of `frames` frames from its table at `path`;
// also when each of the frames `held` (ascending) was read.
Result<Timing> readTiming(const std::string& path, long long frames,
                          const std::vector<long long>& held = {});

}  // namespace thermal_frame

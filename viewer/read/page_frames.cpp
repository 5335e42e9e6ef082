/*
 * Chooses which frames of a recording a page holds, keeping all of them when they fit.
 */
#include "viewer/read/page_frames.h"

#include <cmath>

namespace thermal_frame {

std::vector<long long> heldFrames(long long count, long long most) {
  std::vector<long long> held;
  if (count <= most) {
    for (long long i = 0; i < count; ++i) held.push_back(i);
  } else if (most == 1) {
    held.push_back(0);
  } else {
    // Frame k is round(k * (count - 1) / (most - 1)): count 10 and most 4 give 0, 3, 6, 9, always
    // including the first and last.
    for (long long k = 0; k < most; ++k) {
      held.push_back(static_cast<long long>(
          std::llround(static_cast<double>(k) * static_cast<double>(count - 1) /
                       static_cast<double>(most - 1))));
    }
  }
  return held;
}

}  // namespace thermal_frame

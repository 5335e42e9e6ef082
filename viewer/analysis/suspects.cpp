/*
 * Scans the pixels in row order. A pixel is marked stuck when it never changed while the median
 * noise is above zero; otherwise it is an outlier when its mean strays past the limit from the
 * median of its in-frame neighbours. Every such pixel is counted, and only the first 20 are kept
 * with their reason.
 */
#include "viewer/analysis/suspects.h"

#include <algorithm>
#include <cmath>

// The copy taken by value is what nth_element reorders. For an even count, the lower middle is the
// largest element left before the middle; e.g. {4,1,3,2} gives upper 3 and max of {1,2} = 2, so
// the median is 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  return (*std::max_element(values.begin(), values.begin() + middle) + upper) / 2;
}

Suspects findSuspects(const std::vector<double>& means, const std::vector<bool>& unchanged,
                      int width, int height, double medianNoise) {
  Suspects found;
  // Ten times the median noise, e.g. 2.5 gives 25; the fixed floor applies when no noise above
  // zero is known.
  const double limit = medianNoise > 0 ? 10 * medianNoise : kOutlierFloor;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const char* why = nullptr;
      if (medianNoise > 0 && !unchanged.empty() && unchanged[i]) {
        why = "stuck";
      } else {
        double around[8];
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx != 0 || dy != 0) && nx >= 0 && nx < width && ny >= 0 && ny < height) {
              around[n++] = means[static_cast<std::size_t>(ny) * width + nx];
            }
          }
        }
        // At most 8: an insertion sort.
        for (int a = 1; a < n; ++a) {
          for (int b = a; b > 0 && around[b - 1] > around[b]; --b)
            std::swap(around[b - 1], around[b]);
        }
        // A frame of one pixel has nothing to compare it with.
        if (n > 0) {
          const double middle =
              n % 2 == 1 ? around[n / 2] : (around[n / 2 - 1] + around[n / 2]) / 2;
          if (std::abs(means[i] - middle) > limit) why = "outlier";
        }
      }
      if (why == nullptr) continue;
      ++found.count;
      if (found.first.size() < 20) found.first.push_back({x, y, why});
    }
  }
  return found;
}

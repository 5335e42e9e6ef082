#include "stats/figures.h"

#include <algorithm>
#include <cstddef>

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  return (*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle)) +
          upper) /
         2;
}

double meanOf(const std::vector<double>& values, double from) {
  double sum = 0;
  for (const double v : values) sum += v - from;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double varianceAbout(const std::vector<double>& values, double mean, double from) {
  double sum = 0;
  for (const double v : values) sum += (v - from - mean) * (v - from - mean);
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double lessNoise(double variance, double noise, double samples) {
  return variance - noise / samples;
}

/*
 * Splits the spread of a mean image into row, column and pixel parts, and turns the lines'
 * temporal variances into flicker. Each variance is first reduced by what the temporal noise
 * explains, then reported as a root clamped at zero.
 */
#include "frame/analysis/uniformity.h"

#include <algorithm>
#include <cmath>

#include "stats/figures.h"

namespace thermal_frame {

namespace {

// Negative estimates, left where noise explains more than the spread, report as 0.
double root(double variance) {
  return std::sqrt(std::max(0.0, variance));
}

}  // namespace

Uniformity uniformityOf(const std::vector<double>& means, int width, int height,
                        double temporalVariance, long long frames) {
  const double m = height, n = width, l = static_cast<double>(frames);
  // Every mean as its difference from the first, and each profile summed
  // before it is divided: a uniform picture then comes out exactly uniform,
  // not a spread of rounding errors.
  const double base = means[0];
  const double mu = meanOf(means, base);
  std::vector<double> columns(static_cast<std::size_t>(width)),
      rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v = means[static_cast<std::size_t>(y) * width + x] - base;
      columns[x] += v;
      rows[y] += v;
    }
  }
  for (double& c : columns) c /= m;
  for (double& r : rows) r /= n;
  const double sy = lessNoise(varianceAbout(means, mu, base), temporalVariance, l);
  const double scav = lessNoise(varianceAbout(columns, mu), temporalVariance, l * m);
  const double srav = lessNoise(varianceAbout(rows, mu), temporalVariance, l * n);
  // A 2x2 frame has M·N = 4 = M + N, so it cannot be split and its pixels' part is 0.
  const double spix = m * n > m + n ? m * n * (sy - scav - srav) / (m * n - m - n) : 0;
  return {root(sy), root(srav - spix / n), root(scav - spix / m), root(spix)};
}

Flicker flickerOf(const std::vector<double>& columnFlicker, const std::vector<double>& rowFlicker,
                  double temporalVariance) {
  const double m = static_cast<double>(rowFlicker.size());
  const double n = static_cast<double>(columnFlicker.size());
  // Each row's mean is over N pixels, hence n for the rows and m for the columns.
  return {root(lessNoise(meanOf(rowFlicker), temporalVariance, n)),
          root(lessNoise(meanOf(columnFlicker), temporalVariance, m))};
}

}  // namespace thermal_frame

// The shared figures over small arrays, each exact: the values are chosen so
// that no sum rounds, or so that the reference point is what keeps it exact.

#include "stats/figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The median by sorting a copy: what a large set's median must equal exactly.
double sortedMedian(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TEST(Median, MiddleValueOrMeanOfTheMiddleTwo) {
  const struct {
    const char* name;
    std::vector<double> values;
    double median;
  } cases[] = {
      {"odd count, unsorted", {5, -1, 3, 9, 2}, 3},
      {"even count: the middle two's mean", {4, 1, 3, 2}, 2.5},
      {"even count, the middle two equal", {7, 1, 7, 9}, 7},
      {"one value", {-4.25}, -4.25},
      {"none", {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(median(c.values), c.median) << c.name;
  }
}

// Sets larger than a few thousand values are narrowed by their leading
// digits before the median's neighbourhood is put in order: every case here
// takes that way, and must come out as a sort does.
TEST(Median, LargeSetsAsASortFindsIt) {
  std::mt19937_64 random(3);
  std::normal_distribution<double> noise(1.5, 0.3);
  const auto draw = [&](std::size_t n, double scale) {
    std::vector<double> v(n);
    for (double& x : v) x = std::round(noise(random) * scale) / scale;
    return v;
  };
  std::vector<double> halves(10000, 7.0);  // the median the smallest of a run of equal values
  for (std::size_t i = 0; i < 5000; ++i) halves[i] = static_cast<double>(i) / 5000;
  std::vector<double> gap(10000);  // ... and the smallest of the few that share its digits
  for (std::size_t i = 0; i < gap.size(); ++i) {
    gap[i] = i < 5000 ? static_cast<double>(i) / 5000 : 1000 + static_cast<double>(i) / 1024;
  }
  std::vector<double> signs = draw(50001, 1e6);  // negative, zero of both signs, positive
  for (std::size_t i = 0; i < signs.size(); ++i) signs[i] -= 1.5 + (i % 7 == 0 ? 0.0 : 0.2);
  signs[7] = -0.0;
  signs[8] = 0.0;
  const struct {
    const char* name;
    std::vector<double> values;
  } cases[] = {
      {"odd count, distinct", draw(100001, 1e9)},
      {"even count, many equal", draw(100000, 100)},
      {"every value equal", std::vector<double>(9000, 2.5)},
      {"even count, the median one of a run", halves},
      {"even count, a gap below the median", gap},
      {"both signs", signs},
      {"infinities",
       [&] {
         std::vector<double> v = draw(20000, 1e3);
         std::fill(v.begin(), v.begin() + 5000, HUGE_VAL);
         std::fill(v.begin() + 5000, v.begin() + 9000, -HUGE_VAL);
         return v;
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(median(c.values), sortedMedian(c.values)) << c.name;
    std::vector<double> magnitudes = c.values;
    for (double& m : magnitudes) m = std::abs(m);
    EXPECT_EQ(medianMagnitude(c.values), sortedMedian(magnitudes)) << c.name;
  }
}

TEST(MedianMagnitude, LeavesOutNaNs) {
  const struct {
    const char* name;
    std::vector<double> values;
    double median;
  } cases[] = {
      {"signed values", {-5, 1, 3, -2, 4}, 3},
      {"NaNs left out", {std::nan(""), -4, 2, std::nan(""), 1, -3}, 2.5},
      {"only NaNs", {std::nan(""), std::nan("")}, 0},
      {"none", {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(medianMagnitude(c.values), c.median) << c.name;
  }
  std::vector<double> large(30001);
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i] = i % 3 == 0 ? std::nan("") : (i % 2 == 0 ? -1.0 : 1.0) * static_cast<double>(i);
  }
  std::vector<double> kept;
  for (const double v : large) {
    if (!std::isnan(v)) kept.push_back(std::abs(v));
  }
  EXPECT_EQ(medianMagnitude(large), sortedMedian(kept)) << "a large set with NaNs";
}

TEST(MeanOf, FromAReferencePoint) {
  const struct {
    const char* name;
    std::vector<double> values;
    double from;
    double mean;
  } cases[] = {
      {"from 0", {1, 2, 3, 6}, 0, 3},
      {"from another point: the mean's difference from it", {10, 12, 17}, 10, 3},
      {"negative differences", {-2, -4}, 1, -4},
      // 0.1 + 0.1 + 0.1 rounds, and a third of it is not 0.1.
      {"equal values, from one of them: exactly 0", {0.1, 0.1, 0.1}, 0.1, 0},
      {"none", {}, 5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(meanOf(c.values, c.from), c.mean) << c.name;
  }
}

TEST(VarianceAbout, MeanSquareFromAReferencePoint) {
  const struct {
    const char* name;
    std::vector<double> values;
    double mean, from;
    double variance;
  } cases[] = {
      {"about their mean", {1, 3, 5, 7}, 4, 0, 5},
      {"about another point: the mean square", {1, 3}, 0, 0, 5},
      {"from a reference point", {11, 13}, 2, 10, 1},
      {"equal values, from one of them: exactly 0", {0.1, 0.1, 0.1}, 0, 0.1, 0},
      {"none", {}, 1, 2, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(varianceAbout(c.values, c.mean, c.from), c.variance) << c.name;
  }
}

}  // namespace

// Quantiles between order statistics, as NumPy's np.percentile(values, 100 *
// fraction) gives them: worked by hand at the position (n − 1) × fraction.
TEST(QuantileOfSorted, InterpolatesBetweenOrderStatistics) {
  const struct {
    std::vector<double> sorted;
    double fraction, quantile;
  } cases[] = {
      {{1, 2, 3, 4, 5}, 0.05, 1.2},  // position 0.2
      {{1, 2, 3, 4, 5}, 0.95, 4.8},  // position 3.8
      {{1, 2, 3, 4, 5}, 0.5, 3},
      {{10, 20}, 0.05, 10.5},
      {{10, 20}, 0.95, 19.5},
      {{1, 2, 3, 4}, 0.5, 2.5},  // the median of an even count
      {{1, 2, 3, 4}, 0, 1},
      {{1, 2, 3, 4}, 1, 4},
      {{-3, -3, 8}, 0.25, -3},
      {{7}, 0.95, 7},
      {{}, 0.5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(quantileOfSorted(c.sorted, c.fraction), c.quantile, 1e-12)
        << c.sorted.size() << " values at " << c.fraction;
  }
}

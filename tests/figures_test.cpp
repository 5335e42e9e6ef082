// The shared figures over small arrays, each exact: the values are chosen so
// that no sum rounds, or so that the reference point is what keeps it exact.

#include "stats/figures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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

// The split of non-uniformity into rows, columns and pixels, in process: a
// picture made of one pattern alone must come out as that pattern alone, and
// the temporal noise must come off what the mean image shows.

#include "frame/analysis/uniformity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace thermal_frame;

constexpr int kW = 8, kH = 6;  // N columns, M rows

std::vector<double> picture(const std::function<double(int, int)>& at) {
  std::vector<double> v(static_cast<std::size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) v[static_cast<std::size_t>(y) * kW + x] = at(x, y);
  }
  return v;
}

TEST(UniformityOf, EachPatternComesOutAsItself) {
  // Columns 1000 + 0, 2, 4 .. 14: a population spread of sqrt(21) (the
  // values 0..7 have a variance of 5.25, doubled twice); rows likewise
  // 0, 3, .. 15: sqrt(26.25); a checkerboard of ±1 is the pixels' alone, and
  // as its column and row means are flat the pixels take all of it, scaled
  // by M·N / (M·N − M − N).
  const double checker = std::sqrt(48.0 / (48 - 6 - 8));
  const struct {
    const char* name;
    std::vector<double> means;
    Uniformity expected;  // total, rows, columns, pixels
  } cases[] = {
      {"flat", picture([](int, int) { return 500; }), {0, 0, 0, 0}},
      {"columns",
       picture([](int x, int) { return 1000 + 2.0 * x; }),
       {std::sqrt(21.0), 0, std::sqrt(21.0), 0}},
      {"rows",
       picture([](int, int y) { return 1000 + 3.0 * y; }),
       {std::sqrt(26.25), std::sqrt(26.25), 0, 0}},
      {"checkerboard",
       picture([](int x, int y) { return (x + y) % 2 ? 1001 : 999; }),
       {1, 0, 0, checker}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Uniformity u = uniformityOf(c.means, kW, kH, 0, 100);
    EXPECT_NEAR(u.total, c.expected.total, 1e-9);
    EXPECT_NEAR(u.rows, c.expected.rows, 1e-9);
    EXPECT_NEAR(u.columns, c.expected.columns, 1e-9);
    EXPECT_NEAR(u.pixels, c.expected.pixels, 1e-9);
  }
}

TEST(UniformityOf, TemporalNoiseComesOffTheMeanImage) {
  // A column pattern of variance 21 said to be seen through 4 frames of
  // temporal variance 8: the mean image would carry 8/4 = 2 of noise in every
  // pixel, 2/M in every column mean and 2/N in every row mean. Taken off at
  // each level, the columns keep all of their 21 (the pixels' estimate, −2,
  // gives back what the columns' own correction took), the rows none.
  const std::vector<double> means = picture([](int x, int) { return 1000 + 2.0 * x; });
  const Uniformity u = uniformityOf(means, kW, kH, 8, 4);
  EXPECT_NEAR(u.total, std::sqrt(21.0 - 2), 1e-9);
  EXPECT_NEAR(u.columns, std::sqrt(21.0), 1e-9);
  EXPECT_NEAR(u.rows, 0, 1e-6);
  EXPECT_EQ(u.pixels, 0);

  // More noise than pattern: nothing is left, never a negative root.
  const Uniformity drowned = uniformityOf(means, kW, kH, 1000, 4);
  EXPECT_EQ(drowned.total, 0);
  EXPECT_NEAR(drowned.rows, 0, 1e-6);
  EXPECT_EQ(drowned.pixels, 0);
}

TEST(UniformityOf, AFrameTooSmallToSplitHasNoPixelShare) {
  // One row: M·N = N <= M + N, the pixels' share has no estimate.
  const std::vector<double> row = {1, 5, 2, 8};
  const Uniformity u = uniformityOf(row, 4, 1, 0, 10);
  EXPECT_EQ(u.pixels, 0);
  EXPECT_NEAR(u.total, std::sqrt(7.5), 1e-12);
}

TEST(FlickerOf, ThePixelsOwnNoiseComesOff) {
  // Columns' means over M = 4 rows flicker by 3 of variance, of which a
  // pixel noise of 8 explains 8/4 = 2; rows' over N = 2 columns by 5, of
  // which 8/2 = 4.
  const std::vector<double> columns = {3, 3}, rows = {5, 5, 5, 5};
  const Flicker f = flickerOf(columns, rows, 8);
  EXPECT_NEAR(f.columns, 1, 1e-12);
  EXPECT_NEAR(f.rows, 1, 1e-12);
  EXPECT_EQ(flickerOf(columns, rows, 100).columns, 0);
}

}  // namespace

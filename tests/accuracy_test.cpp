// How far the two targets' pixels read from their temperatures, in process:
// pixels with known differences in, the median and the worst pixel out.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/analysis/response.h"

namespace {

using namespace thermal_frame;

constexpr int kW = 3, kH = 2;
constexpr double kCold = 20, kHot = 40;

// Samples that read as 0.5 * sample - 10 degrees: the units are applied.
const Units kUnits{.scale = 0.5, .offset = -10, .name = "C"};

// Each pixel's mean, in samples, for the target read `differences` off.
std::vector<double> means(double target, const std::vector<double>& differences) {
  std::vector<double> samples;
  for (const double d : differences) samples.push_back((target + d - kUnits.offset) / kUnits.scale);
  return samples;
}

TEST(AccuracyOf, MedianAndWorstOverThePixelsWithoutADefect) {
  const struct {
    const char* name;
    std::vector<double> cold;  // each pixel's difference from the cold target, row order
    std::vector<DefectPixel> defects;
    double median, worst;
    int worstX, worstY;
  } cases[] = {
      // Differences of either sign; the hot pixel at (2, 0), 3 degrees off,
      // would be the worst but is left out, and so is it from the median.
      {"a defect left out",
       {-0.5, 0.25, 3, -1.25, 0.5, 0.75},
       {{2, 0, DefectClass::hot}},
       0.25,
       -1.25,
       0,
       1},
      // Two pixels 1 degree off, either way: the first in row order is the
      // worst; an even count takes the mean of the middle two.
      {"a tie", {0, -1, 0.5, 1, 0.25, -0.5}, {}, 0.125, -1, 1, 0},
      // A pixel of any class is left out: a weak one and a line's.
      {"every class",
       {2, 0.5, 0.5, -4, 1.5, 0.5},
       {{0, 0, DefectClass::weak}, {0, 1, DefectClass::column}},
       0.5,
       1.5,
       1,
       1},
      // No pixel is left to judge: none.
      {"none left",
       {1, 1, 1, 1, 1, 1},
       {{0, 0, DefectClass::hot},
        {1, 0, DefectClass::hot},
        {2, 0, DefectClass::hot},
        {0, 1, DefectClass::cold},
        {1, 1, DefectClass::cold},
        {2, 1, DefectClass::cold}},
       std::nan(""),
       std::nan(""),
       0,
       0},
  };
  for (const auto& c : cases) {
    // The hot target reads each pixel the other way: the figures change sign.
    std::vector<double> hotDifferences;
    for (const double d : c.cold) hotDifferences.push_back(-d);
    const std::vector<double> coldMeans = means(kCold, c.cold);
    const std::vector<double> hotMeans = means(kHot, hotDifferences);
    const Blackbody cold{.file = "cold.npy",
                         .degrees = kCold,
                         .frames = 4,
                         .mean = &coldMeans,
                         .noise = nullptr,
                         .temporalVariance = 0};
    Blackbody hot = cold;
    hot.file = "hot.npy";
    hot.degrees = kHot;
    hot.mean = &hotMeans;
    const Accuracy a = accuracyOf(cold, hot, c.defects, kW, kUnits);
    const struct {
      const char* target;
      const TargetAccuracy& figures;
      double sign;
    } targets[] = {{"cold", a.cold, 1}, {"hot", a.hot, -1}};
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(c.name) + ", " + t.target);
      if (std::isnan(c.median)) {
        EXPECT_TRUE(std::isnan(t.figures.median));
        EXPECT_TRUE(std::isnan(t.figures.worst));
        continue;
      }
      EXPECT_DOUBLE_EQ(t.figures.median, t.sign * c.median);
      EXPECT_DOUBLE_EQ(t.figures.worst, t.sign * c.worst);
      EXPECT_EQ(t.figures.worstX, c.worstX);
      EXPECT_EQ(t.figures.worstY, c.worstY);
    }
  }
}

}  // namespace

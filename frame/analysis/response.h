// Two recordings of a uniform blackbody, a cold and a hot one: each pixel's
// responsivity, the NETD, the PRNU, the IETD, the pixels whose response is out
// of bounds, a two-point correction table, and how far the temperatures read
// from the targets'.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/units.h"
#include "formats/correction_table.h"
#include "frame/analysis/defects.h"

namespace thermal_frame {

// One of the two recordings, as the analysis saw it.
struct Blackbody {
  std::string file;
  double degrees;                    // the blackbody's temperature
  long long frames;                  // L
  const std::vector<double>* mean;   // each pixel's mean
  const std::vector<double>* noise;  // each pixel's temporal noise
  double temporalVariance;           // the mean over the pixels of their temporal variance
};

// How far one target's pixels read from its temperature: each pixel's mean,
// in degrees, less the target's. NaN, none, when no pixel is left to judge.
struct TargetAccuracy {
  double median = 0;  // over the pixels without a defect
  double worst = 0;   // the largest in size of those, with its sign
  int worstX = 0, worstY = 0;
};

struct Accuracy {
  TargetAccuracy cold, hot;
};

struct ResponseRules {
  double lowPercent = 50, highPercent = 150;  // --response-within LOW:HIGH
};

struct Response {
  std::string coldFile, hotFile;
  double coldDegrees = 0, hotDegrees = 0;
  long long coldFrames = 0, hotFrames = 0;
  double responsivityMedian = 0, responsivityMean = 0;  // sample units per degree, signed
  // These are NaN, none, when there is no response to take them from.
  double prnuPercent = 0;
  double netdMedian = 0, netdMean = 0;  // degrees, over the pixels without a defect
  double ietd = 0;                      // degrees
  long long weak = 0, strong = 0;
  // Each pixel's responsivity (sample units per degree) and NETD (degrees),
  // in row order, for the maps of the page; NETD is NaN where the pixel does
  // not respond as the median does.
  std::vector<double> responsivity, netd;
  // Every pixel found defective in either recording, or weak or strong, in
  // row order; the table's mask is 1 for these.
  std::vector<DefectPixel> defects;
  CorrectionTable table;
  // Only when the samples are temperatures in degrees (accuracyOf).
  std::optional<Accuracy> accuracy;
};

// `kind`, `width`, `height`: the samples of both recordings, which the table
// corrects; `coldDefects`/`hotDefects`: each recording's defect map
// (Defects::everyPixel); `coldTotal`: the cold recording's total non-uniformity
// (standard deviation, sample units).
Response responseOf(const Blackbody& cold, const Blackbody& hot, SampleKind kind, int width,
                    int height, const std::vector<DefectPixel>& coldDefects,
                    const std::vector<DefectPixel>& hotDefects, double coldTotal,
                    const ResponseRules& rules);

// Each target's pixels against its temperature, the pixels of `defects` (in
// row order, as Response::defects holds them) left out; `units` take a
// pixel's mean to degrees, the targets' unit. The worst is the first in row
// order of those farthest from the target.
Accuracy accuracyOf(const Blackbody& cold, const Blackbody& hot,
                    const std::vector<DefectPixel>& defects, int width, const Units& units);

}  // namespace thermal_frame

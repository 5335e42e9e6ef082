// Two recordings of a uniform blackbody, a cold and a hot one: each pixel's
// responsivity, the NETD, the PRNU, the IETD, the pixels whose response is out
// of bounds, and a two-point correction table.
#pragma once

#include <string>
#include <vector>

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
};

// `kind`, `width`, `height`: the samples of both recordings, which the table
// corrects; `coldDefects`/`hotDefects`: each recording's defect map
// (Defects::everyPixel); `coldTotal`: the cold recording's total non-uniformity
// (standard deviation, sample units).
Response responseOf(const Blackbody& cold, const Blackbody& hot, SampleKind kind, int width,
                    int height, const std::vector<DefectPixel>& coldDefects,
                    const std::vector<DefectPixel>& hotDefects, double coldTotal,
                    const ResponseRules& rules);

}  // namespace thermal_frame

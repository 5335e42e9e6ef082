#include "frame/analysis/response.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "stats/figures.h"

namespace thermal_frame {

namespace {

using Classes = std::vector<std::optional<DefectClass>>;

// Each pixel's class in either recording, the cold one's first.
Classes classesOf(std::size_t pixels, int width, const std::vector<DefectPixel>& coldDefects,
                  const std::vector<DefectPixel>& hotDefects) {
  Classes why(pixels);
  for (const auto* map : {&coldDefects, &hotDefects}) {
    for (const DefectPixel& p : *map) {
      const std::size_t i = static_cast<std::size_t>(p.y) * width + p.x;
      if (!why[i]) why[i] = p.why;
    }
  }
  return why;
}

// The pixels whose response is out of bounds against the median's
// (`typical`), counted, and classed where neither recording classed them. A
// pixel that does not respond at all is weak, whatever the median.
void boundResponses(const std::vector<double>& responsivity, double typical,
                    const ResponseRules& rules, Response& r, Classes& why) {
  for (std::size_t i = 0; i < responsivity.size(); ++i) {
    std::optional<DefectClass> bound;
    if (responsivity[i] == 0) {
      bound = DefectClass::weak;
    } else if (typical != 0) {
      const double relative = responsivity[i] / typical;
      if (relative < rules.lowPercent / 100) {
        bound = DefectClass::weak;
      } else if (relative > rules.highPercent / 100) {
        bound = DefectClass::strong;
      }
    }
    if (!bound) continue;
    (*bound == DefectClass::weak ? r.weak : r.strong) += 1;
    if (!why[i]) why[i] = bound;
  }
}

// NETD of each pixel that responds as the median does: its noise over the
// size of its responsivity. The figures are the good pixels'; the map
// keeps the defective ones too, where they show.
void netdOf(const Blackbody& cold, const Blackbody& hot, const std::vector<double>& responsivity,
            double typical, const Classes& why, Response& r) {
  const double none = std::nan("");
  std::vector<double> netd;
  r.netd.assign(responsivity.size(), none);
  if (typical != 0) {
    for (std::size_t i = 0; i < responsivity.size(); ++i) {
      if (!(responsivity[i] / typical > 0)) continue;
      const double c = (*cold.noise)[i], h = (*hot.noise)[i];
      const double variance = (c * c + h * h) / 2;
      r.netd[i] = std::sqrt(variance) / std::abs(responsivity[i]);
      if (!why[i]) netd.push_back(r.netd[i]);
    }
  }
  r.netdMedian = netd.empty() ? none : median(netd);
  r.netdMean = netd.empty() ? none : meanOf(netd);
}

// The two-point correction: each pixel's cold mean to the mean of all cold
// means, its hot mean to the mean of all hot means; a defective pixel is
// masked, for its neighbours to stand in for it (and a pixel without a
// response is weak, so no gain divides by 0).
CorrectionTable twoPointTable(const Blackbody& cold, const Blackbody& hot,
                              const std::vector<double>& difference, const Classes& why,
                              SampleKind kind, int width, int height) {
  const std::size_t pixels = difference.size();
  const double coldLevel = meanOf(*cold.mean), hotLevel = meanOf(*hot.mean);
  CorrectionTable table{width,
                        height,
                        std::vector<double>(pixels, 1.0),
                        std::vector<double>(pixels, 0.0),
                        std::vector<double>(pixels, 0.0),
                        kind};
  for (std::size_t i = 0; i < pixels; ++i) {
    if (why[i]) {
      table.mask[i] = 1;
      continue;
    }
    table.gains[i] = (hotLevel - coldLevel) / difference[i];
    table.offsets[i] = coldLevel - table.gains[i] * (*cold.mean)[i];
  }
  return table;
}

// One target against its temperature, over the pixels not in `defects`.
TargetAccuracy targetAccuracy(const Blackbody& target, const std::vector<DefectPixel>& defects,
                              int width, const Units& units) {
  const std::vector<double>& mean = *target.mean;
  std::vector<bool> left(mean.size(), false);
  for (const DefectPixel& p : defects) left[static_cast<std::size_t>(p.y) * width + p.x] = true;
  std::vector<double> differences;
  TargetAccuracy a;
  std::size_t worst = 0;
  for (std::size_t i = 0; i < mean.size(); ++i) {
    if (left[i]) continue;
    const double difference = units.of(mean[i]) - target.degrees;
    // Strictly farther: a tie keeps the first in row order.
    if (differences.empty() || std::abs(difference) > std::abs(a.worst)) {
      a.worst = difference;
      worst = i;
    }
    differences.push_back(difference);
  }
  if (differences.empty()) {
    const double none = std::nan("");
    return {none, none, 0, 0};
  }
  a.median = median(differences);
  a.worstX = static_cast<int>(worst % width);
  a.worstY = static_cast<int>(worst / width);
  return a;
}

}  // namespace

Accuracy accuracyOf(const Blackbody& cold, const Blackbody& hot,
                    const std::vector<DefectPixel>& defects, int width, const Units& units) {
  return {targetAccuracy(cold, defects, width, units), targetAccuracy(hot, defects, width, units)};
}

Response responseOf(const Blackbody& cold, const Blackbody& hot, SampleKind kind, int width,
                    int height, const std::vector<DefectPixel>& coldDefects,
                    const std::vector<DefectPixel>& hotDefects, double coldTotal,
                    const ResponseRules& rules) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const double span = hot.degrees - cold.degrees;
  Response r;
  r.coldFile = cold.file;
  r.hotFile = hot.file;
  r.coldDegrees = cold.degrees;
  r.hotDegrees = hot.degrees;
  r.coldFrames = cold.frames;
  r.hotFrames = hot.frames;

  // Each pixel's responsivity, and the spread of the differences less what
  // the temporal noise of two finite recordings explains.
  std::vector<double> difference(pixels), responsivity(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    difference[i] = (*hot.mean)[i] - (*cold.mean)[i];
    responsivity[i] = difference[i] / span;
  }
  r.responsivityMedian = median(responsivity);
  r.responsivityMean = meanOf(responsivity);
  const double meanDifference = meanOf(difference);
  const double spread = lessNoise(lessNoise(varianceAbout(difference, meanDifference),
                                            hot.temporalVariance, static_cast<double>(hot.frames)),
                                  cold.temporalVariance, static_cast<double>(cold.frames));
  // A detector's counts may as well fall as the scene warms: the figures
  // take the response's size, and each pixel is judged against the median
  // response, of either sign. None where there is no response to speak of.
  const double typical = r.responsivityMedian;
  const double none = std::nan("");
  r.prnuPercent = meanDifference != 0
                      ? 100 * std::sqrt(std::max(0.0, spread)) / std::abs(meanDifference)
                      : none;
  r.ietd = typical != 0 ? coldTotal / std::abs(typical) : none;

  // The defect map: both recordings' classes, then the pixels whose response
  // is out of bounds.
  Classes why = classesOf(pixels, width, coldDefects, hotDefects);
  boundResponses(responsivity, typical, rules, r, why);
  netdOf(cold, hot, responsivity, typical, why, r);
  r.table = twoPointTable(cold, hot, difference, why, kind, width, height);
  for (std::size_t i = 0; i < pixels; ++i) {
    if (why[i]) {
      r.defects.push_back({static_cast<int>(i % width), static_cast<int>(i / width), *why[i]});
    }
  }
  r.responsivity = std::move(responsivity);
  return r;
}

}  // namespace thermal_frame

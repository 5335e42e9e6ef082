#include "viewer/analysis/response.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "stats/figures.h"

namespace thermal_frame {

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
  std::vector<std::optional<DefectClass>> why(pixels);
  for (const auto* map : {&coldDefects, &hotDefects}) {
    for (const DefectPixel& p : *map) {
      const std::size_t i = static_cast<std::size_t>(p.y) * width + p.x;
      if (!why[i]) why[i] = p.why;
    }
  }
  // A pixel that does not respond at all is weak, whatever the median.
  const auto relative = [&](std::size_t i) { return responsivity[i] / typical; };
  const auto boundOf = [&](std::size_t i) -> std::optional<DefectClass> {
    if (responsivity[i] == 0) return DefectClass::weak;
    if (typical == 0) return std::nullopt;
    if (relative(i) < rules.lowPercent / 100) return DefectClass::weak;
    if (relative(i) > rules.highPercent / 100) return DefectClass::strong;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::optional<DefectClass> bound = boundOf(i);
    if (!bound) continue;
    (*bound == DefectClass::weak ? r.weak : r.strong) += 1;
    if (!why[i]) why[i] = bound;
  }

  // NETD of each pixel that responds as the median does: its noise over the
  // size of its responsivity. The figures are the good pixels'; the map
  // keeps the defective ones too, where they show.
  std::vector<double> netd;
  r.netd.assign(pixels, none);
  if (typical != 0) {
    for (std::size_t i = 0; i < pixels; ++i) {
      if (!(relative(i) > 0)) continue;
      const double c = (*cold.noise)[i], h = (*hot.noise)[i];
      const double variance = (c * c + h * h) / 2;
      r.netd[i] = std::sqrt(variance) / std::abs(responsivity[i]);
      if (!why[i]) netd.push_back(r.netd[i]);
    }
  }
  r.netdMedian = netd.empty() ? none : median(netd);
  r.netdMean = netd.empty() ? none : meanOf(netd);
  // The two-point correction: each pixel's cold mean to the mean of all cold
  // means, its hot mean to the mean of all hot means; a defective pixel is
  // left as it is, for its neighbours to stand in for it.
  const double coldLevel = meanOf(*cold.mean), hotLevel = meanOf(*hot.mean);
  r.table = {width,
             height,
             std::vector<double>(pixels, 1.0),
             std::vector<double>(pixels, 0.0),
             std::vector<double>(pixels, 0.0),
             kind};
  for (std::size_t i = 0; i < pixels; ++i) {
    // A pixel without a response is weak, and so masked: no gain divides by 0.
    if (why[i]) {
      r.table.mask[i] = 1;
      continue;
    }
    r.table.gains[i] = (hotLevel - coldLevel) / difference[i];
    r.table.offsets[i] = coldLevel - r.table.gains[i] * (*cold.mean)[i];
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    if (why[i]) {
      r.defects.push_back({static_cast<int>(i % width), static_cast<int>(i / width), *why[i]});
    }
  }
  r.responsivity = std::move(responsivity);
  return r;
}

}  // namespace thermal_frame

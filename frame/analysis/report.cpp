/*
 * Builds the report of one frame, or of a recording, from their statistics and finds their
 * defects. A single frame is judged on its samples alone. A recording's defects are found on each
 * pixel's mean, with a PixelHistory of that pixel's temporal noise, unchanged count, frames and
 * repeat rate, set against the median pixel noise.
 */
#include "frame/analysis/report.h"

#include <cmath>

#include "stats/figures.h"

namespace thermal_frame {

Report frameReport(const Frame& frame, const DefectRules& rules) {
  const FrameStats stats = frameStats(frame);
  Report r;
  r.kind = frame.kind;
  r.width = frame.width;
  r.height = frame.height;
  r.minimum = stats.minimum;
  r.maximum = stats.maximum;
  r.mean = stats.mean;
  r.stddev = stats.stddev;
  r.defects = findDefects(frame.samples, frame.width, frame.height, rules);
  return r;
}

namespace {

Defects defectsOf(const SequenceStats& stats, double medianNoise, int width, int height,
                  const DefectRules& rules) {
  // Hands findDefects each pixel's behaviour over time, so a pixel is judged by more than its
  // mean.
  const PixelHistory history{stats.pixelNoise, stats.unchanged, medianNoise, stats.frames,
                             stats.repeatRate};
  return findDefects(stats.pixelMean, width, height, rules, &history);
}

}  // namespace

Defects recordingDefects(const SequenceStats& stats, int width, int height,
                         const DefectRules& rules) {
  return defectsOf(stats, median(stats.pixelNoise), width, height, rules);
}

Report recordingReport(const SequenceStats& stats, SampleKind kind, int width, int height,
                       const DefectRules& rules, bool corrected) {
  Report r;
  r.kind = kind;
  r.width = width;
  r.height = height;
  r.recording = true;
  r.frames = stats.frames;
  r.minimum = stats.minimum;
  r.maximum = stats.maximum;
  r.mean = stats.mean;
  r.stddev = stats.stddev;
  r.noiseMedian = median(stats.pixelNoise);
  r.noiseMean = meanOf(stats.pixelNoise);
  // The mean temporal variance is the noise reference for the RMS noise, the uniformity and the
  // flicker alike.
  const double variance = stats.temporalVariance;
  r.noiseRms = std::sqrt(variance);
  r.drift = Drift{stats.firstFrameMean, stats.lastFrameMean,
                  stats.highestFrameMean - stats.lowestFrameMean};
  r.uniformity = uniformityOf(stats.pixelMean, width, height, variance, stats.frames);
  r.flicker = flickerOf(stats.columnFlicker, stats.rowFlicker, variance);
  // What the correction left of the pattern, against the noise it can't
  // take out; without noise there is nothing to hold a pattern against,
  // unless none is left either.
  if (corrected) {
    const double total = r.uniformity->total;
    // With total 0.3 and noise RMS 0.1 the ratio is 3. With noise 0 it is NaN when a pattern of
    // 0.5 is left, and 0 when the total is 0 too.
    r.correctability = *r.noiseRms > 0 ? total / *r.noiseRms : total > 0 ? std::nan("") : 0;
  }
  // Uses the noise median just stored, the same figure recordingDefects works out for itself.
  r.defects = defectsOf(stats, *r.noiseMedian, width, height, rules);
  return r;
}

}  // namespace thermal_frame

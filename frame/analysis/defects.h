// Pixels and lines of the sensor that misbehave, told apart from the scene:
// a rule that compares a pixel with its neighbours must not take an object's
// corner or edge for a fault.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frame/analysis/defect_class.h"

namespace thermal_frame {

struct DefectPixel {
  int x, y;
  DefectClass why;  // stuck, noisy, hot or cold; in the map also column or row
};

struct LineDefect {
  bool column;      // else a row
  int index;        // its x, or its y; the first of a run of two
  int span;         // 1, or 2 adjacent lines
  DefectClass why;  // hot or cold
  // The run's pixels that stand out, in row order: the line's share of the
  // map, where a cable over part of a column is only the part it covers.
  std::vector<std::size_t> pixels;
  // The class of those pixels in the map: column or row.
  DefectClass direction() const { return column ? DefectClass::column : DefectClass::row; }
};

struct Defects {
  double threshold = 0;  // T, in samples' units
  // Every defective pixel outside the line defects, in row order.
  std::vector<DefectPixel> pixels;
  long long stuck = 0, noisy = 0, hot = 0, cold = 0;
  // Whether the recording has frames enough to tell a stuck (noisy) pixel
  // from chance; when not, none is looked for.
  bool stuckJudged = false, noisyJudged = false;
  std::vector<LineDefect> lines;  // columns, then rows, each in order
  // Every defective pixel in row order, a line defect's as column or row.
  std::vector<DefectPixel> everyPixel(int width, int height) const;
};

// How many pixels a report lists by name.
constexpr std::size_t kListed = 20;

struct DefectRules {
  double above = 10;      // K: T = K times the larger of the temporal noise and the spread
  double noisyAbove = 3;  // N: noisy above N times the median temporal noise
};

// What a recording tells of its pixels over time; a single frame has none.
struct PixelHistory {
  const std::vector<double>& noise;    // each pixel's temporal noise
  const std::vector<bool>& unchanged;  // whether it held one value in every frame
  double medianNoise;                  // the median of `noise`
  long long frames;                    // L
  double repeatRate;                   // how often a pixel held its value from frame to frame
};

// A noisy pixel is looked for from this many frames on.
constexpr long long kFramesForNoisy = 10;
// A stuck pixel is looked for once a pixel of the median noise would hold
// one value through the whole recording by chance less often than this.
constexpr double kStuckByChance = 1e-6;

// `means`: each pixel's mean over the frames (a single frame: its samples).
//
// T = K * max(median noise, spread), the spread being the pixel-to-pixel
// spread of `means` estimated robustly: 1.4826 times the median, over the
// pixels, of the distance of a pixel's mean from the median of its
// neighbours' means. Every rule compares a pixel with what borders it, so
// that a scene's objects, edges and changes are not taken for faults. Each
// pixel gets one class, in this order:
// - a line: a run of one or two adjacent columns (rows) in which more than
//   half the pixels stand above (below) both lines bordering the run by more
//   than T, hot (cold); the run's pixels that stand out are the line's; the
//   border's lines, with one neighbour only, are not judged;
// - stuck: a group of 1 to 4 pixels, 8-connected, that held one value in
//   every frame while every pixel bordering it changed;
// - noisy: a group of 1 to 4 pixels, 8-connected, each with a temporal noise
//   above N times the median noise and above N times the noise of every
//   pixel bordering the group;
// - hot (cold): a group of 1 to 9 pixels within a 3x3 box, 8-connected,
//   every member above (below) every pixel bordering the group by more than
//   T. An object of the scene larger than that always borders pixels of its
//   own warmth.
// Stuck is judged only when the median pixel, holding its value from one
// frame to the next as often as the recording's pixels do (`repeatRate`),
// would hold it through all L frames with a chance below kStuckByChance;
// noisy only from kFramesForNoisy frames on.
Defects findDefects(const std::vector<double>& means, int width, int height,
                    const DefectRules& rules, const PixelHistory* history = nullptr);

}  // namespace thermal_frame

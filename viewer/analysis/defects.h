// Pixels and lines of the sensor that misbehave, told apart from the scene:
// a rule that compares a pixel with its neighbours must not take an object's
// corner or edge for a fault.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct DefectPixel {
  int x, y;
  const char* why;  // "stuck", "noisy", "hot", "cold"; in the map also "column", "row"
};

struct LineDefect {
  bool column;      // else a row
  int index;        // its x, or its y
  const char* why;  // "hot" or "cold"
};

struct Defects {
  double threshold = 0;  // T, in samples' units
  // Every defective pixel outside the line defects, in row order.
  std::vector<DefectPixel> pixels;
  long long stuck = 0, noisy = 0, hot = 0, cold = 0;
  std::vector<LineDefect> lines;
  // Every defective pixel in row order, a line defect's as "column" or "row".
  std::vector<DefectPixel> map(int width, int height) const;
};

// How many pixels a report lists by name.
constexpr std::size_t kListed = 20;

struct DefectRules {
  double above = 10;      // K: T = K times the larger of the temporal noise and the spread
  double noisyAbove = 3;  // N: noisy above N times the median temporal noise
};

// `means`: each pixel's mean over the frames (a single frame: its samples);
// `noise`: each pixel's temporal standard deviation, and `unchanged` whether
// it held one value in every frame (both empty for a single frame);
// `medianNoise`: the median of `noise` (0 for a single frame).
//
// T = K * max(median noise, spread), the spread being the pixel-to-pixel
// spread of `means` estimated robustly: 1.4826 times the median, over the
// pixels, of the distance of a pixel's mean from the median of its
// neighbours' means. Then, each pixel once, in this order:
// - stuck: one value in every frame while the median noise is above 0;
// - noisy: temporal standard deviation above N times the median noise;
// - a column (row) in which more than half the pixels stand above (below)
//   both their left and right (upper and lower) neighbours by more than T is
//   one line defect, hot (cold), and its pixels are counted there; the
//   border's lines, with one neighbour only, are not judged;
// - hot (cold): a group of 1 to 4 pixels, 8-connected, every member above
//   (below) every pixel bordering the group by more than T. An object of the
//   scene larger than that always borders pixels of its own warmth.
Defects findDefects(const std::vector<double>& means, const std::vector<double>& noise,
                    const std::vector<bool>& unchanged, int width, int height, double medianNoise,
                    const DefectRules& rules);

// The median of `values` (the mean of the middle two for an even count).
double median(std::vector<double> values);

// The mean of `values`, each taken as its difference from `from` and summed
// in order (0 for none). From one of the values, equal values have a mean of
// exactly 0 and no spread about it, where their own sum would round.
double meanOf(const std::vector<double>& values, double from = 0);

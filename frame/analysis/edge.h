// Sharpness by the slanted-edge method: a straight edge a few degrees off
// the pixel grid, its pixels projected onto the edge's normal into an edge
// profile four times finer than the pixels, differentiated, windowed and
// transformed into the MTF.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace thermal_frame {

// A box of pixels: its first column and row, its width and height.
struct EdgeBox {
  int x = 0, y = 0, width = 0, height = 0;
};

enum class EdgeOrientation { vertical, horizontal };

std::string_view nameOf(EdgeOrientation orientation);

// The angles the method takes, in degrees off the nearest grid axis: below
// the least, too few phases of the edge fall between the pixels; above the
// most, the edge is too far from the axis its lines are taken along.
constexpr double kLeastEdgeDegrees = 1.5, kMostEdgeDegrees = 22.5;

// The frequencies of the curve, in cycles a pixel along the normal: from 0
// to twice the Nyquist frequency.
constexpr double kCurveStep = 0.01, kCurveEnd = 1.0;

struct Sharpness {
  EdgeBox box;
  EdgeOrientation orientation = EdgeOrientation::vertical;
  // Degrees off the nearest grid axis: for a vertical edge, positive when
  // its column grows with the row; for a horizontal one, when its row grows
  // with the column.
  double angle = 0;
  double mtf50 = 0;       // cycles a pixel along the normal where the MTF falls to one half
  double mtfNyquist = 0;  // the MTF at 0.5 cycles a pixel
  double rise = 0;        // the edge profile's 10 % to 90 % rise, in pixels along the normal
  std::vector<std::pair<double, double>> mtf;  // (frequency, MTF), kCurveStep apart
};

// The MTF of the one straight edge in `box` of a frame of `width` x
// `height` samples (row by row). Refused, with why, when the box reaches
// past the frame, holds no edge or more than one straight edge, or an edge
// outside the angles above or too short to measure.
Result<Sharpness> slantedEdge(const std::vector<double>& samples, int width, int height,
                              const EdgeBox& box);

// The box around the strongest straight edge of the frame, for
// slantedEdge; refused when the frame has none.
Result<EdgeBox> strongestEdge(const std::vector<double>& samples, int width, int height);

}  // namespace thermal_frame

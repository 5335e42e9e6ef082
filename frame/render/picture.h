// A frame as a false-colour picture: the frame enlarged without smoothing, a
// colour bar beneath it from the coldest colour (left) to the hottest (right),
// and the bar's two end values beneath its ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/analysis/frame.h"
#include "page/colormap.h"

namespace thermal_frame {

struct Picture {
  int width;
  int height;
  std::vector<std::uint8_t> rgb;  // row by row, 3 bytes a pixel
};

struct PictureLayout {
  int frameWidth, frameHeight;  // the enlarged frame, at the top left
  int barTop, barHeight;        // the colour bar, as wide as the frame
  int labelTop, textScale;      // the end values
};

PictureLayout pictureLayout(int width, int height, int zoom);

// What a picture shows: one value per pixel, row by row, in the user's units
// (a frame's samples, or a recording's per-pixel mean or noise).
struct Plane {
  int width = 0, height = 0;
  std::vector<double> values;
};

// A frame's samples in the user's units.
Plane planeOf(const Frame& frame, const Units& units);

struct Rendering {
  Colormap map;
  double low, high;  // the displayed range, in the user's units; high == low: a uniform frame
  int zoom;
  std::string lowLabel, highLabel;
};

Picture renderPicture(const Plane& plane, const Rendering& rendering);

// The largest picture drawn, in pixels a side: beyond it a PNG costs more
// memory than anyone wants to see spent on it.
constexpr int kMaxPictureSide = 16384;

}  // namespace thermal_frame

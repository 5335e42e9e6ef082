// One self-contained HTML page to read values off a frame or a recording in
// a browser: the samples, the palettes and the script all inside it.
#pragma once

#include <string>
#include <vector>

#include "viewer/analysis/report.h"
#include "viewer/render/colormap.h"

namespace thermal_frame {

struct PageContent {
  Report report;
  std::string reportText;   // the text report, shown as it is
  std::string verdictText;  // the verdict's line, shown above it; empty without limits
  Units units;
  Colormap map;
  int zoom;
  bool rangeGiven;
  double low, high;  // --range, in the user's units

  // The frames the page holds, as their raw little-endian samples, and which
  // frame of the file each is (one entry for a dump).
  std::vector<std::string> frames;
  std::string dtype;  // their samples' NumPy dtype: "<u2", "<i4", or "<f8" once corrected
  std::vector<long long> held;
  std::vector<double> heldMs;  // when each was read, from the timing table; empty: none
  // A recording's per-pixel mean and noise, in samples' units; empty for one frame.
  std::vector<double> mean, noise;
};

std::string htmlPage(const PageContent& content);

// Which `most` frames of `count` a page holds: all, or evenly spaced from the
// first to the last.
std::vector<long long> heldFrames(long long count, long long most);

}  // namespace thermal_frame

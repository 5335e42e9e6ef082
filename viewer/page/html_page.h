// One self-contained HTML page to read values off a frame or a recording in
// a browser: the samples, the palettes and the script all inside it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "viewer/analysis/report.h"
#include "viewer/read/page_frames.h"
#include "viewer/render/colormap.h"

namespace thermal_frame {

// What a page shows: the analysis's own figures and frames, referred to, not
// copied (a large frame's mean and noise are megabytes each), and how to
// show them.
struct PageContent {
  const Report& report;
  std::string reportText;   // the text report, shown as it is
  std::string verdictText;  // the verdict's line, shown above it; empty without limits
  Units units;
  Colormap map;
  int zoom;
  bool rangeGiven;
  double low, high;  // --range, in the user's units

  // The frames the page holds, and which frame of the file each is (one
  // entry for a dump).
  const PageFrames& frames;
  const std::vector<long long>& held;
  const std::vector<double>& heldMs;  // when each was read, from the timing table; empty: none
  // A recording's per-pixel mean and noise, in samples' units; empty for one frame.
  const std::vector<double>& mean;
  const std::vector<double>& noise;

  // A live page: no frame inside, its frames come one by one from the
  // recorder that serves it (live.js), with its state in #live-status.
  bool live = false;
};

// The largest page written: Chromium runs no script in a page much over
// 512 MiB, and holds a page's text in memory besides; a page under this
// opens in every browser tried.
inline constexpr std::size_t kMostPageBytes = 500'000'000;

// The page's size in bytes, known before any of it is written.
std::size_t htmlPageSize(const PageContent& content);
// The most frames a page of these could hold within kMostPageBytes.
long long framesWithin(const PageContent& content);
// Writes the page through `write`, a piece at a time: what comes before the
// frames, each frame, what comes after them.
Result<> writeHtmlPage(const PageContent& content,
                       const std::function<Result<>(std::string_view)>& write);

}  // namespace thermal_frame

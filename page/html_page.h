// One self-contained HTML page to read values off frames in a browser: the
// samples, the palettes and the script all inside it. Three kinds: a page of
// one frame and a page of a recording, both with thermal-frame's report, and
// the page thermal-record's live view serves, whose frames come from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "cli/units.h"
#include "formats/sample_kind.h"
#include "page/colormap.h"

// How a page shows its frames unless told otherwise: thermal-frame's
// --colormap defaults to this, for its picture too.
inline constexpr Colormap kDefaultPalette = Colormap::inferno;
// The picture's enlargement without --zoom: kDefaultZoom, less for a frame
// wider than kMostDefaultWidth / kDefaultZoom, so that the picture stays
// within kMostDefaultWidth pixels wide (at least 1). A page without --zoom
// fits the window instead (kFitWindow).
inline constexpr int kDefaultZoom = 4;
inline constexpr int kMostDefaultWidth = 1280;
inline constexpr int kFitWindow = 0;
constexpr int defaultZoom(int width) {
  return width <= 0 ? kDefaultZoom : std::clamp(kMostDefaultWidth / width, 1, kDefaultZoom);
}

// How the page holds its frames and where it gets them: each read when it
// is written, so that a page of thousands of frames is never whole in
// memory.
struct PageFrames {
  std::string dtype;      // their samples' NumPy dtype: "<u2", "<i4", or "<f8" once corrected
  double base = 0;        // added to every sample (temperatures within 16 bits of their lowest)
  std::size_t bytes = 0;  // a frame's
  // The page's frame k (of `held`), `bytes` long.
  std::function<Result<std::string>(std::size_t k)> read;
};

// A map of a value a pixel over a recording (the mean, the noise, the
// responsivity, the NETD), in samples' units, offered beside its frames.
struct PixelMap {
  std::string_view name;
  std::span<const double> values;
};

// A class of defective pixels as the page marks them: its colour, its sign
// in the legend, and its strokes around the pixel, each a line through x, y
// pairs in units of the marker's half side; its pixels as their indices in
// row order.
struct DefectMarks {
  std::string_view name, colour, sign;
  std::vector<std::vector<double>> strokes;
  std::vector<long long> pixels;
};

// A row of the sign-off table: a limit, the run's figure, and whether the
// figure keeps to it.
struct SignOffRow {
  std::string figure;
  std::optional<double> value, min, max;
  bool pass = false;
};

// The slanted edge's sharpness (thermal-frame --edge): the box it was
// measured in, MTF50 and the MTF at Nyquist as the JSON report writes them
// ("null" for none), and the curve, (frequency, MTF) pairs.
struct PageSharpness {
  std::array<int, 4> box{};
  std::string mtf50, nyquist;
  std::vector<std::array<double, 2>> curve;
};

enum class PageKind { frame, recording, live };

// What a page shows. Large arrays are referred to, not copied (a large
// frame's mean and noise are megabytes each).
struct PageContent {
  PageKind kind = PageKind::frame;
  // The frames: their size and kind, how the page holds them, and which frame
  // of the file each is (one entry for one frame; none for a live page).
  int width = 0, height = 0;
  SampleKind samples = SampleKind::temperature;
  PageFrames frames;
  std::span<const long long> held;
  std::span<const double> heldMs;  // when each was read, from the timing table; empty: none
  long long frameCount = 1;        // the file's

  // How to show them.
  Units units;
  Colormap map = kDefaultPalette;
  int zoom = kDefaultZoom;  // screen pixels a sample; kFitWindow: the most that fit the window
  std::optional<std::pair<double, double>> range;  // in the user's units; none: the frame's own

  // What thermal-frame found in them.
  std::string file;
  std::string reportText;           // the text report, shown as it is
  std::string verdictText;          // the verdict's line, shown above it; empty without limits
  std::vector<SignOffRow> signOff;  // every limit, the failed ones first; empty without limits
  std::string camera;               // the serial the run was logged as; empty when not logged
  std::optional<std::array<int, 2>> minimum, maximum;  // the coldest and hottest pixels
  std::vector<PixelMap> maps;                          // a recording's
  std::vector<DefectMarks> defects;                    // each class found, in order
  std::optional<PageSharpness> sharpness;              // with --edge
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

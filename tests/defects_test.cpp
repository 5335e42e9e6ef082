// The defect rules in process: small means and noises in, the classes out.
// Each case is a picture of a few pixels that shows one rule, where the
// program's own tests see the rules only through what it prints.

#include "viewer/analysis/defects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace thermal_frame;

constexpr int kW = 12, kH = 10;

// Every pixel of the defects' list as "x,y,why", in row order.
std::string listed(const Defects& d) {
  std::string text;
  for (const DefectPixel& p : d.everyPixel(kW, kH)) {
    text +=
        std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::string(nameOf(p.why)) + " ";
  }
  return text;
}

std::vector<double> picture(int w, int h, const std::function<double(int, int)>& at) {
  std::vector<double> v(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) v[static_cast<std::size_t>(y) * w + x] = at(x, y);
  }
  return v;
}

std::vector<double> picture(const std::function<double(int, int)>& at) {
  return picture(kW, kH, at);
}

// The listing of every pixel of the box [x0, x1] x [y0, y1], all of class `why`.
std::string box(int x0, int x1, int y0, int y1, const char* why) {
  std::string text;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      text += std::to_string(x) + "," + std::to_string(y) + "," + why + " ";
    }
  }
  return text;
}

// A flat picture of w x h pixels of 1000 that differ by ±1 in a
// checkerboard (a spread of 1: T = 10), with `change` added.
std::vector<double> flat(int w, int h, const std::function<double(int, int)>& change) {
  return picture(w, h, [&](int x, int y) { return 1000 + ((x + y) % 2 ? 1 : -1) + change(x, y); });
}

std::vector<double> flatWith(const std::function<double(int, int)>& change) {
  return flat(kW, kH, change);
}

// Each line defect as "row 2/1/4": its index, span and pixels.
std::string linesOf(const Defects& d) {
  std::string text;
  for (const LineDefect& l : d.lines) {
    text += std::string(l.column ? "column " : "row ") + std::to_string(l.index) + "/" +
            std::to_string(l.span) + "/" + std::to_string(l.pixels.size()) + " ";
  }
  return text;
}

TEST(FindDefects, EachClassOnAPictureThatShowsIt) {
  const struct {
    const char* name;
    std::vector<double> means;
    std::string listed;
  } cases[] = {
      {"a flat picture", flatWith([](int, int) { return 0; }), ""},
      {"a hot pixel", flatWith([](int x, int y) { return x == 3 && y == 4 ? 100 : 0; }),
       "3,4,hot "},
      {"a 3x3 cold cluster",
       flatWith([](int x, int y) { return x >= 5 && x <= 7 && y >= 2 && y <= 4 ? -100 : 0; }),
       "5,2,cold 6,2,cold 7,2,cold 5,3,cold 6,3,cold 7,3,cold 5,4,cold 6,4,cold 7,4,cold "},
      {"a 4x4 object",
       flatWith([](int x, int y) { return x >= 5 && x <= 8 && y >= 2 && y <= 5 ? 100 : 0; }), ""},
      {"a pair of hot columns over part of the frame",
       flatWith([](int x, int y) { return (x == 4 || x == 5) && y >= 2 ? 100 : 0; }),
       "4,2,column 5,2,column 4,3,column 5,3,column 4,4,column 5,4,column 4,5,column "
       "5,5,column 4,6,column 5,6,column 4,7,column 5,7,column 4,8,column 5,8,column "
       "4,9,column 5,9,column "},
      // The frame's border has one neighbour line only: never a line.
      {"a cold first row", flatWith([](int, int y) { return y == 0 ? -100 : 0; }), ""},
      // Lines are counted two pixels at a time: runs whose pixels fall on
      // either lane, and the odd pixel left at a row's end.
      {"a hot row over three quarters of the frame",
       flatWith([](int x, int y) { return y == 5 && x >= 3 ? 100 : 0; }), box(3, 11, 5, 5, "row")},
      {"a pair of cold rows", flatWith([](int, int y) { return y == 3 || y == 4 ? -100 : 0; }),
       box(0, 11, 3, 4, "row")},
      {"a hot column beside the last", flatWith([](int x, int) { return x == kW - 2 ? 100 : 0; }),
       box(kW - 2, kW - 2, 0, kH - 1, "column")},
      {"a pair of cold columns beside the last",
       flatWith([](int x, int) { return x == kW - 3 || x == kW - 2 ? -100 : 0; }),
       box(kW - 3, kW - 2, 0, kH - 1, "column")},
      {"a hot column over half the frame: not a line",
       flatWith([](int x, int y) { return x == 3 && y < kH / 2 ? 100 : 0; }), ""},
  };
  for (const auto& c : cases) {
    const Defects d = findDefects(c.means, kW, kH, DefectRules{});
    EXPECT_EQ(listed(d), c.listed) << c.name;
    EXPECT_FALSE(d.stuckJudged) << c.name;  // a single picture has no history
  }
}

TEST(FindDefects, StuckAndNoisyNeedFramesAndQuietNeighbours) {
  const std::vector<double> means = flatWith([](int, int) { return 0; });
  const auto noise = [](const std::function<double(int, int)>& at) { return picture(at); };
  const auto still = [](std::initializer_list<std::pair<int, int>> pixels) {
    std::vector<bool> unchanged(static_cast<std::size_t>(kW) * kH, false);
    for (const auto& [x, y] : pixels) unchanged[static_cast<std::size_t>(y) * kW + x] = true;
    return unchanged;
  };
  const std::vector<double> quiet = noise([](int, int) { return 2; });
  const std::vector<double> oneLoud = noise([](int x, int y) { return x == 6 && y == 6 ? 20 : 2; });
  // Five loud pixels in a row: more than a group, whatever their noise.
  const std::vector<double> loudRow =
      noise([](int x, int y) { return y == 6 && x >= 3 && x <= 7 ? 20 : 2; });
  const struct {
    const char* name;
    std::vector<double> noise;
    std::vector<bool> unchanged;
    long long frames;
    double repeatRate;
    bool stuckJudged, noisyJudged;
    std::string listed;
  } cases[] = {
      {"a stuck and a noisy pixel", oneLoud, still({{2, 2}}), 10, 0.01, true, true,
       "2,2,stuck 6,6,noisy "},
      {"five stuck pixels in a row: a still region", quiet,
       still({{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}), 10, 0.01, true, true, ""},
      {"five loud pixels in a row", loudRow, still({}), 10, 0.01, true, true, ""},
      // 0.01 held through 3 steps by chance: 1e-6, not below it.
      {"too few frames for either", oneLoud, still({{2, 2}}), 4, 0.01, false, false, ""},
      {"frames enough to judge stuck", oneLoud, still({{2, 2}}), 5, 0.01, true, false,
       "2,2,stuck "},
  };
  for (const auto& c : cases) {
    const PixelHistory history{c.noise, c.unchanged, 2, c.frames, c.repeatRate};
    const Defects d = findDefects(means, kW, kH, DefectRules{}, &history);
    EXPECT_EQ(d.stuckJudged, c.stuckJudged) << c.name;
    EXPECT_EQ(d.noisyJudged, c.noisyJudged) << c.name;
    EXPECT_EQ(listed(d), c.listed) << c.name;
  }
}

// The rules take pixels two at a time and marks eight at a time: frames of
// odd widths and of pixel counts that are no multiple of 8 leave a pixel, a
// row's end or a frame's last few pixels, to the code that takes the rest.
TEST(FindDefects, LinesOfOddWidthsCountEveryPixel) {
  const struct {
    const char* name;
    int w, h;
    std::function<double(int, int)> change;
    std::string lines;
  } cases[] = {
      {"4 of 7 in a row, the last deciding", 7, 5,
       [](int x, int y) { return y == 2 && x >= 3 ? 100 : 0; }, "row 2/1/4 "},
      {"3 of 7 in a row: not a line", 7, 5, [](int x, int y) { return y == 2 && x >= 4 ? 100 : 0; },
       ""},
      {"a column beside the last of an odd width", 7, 5,
       [](int x, int y) { return x == 5 && y >= 2 ? -100 : 0; }, "column 5/1/3 "},
      {"a pair of rows of a width of 3", 3, 5,
       [](int, int y) { return y == 2 || y == 3 ? 100 : 0; }, "row 2/2/6 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linesOf(findDefects(flat(c.w, c.h, c.change), c.w, c.h, DefectRules{})), c.lines)
        << c.name;
  }
}

TEST(FindDefects, SpreadCountsEveryInteriorPixel) {
  // In the checkerboard an interior pixel stands 1 from its neighbours'
  // median and a border pixel 2: at 7x7 (25 of 49 inside) and 7x9 the
  // interior decides the median, at 5x5 (9 of 25) the border does.
  const struct {
    int w, h;
    double spread;
  } cases[] = {{7, 7, 1}, {7, 9, 1}, {9, 7, 1}, {5, 5, 2}};
  for (const auto& c : cases) {
    const Defects d = findDefects(flat(c.w, c.h, [](int, int) { return 0; }), c.w, c.h, {});
    EXPECT_DOUBLE_EQ(d.threshold, 10 * 1.4826 * c.spread) << c.w << "x" << c.h;
  }
}

TEST(FindDefects, AHotPixelIsFoundWhereverItLies) {
  // (8, 4) of 12x10 is pixel 56, after eight unmarked ones; the others lie
  // in frames whose pixel count is no multiple of 8.
  const struct {
    int w, h, x, y;
  } cases[] = {{12, 10, 8, 4}, {12, 10, 4, 4}, {7, 5, 4, 3}, {7, 5, 5, 3}, {9, 9, 7, 7}};
  for (const auto& c : cases) {
    const Defects d = findDefects(
        flat(c.w, c.h, [&](int x, int y) { return x == c.x && y == c.y ? 100 : 0; }), c.w, c.h, {});
    ASSERT_EQ(d.pixels.size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(d.pixels[0].x, c.x);
    EXPECT_EQ(d.pixels[0].y, c.y);
  }
}

TEST(FindDefects, AStillRegionStaysOpenToTheClusterRules) {
  // 7x9 is 63 pixels, the last row past the last whole eight. A still 3x2
  // region (more than a stuck group) that is also a hot cluster, once in
  // the last rows and once away from them: the search for still groups
  // leaves no mark behind that would hide it from the clusters' search.
  constexpr int w = 7, h = 9;
  for (const int top : {7, 3}) {
    const auto in = [&](int x, int y) { return x >= 2 && x <= 4 && (y == top || y == top + 1); };
    const std::vector<double> noise(static_cast<std::size_t>(w) * h, 2);
    std::vector<bool> unchanged(noise.size(), false);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) unchanged[static_cast<std::size_t>(y) * w + x] = in(x, y);
    }
    const PixelHistory history{noise, unchanged, 2, 10, 0.01};
    const Defects d = findDefects(flat(w, h, [&](int x, int y) { return in(x, y) ? 100 : 0; }), w,
                                  h, DefectRules{}, &history);
    EXPECT_EQ(d.hot, 6) << top;
    EXPECT_EQ(d.stuck, 0) << top;
  }
}

}  // namespace

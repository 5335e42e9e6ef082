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

std::vector<double> picture(const std::function<double(int, int)>& at) {
  std::vector<double> v(static_cast<std::size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) v[static_cast<std::size_t>(y) * kW + x] = at(x, y);
  }
  return v;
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

// A flat picture of 1000 whose pixels differ by ±1 in a checkerboard (a
// spread of 1: T = 10), with `change` added.
std::vector<double> flatWith(const std::function<double(int, int)>& change) {
  return picture([&](int x, int y) { return 1000 + ((x + y) % 2 ? 1 : -1) + change(x, y); });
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

}  // namespace

// The defect rules in process: small means and noises in, the classes out.
// Each case is a picture of a few pixels that shows one rule, where the
// program's own tests see the rules only through what it prints.

#include "frame/analysis/defects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

// The rules for a frame of means without a history, as docs/thermal-frame.md
// and defects.h state them, pixel by pixel and without shortcuts: the
// reference the two-pixel kernels and the plain loops are held to.
class PlainRules {
 public:
  PlainRules(const std::vector<double>& v, int w, int h, double k) : v_(v), w_(w), h_(h) {
    // Each pixel's standing: less the median of its neighbours' values.
    std::vector<double> magnitudes;
    standing_.assign(v.size(), NAN);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::vector<double> around;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if ((dx || dy) && inside(x + dx, y + dy)) around.push_back(at(x + dx, y + dy));
          }
        }
        if (around.empty()) continue;
        standing_[index(x, y)] = at(x, y) - medianOf(around);
        magnitudes.push_back(std::abs(standing_[index(x, y)]));
      }
    }
    threshold_ = k * (1.4826 * (magnitudes.empty() ? 0 : medianOf(magnitudes)));
  }

  double threshold() const { return threshold_; }

  // Each pixel's class by name, "" for none.
  std::vector<std::string> classes() {
    classes_.assign(v_.size(), "");
    taken_.assign(v_.size(), false);
    std::vector<std::string> columns(v_.size()), rows(v_.size());
    findLines(true, columns);
    findLines(false, rows);
    for (std::size_t i = 0; i < v_.size(); ++i) {
      if (!columns[i].empty()) classes_[i] = columns[i];
      if (!rows[i].empty()) classes_[i] = rows[i];  // a row's listing comes last
    }
    findClusters(1, "hot");
    findClusters(-1, "cold");
    return classes_;
  }

 private:
  static double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  bool inside(int x, int y) const { return x >= 0 && x < w_ && y >= 0 && y < h_; }
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }
  double at(int x, int y) const { return v_[index(x, y)]; }

  // Runs of 1, then 2, lines not found yet, from the second line to the one
  // before the last; hot before cold.
  void findLines(bool columns, std::vector<std::string>& out) {
    const int count = columns ? w_ : h_, length = columns ? h_ : w_;
    const auto pixel = [&](int line, int along) {
      return columns ? index(line, along) : index(along, line);
    };
    std::vector<bool> found(static_cast<std::size_t>(count), false);
    for (int span = 1; span <= 2; ++span) {
      for (int line = 1; line + span < count; ++line) {
        if (found[line] || found[line + span - 1]) continue;
        for (const int sign : {1, -1}) {
          std::vector<std::size_t> standing;
          for (int along = 0; along < length; ++along) {
            const double before = sign * v_[pixel(line - 1, along)];
            const double after = sign * v_[pixel(line + span, along)];
            for (int k = 0; k < span; ++k) {
              const double here = sign * v_[pixel(line + k, along)];
              if (here > before + threshold_ && here > after + threshold_) {
                standing.push_back(pixel(line + k, along));
              }
            }
          }
          if (2 * standing.size() <= static_cast<std::size_t>(span * length)) continue;
          for (const std::size_t i : standing) {
            out[i] = columns ? "column" : "row";
            taken_[i] = true;
          }
          for (int k = 0; k < span; ++k) found[line + k] = true;
          break;
        }
      }
    }
  }

  // A candidate: not taken, and standing out (by sign) from its neighbours'
  // median or from more than half of the rim of its 5x5 box inside the frame.
  bool candidate(int x, int y, int sign) const {
    const std::size_t i = index(x, y);
    if (taken_[i]) return false;
    if (sign * standing_[i] > threshold_) return true;
    int rim = 0, beyond = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) != 2 || !inside(x + dx, y + dy)) continue;
        ++rim;
        beyond += sign * at(x, y) > sign * at(x + dx, y + dy) + threshold_;
      }
    }
    return 2 * beyond > rim;
  }

  // Each 8-connected set of candidates of at most 9 pixels within a 3x3 box
  // whose every member stands beyond every pixel bordering it by more than T.
  void findClusters(int sign, const char* name) {
    std::vector<bool> is(v_.size()), seen(v_.size());
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) is[index(x, y)] = candidate(x, y, sign);
    }
    for (std::size_t start = 0; start < v_.size(); ++start) {
      if (!is[start] || seen[start]) continue;
      std::vector<std::size_t> group{start};
      seen[start] = true;
      for (std::size_t k = 0; k < group.size(); ++k) {
        const int x = static_cast<int>(group[k] % w_), y = static_cast<int>(group[k] / w_);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (!inside(x + dx, y + dy)) continue;
            const std::size_t j = index(x + dx, y + dy);
            if (is[j] && !seen[j]) {
              seen[j] = true;
              group.push_back(j);
            }
          }
        }
      }
      if (group.size() > 9) continue;
      int left = w_, right = -1, top = h_, bottom = -1;
      double weakest = INFINITY, strongestAround = -INFINITY;
      for (const std::size_t i : group) {
        const int x = static_cast<int>(i % w_), y = static_cast<int>(i / w_);
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        weakest = std::min(weakest, sign * v_[i]);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (!inside(x + dx, y + dy)) continue;
            const std::size_t j = index(x + dx, y + dy);
            if (std::find(group.begin(), group.end(), j) == group.end()) {
              strongestAround = std::max(strongestAround, sign * v_[j]);
            }
          }
        }
      }
      if (right - left >= 3 || bottom - top >= 3) continue;
      if (!(weakest > strongestAround + threshold_)) continue;
      for (const std::size_t i : group) {
        if (classes_[i].empty()) classes_[i] = name;
      }
    }
  }

  const std::vector<double>& v_;
  int w_, h_;
  std::vector<double> standing_;
  double threshold_ = 0;
  std::vector<std::string> classes_;
  std::vector<bool> taken_;
};

// A frame of w x h means from `seed`: a gentle scene with noise, whole
// numbers or not, and outliers planted in it: single pixels, clusters up to
// 3x3 and larger, whole and partial lines one or two wide, hot and cold.
std::vector<double> plantedFrame(int w, int h, std::uint32_t seed) {
  std::uint32_t state = seed;
  const auto next = [&](int below) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(below));
  };
  const bool whole = seed % 2 == 0;
  std::vector<double> v(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double noise = next(9) - 4 + (whole ? 0 : next(1000) / 1000.0);
      v[static_cast<std::size_t>(y) * w + x] = 1000 + 0.5 * x - 0.3 * y + noise;
    }
  }
  const int plants = 1 + (w * h) / 40;
  int lines = 0;
  for (int p = 0; p < plants; ++p) {
    const double by = (next(2) ? 1 : -1) * (20 + next(200));
    const int x = next(w), y = next(h), kind = next(10);
    const int sw = kind < 3 ? 1 + kind : 1 + next(4), sh = kind < 3 ? 1 + next(3) : 1 + next(4);
    if (kind >= 8 && lines++ < 4) {  // a line, one or two wide, whole or from y (x) on
      const bool column = kind == 8;
      const int wide = 1 + next(2), from = next(2) ? 0 : (column ? y : x);
      for (int k = 0; k < wide; ++k) {
        for (int a = from; a < (column ? h : w); ++a) {
          const int px = column ? x + k : a, py = column ? a : y + k;
          if (px < w && py < h) v[static_cast<std::size_t>(py) * w + px] += by;
        }
      }
      continue;
    }
    for (int dy = 0; dy < sh && y + dy < h; ++dy) {
      for (int dx = 0; dx < sw && x + dx < w; ++dx) {
        v[static_cast<std::size_t>(y + dy) * w + x + dx] += by;
      }
    }
  }
  return v;
}

// The rules' loops take two pixels at a time, with a scalar pixel for an odd
// count, and the frame's border apart: frames of odd and even widths, from
// one pixel to a few thousand, against the plain reference, pixel by pixel.
TEST(FindDefects, EveryPixelAsThePlainRulesClassifyIt) {
  const struct {
    int w, h;
    std::uint32_t seed;
  } cases[] = {{1, 1, 1},     {3, 1, 2},    {1, 5, 3},    {2, 3, 4},     {4, 4, 5},
               {5, 5, 6},     {6, 5, 7},    {7, 6, 8},    {9, 7, 9},     {13, 11, 10},
               {16, 9, 11},   {33, 17, 12}, {34, 21, 13}, {64, 9, 14},   {65, 40, 15},
               {101, 37, 16}, {8, 70, 17},  {47, 47, 18}, {120, 64, 19}, {31, 90, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", seed " +
                 std::to_string(c.seed));
    for (const double k : {10.0, 3.0, 1.0}) {
      const std::vector<double> means = plantedFrame(c.w, c.h, c.seed);
      PlainRules plain(means, c.w, c.h, k);
      const std::vector<std::string> want = plain.classes();
      DefectRules rules;
      rules.above = k;
      const Defects d = findDefects(means, c.w, c.h, rules);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(d.threshold),
                std::bit_cast<std::uint64_t>(plain.threshold()))
          << "K " << k << ": T " << d.threshold << " against " << plain.threshold();
      std::vector<std::string> got(means.size());
      for (const DefectPixel& p : d.everyPixel(c.w, c.h)) {
        got[static_cast<std::size_t>(p.y) * c.w + p.x] = std::string(nameOf(p.why));
      }
      int wrong = 0;
      for (std::size_t i = 0; i < means.size() && wrong < 5; ++i) {
        if (got[i] == want[i]) continue;
        ++wrong;
        ADD_FAILURE() << "K " << k << ", pixel " << i % c.w << "," << i / c.w << ": \"" << got[i]
                      << "\", the plain rules \"" << want[i] << "\"";
      }
    }
  }
}

}  // namespace

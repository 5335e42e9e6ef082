#include "frame/analysis/defects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <tuple>

#include "frame/analysis/defect_pairs.h"
#include "frame/analysis/defect_rules.h"
#include "stats/figures.h"
#include "stats/grid.h"

namespace thermal_frame {

namespace {

// The most pixels a stuck or noisy group, and a hot or cold cluster, holds;
// a cluster fits a box of kClusterSide a side.
constexpr std::size_t kMostInGroup = 4, kMostInCluster = 9;
constexpr int kClusterSide = 3;

// How far each pixel stands above the median of its neighbours' values (a
// negative distance: below), in row order; NaN for a pixel without any (a
// frame of one pixel). Taken once per analysis: the spread and both kinds
// of cluster read it.
std::vector<double> standings(const Grid& g, const std::vector<double>& v) {
  std::vector<double> out(v.size(), std::nan(""));
  const auto w = static_cast<std::size_t>(g.width);
  for (int y = 0; y < g.height; ++y) {
    const bool inside = y > 0 && y + 1 < g.height && g.width > 2;
    for (int x = 0; x < g.width; ++x) {
      if (inside && x == 1) {
        const std::size_t i = g.at(1, y);
        interiorStandings(&v[i], w - 2, w, &out[i]);
        x = g.width - 2;
        continue;
      }
      // A pixel of the border, with 3 or 5 neighbours (1 or 2 in a frame of
      // one row or column): an insertion sort.
      const std::size_t i = g.at(x, y);
      std::array<double, 8> around{};
      std::size_t n = 0;
      g.neighbours(x, y, [&](int nx, int ny) { around[n++] = v[g.at(nx, ny)]; });
      if (n == 0) continue;
      for (std::size_t a = 1; a < n; ++a) {
        for (std::size_t b = a; b > 0 && around[b - 1] > around[b]; --b)
          std::swap(around[b - 1], around[b]);
      }
      out[i] = v[i] - (n % 2 == 1 ? around[n / 2] : (around[n / 2 - 1] + around[n / 2]) / 2);
    }
  }
  return out;
}

// The pixel-to-pixel spread of the means, robust against the scene's edges
// and the defects themselves: 1.4826 times the median absolute distance from
// the neighbours' median, which is the standard deviation for Gaussian spread.
double robustSpread(const std::vector<double>& standing) {
  return 1.4826 * medianMagnitude(standing);
}

// A map of classes holds a pixel's class as one byte: the class plus one, 0
// for none.
unsigned char codeOf(DefectClass c) {
  return static_cast<unsigned char>(static_cast<int>(c) + 1);
}
DefectClass classOf(unsigned char code) {
  return static_cast<DefectClass>(code - 1);
}

// How many pixels of each run of `span` lines (1 or 2; the run's first line
// indexes the counts) stand above and below both lines bordering the run:
// each row read once, in memory order, two pixels at a time.
void countRuns(const Grid& g, const std::vector<double>& v, double t, bool columns, int span,
               std::vector<std::uint64_t>& hot, std::vector<std::uint64_t>& cold) {
  const auto w = static_cast<std::size_t>(g.width);
  const auto s = static_cast<std::size_t>(span);
  if (columns) {
    if (w < s + 2) return;
    for (int y = 0; y < g.height; ++y) {
      const double* row = &v[g.at(0, y)];
      // Run start x from 1: its lines x .. x+span-1 between x-1 and x+span.
      for (std::size_t k = 0; k < s; ++k) {
        countEach(row + 1 + k, row, row + 1 + s, w - 1 - s, t, &hot[1], &cold[1]);
      }
    }
    return;
  }
  for (int y = 1; y + span < g.height; ++y) {
    const double* before = &v[g.at(0, y - 1)];
    const double* after = &v[g.at(0, y + span)];
    for (int k = 0; k < span; ++k) {
      countAll(&v[g.at(0, y + k)], before, after, w, t, hot[y], cold[y]);
    }
  }
}

// Line defects: runs of one or two adjacent columns (rows) whose pixels,
// more than half of them, stand above or below both lines bordering the run.
// A scene's edge is a step, one side lower and one higher, and never counts.
// A line at the frame's border has one neighbour only, which can't tell it
// from the scene's own gradient there: it is not judged. A pair is looked for
// only where neither of its lines is one already.
void findLines(const Grid& g, const std::vector<double>& v, double t, bool columns,
               std::vector<LineDefect>& lines) {
  const int count = columns ? g.width : g.height, length = columns ? g.height : g.width;
  const auto at = [&](int line, int along) {
    return columns ? g.at(line, along) : g.at(along, line);
  };
  // From one line to the next: the next pixel of a row, or the row below.
  const std::size_t across = columns ? 1 : static_cast<std::size_t>(g.width);
  // Whether pixel i, the k-th of a run of `span` lines, stands above (sign
  // -1: below) both lines bordering the run by more than t.
  const auto stands = [&](std::size_t i, int k, int span, int sign) {
    return standsAbove(sign * v[i], sign * v[i - across * static_cast<std::size_t>(k + 1)],
                       sign * v[i + across * static_cast<std::size_t>(span - k)], t);
  };
  std::vector<char> found(static_cast<std::size_t>(count), 0);
  std::vector<LineDefect> these;
  for (int span = 1; span <= 2; ++span) {
    std::vector<std::uint64_t> hot(static_cast<std::size_t>(count), 0), cold(hot);
    countRuns(g, v, t, columns, span, hot, cold);
    for (int line = 1; line + span < count; ++line) {
      if (std::any_of(found.begin() + line, found.begin() + line + span, [](char f) { return f; }))
        continue;
      for (const auto& [sign, name] :
           {std::pair{1, DefectClass::hot}, std::pair{-1, DefectClass::cold}}) {
        const std::uint64_t standing = sign > 0 ? hot[line] : cold[line];
        if (2 * standing <= static_cast<std::uint64_t>(span) * static_cast<std::uint64_t>(length))
          continue;
        std::vector<std::size_t> out;
        for (int along = 0; along < length; ++along) {
          for (int k = 0; k < span; ++k) {
            const std::size_t i = at(line + k, along);
            if (stands(i, k, span, sign)) out.push_back(i);
          }
        }
        std::sort(out.begin(), out.end());
        these.push_back({columns, line, span, name, std::move(out)});
        std::fill(found.begin() + line, found.begin() + line + span, 1);
        break;
      }
    }
  }
  std::sort(these.begin(), these.end(),
            [](const LineDefect& a, const LineDefect& b) { return a.index < b.index; });
  std::move(these.begin(), these.end(), std::back_inserter(lines));
}

// Clears every pixel's kSeen, eight at a time.
void forgetSeen(std::vector<unsigned char>& marks) {
  constexpr std::uint64_t kKept = ~(0x0101010101010101ULL * kSeen);
  std::size_t i = 0;
  for (; i + 8 <= marks.size(); i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, &marks[i], sizeof eight);
    eight &= kKept;
    std::memcpy(&marks[i], &eight, sizeof eight);
  }
  for (; i < marks.size(); ++i) marks[i] &= static_cast<unsigned char>(~kSeen);
}

// Calls `keep` with each group of 8-connected pixels that `bit` marks, up to
// `most` of them (a larger one is no group of a few pixels).
template <typename Keep>
void forEachGroup(const Grid& g, std::vector<unsigned char>& marks, unsigned char bit,
                  std::size_t most, Keep keep) {
  std::vector<std::size_t> group;
  // Marks are few: eight pixels without the bit are passed over at once.
  const std::uint64_t anyOfEight = 0x0101010101010101ULL * bit;
  for (std::size_t start = 0; start < marks.size(); ++start) {
    if (start % 8 == 0 && start + 8 <= marks.size()) {
      std::uint64_t eight;
      std::memcpy(&eight, &marks[start], sizeof eight);
      if ((eight & anyOfEight) == 0) {
        start += 7;
        continue;
      }
    }
    if ((marks[start] & (bit | kSeen)) != bit) continue;
    group.assign(1, start);
    marks[start] |= kSeen;
    for (std::size_t k = 0; k < group.size(); ++k) {
      const int x = static_cast<int>(group[k] % g.width), y = static_cast<int>(group[k] / g.width);
      g.neighbours(x, y, [&](int nx, int ny) {
        const std::size_t j = g.at(nx, ny);
        if ((marks[j] & (bit | kSeen)) == bit) {
          marks[j] |= kSeen;
          group.push_back(j);
        }
      });
    }
    if (group.size() <= most) keep(group);
  }
  forgetSeen(marks);
}

// The largest of `value` over the pixels bordering `group`; -inf for none.
template <typename Value>
double largestAround(const Grid& g, const std::vector<std::size_t>& group, Value value) {
  double largest = -HUGE_VAL;
  for (const std::size_t i : group) {
    g.neighbours(static_cast<int>(i % g.width), static_cast<int>(i / g.width), [&](int nx, int ny) {
      const std::size_t j = g.at(nx, ny);
      if (std::find(group.begin(), group.end(), j) == group.end()) {
        largest = std::max(largest, value(j));
      }
    });
  }
  return largest;
}

// Whether the group fits a cluster's box.
bool withinCluster(const Grid& g, const std::vector<std::size_t>& group) {
  int left = g.width, right = -1, top = g.height, bottom = -1;
  for (const std::size_t i : group) {
    const int x = static_cast<int>(i % g.width), y = static_cast<int>(i / g.width);
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  return right - left < kClusterSide && bottom - top < kClusterSide;
}

// Marks the pixels that may belong to a hot or a cold cluster: those not
// taken that stand out from their neighbours' median or from their rim, by
// more than t.
void markClusterCandidates(const Grid& g, const std::vector<double>& v,
                           const std::vector<double>& standing, double t,
                           std::vector<unsigned char>& marks) {
  const auto w = static_cast<std::size_t>(g.width);
  // A pixel near the border, with the part of its rim inside the frame.
  const auto edge = [&](int x, int y) {
    const std::size_t i = g.at(x, y);
    if (marks[i] & kTaken) return;
    std::int64_t rim = 0, below = 0, above = 0;
    for (const Offset o : kRim) {
      if (!g.inside(x + o.dx, y + o.dy)) continue;
      ++rim;
      compareWithRim(v[i], v[g.at(x + o.dx, y + o.dy)], t, below, above);
    }
    marks[i] |= clusterCandidate(standing[i], below, above, rim, t);
  };
  for (int y = 0; y < g.height; ++y) {
    if (y < 2 || y + 2 >= g.height || g.width <= 4) {
      for (int x = 0; x < g.width; ++x) edge(x, y);
      continue;
    }
    edge(0, y), edge(1, y);
    const std::size_t i = g.at(2, y);
    rimCandidates(&v[i], &standing[i], w - 4, w, t, &marks[i]);
    edge(g.width - 2, y), edge(g.width - 1, y);
  }
}

// Clusters of 1 to 9 pixels within a 3x3 box, each member above (sign +1) or
// below (-1) every pixel bordering the cluster by more than t: connected sets
// of the candidates that `bit` marks. Calls `found` with each.
template <typename Found>
void findClusters(const Grid& g, const std::vector<double>& v, std::vector<unsigned char>& marks,
                  unsigned char bit, double t, int sign, Found found) {
  forEachGroup(g, marks, bit, kMostInCluster, [&](const std::vector<std::size_t>& group) {
    if (!withinCluster(g, group)) return;
    double weakest = HUGE_VAL;
    for (const std::size_t i : group) weakest = std::min(weakest, sign * v[i]);
    if (weakest > largestAround(g, group, [&](std::size_t j) { return sign * v[j]; }) + t) {
      found(group);
    }
  });
}

}  // namespace

Defects findDefects(const std::vector<double>& means, int width, int height,
                    const DefectRules& rules, const PixelHistory* history) {
  const Grid g{width, height};
  Defects d;
  const double medianNoise = history ? history->medianNoise : 0;
  const std::vector<double> standing = standings(g, means);
  d.threshold = rules.above * std::max(medianNoise, robustSpread(standing));
  findLines(g, means, d.threshold, true, d.lines);
  findLines(g, means, d.threshold, false, d.lines);

  // Each pixel gets one class: a line's pixels belong to the line.
  std::vector<unsigned char> why(means.size(), 0), marks(means.size(), 0);
  for (const LineDefect& line : d.lines) {
    for (const std::size_t i : line.pixels) marks[i] |= kTaken;
  }
  const auto mark = [&](const std::vector<std::size_t>& group, DefectClass name) {
    for (const std::size_t i : group) {
      if (marks[i] & kTaken) continue;
      marks[i] |= kTaken;
      why[i] = codeOf(name);
    }
  };
  if (history != nullptr) {
    const PixelHistory& h = *history;
    const double l = static_cast<double>(h.frames);
    d.stuckJudged = h.frames > 1 && std::pow(h.repeatRate, l - 1) < kStuckByChance;
    d.noisyJudged = h.frames >= kFramesForNoisy;
    if (d.stuckJudged) {
      // Every pixel that held still, so that a still region (clipped at the
      // converter's top, say) is one large group, not a crowd of stuck ones.
      for (std::size_t i = 0; i < marks.size(); ++i) marks[i] |= h.unchanged[i] ? kStill : 0;
      forEachGroup(g, marks, kStill, kMostInGroup,
                   [&](const auto& group) { mark(group, DefectClass::stuck); });
    }
    if (d.noisyJudged && medianNoise > 0) {
      const double n = rules.noisyAbove;
      for (std::size_t i = 0; i < marks.size(); ++i) {
        marks[i] |= !(marks[i] & kTaken) && h.noise[i] > n * medianNoise ? kLoud : 0;
      }
      forEachGroup(g, marks, kLoud, kMostInGroup, [&](const std::vector<std::size_t>& group) {
        double quietest = HUGE_VAL;
        for (const std::size_t i : group) quietest = std::min(quietest, h.noise[i]);
        if (quietest > n * largestAround(g, group, [&](std::size_t j) { return h.noise[j]; })) {
          mark(group, DefectClass::noisy);
        }
      });
    }
  }
  // Both kinds of cluster from the same candidates, hot first: a pixel found
  // in both is hot.
  markClusterCandidates(g, means, standing, d.threshold, marks);
  for (const auto& [sign, bit, name] : {std::tuple{1, kHotCandidate, DefectClass::hot},
                                        std::tuple{-1, kColdCandidate, DefectClass::cold}}) {
    findClusters(g, means, marks, bit, d.threshold, sign,
                 [&](const std::vector<std::size_t>& group) {
                   for (const std::size_t i : group) {
                     if (why[i] == 0) why[i] = codeOf(name);
                   }
                 });
  }
  for (std::size_t i = 0; i < means.size(); ++i) {
    if (why[i] == 0) continue;
    const DefectClass w = classOf(why[i]);
    d.pixels.push_back({static_cast<int>(i % width), static_cast<int>(i / width), w});
    (w == DefectClass::stuck   ? d.stuck
     : w == DefectClass::noisy ? d.noisy
     : w == DefectClass::hot   ? d.hot
                               : d.cold) += 1;
  }
  return d;
}

std::vector<DefectPixel> Defects::everyPixel(int width, int height) const {
  std::vector<unsigned char> why(static_cast<std::size_t>(width) * height, 0);
  for (const LineDefect& line : lines) {
    for (const std::size_t i : line.pixels) why[i] = codeOf(line.direction());
  }
  for (const DefectPixel& p : pixels)
    why[static_cast<std::size_t>(p.y) * width + p.x] = codeOf(p.why);
  std::vector<DefectPixel> all;
  for (std::size_t i = 0; i < why.size(); ++i) {
    if (why[i] != 0) {
      all.push_back({static_cast<int>(i % width), static_cast<int>(i / width), classOf(why[i])});
    }
  }
  return all;
}

}  // namespace thermal_frame

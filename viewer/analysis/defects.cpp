#include "viewer/analysis/defects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <tuple>

#include "stats/figures.h"
#include "viewer/analysis/grid.h"

namespace thermal_frame {

namespace {

// The most pixels a stuck or noisy group, and a hot or cold cluster, holds;
// a cluster fits a box of kClusterSide a side.
constexpr std::size_t kMostInGroup = 4, kMostInCluster = 9;
constexpr int kClusterSide = 3;

// Two doubles, a mask of two lanes (all ones where a comparison holds) and
// two counts, in one SSE register: the line rules and the rim's comparisons
// two pixels at a time (GCC's vector extension: the plain loops stay scalar,
// their comparisons' results being wider than the counts they add to).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using PairMask = std::int64_t __attribute__((vector_size(2 * sizeof(double))));
using PairCount = std::uint64_t __attribute__((vector_size(2 * sizeof(double))));

Pair pairAt(const double* at) {
  Pair p;
  std::memcpy(&p, at, sizeof p);
  return p;
}

// The median of 8 values: the mean of the 4th and 5th smallest, by a fixed
// network of compare-exchanges (no branch, the same result as any sort); of
// two pixels' values at once in a Pair, lane by lane. Each exchange is
// std::min and std::max as they are written, which SSE's minpd and maxpd are.
template <typename Value>
Value medianOfEight(std::array<Value, 8> v) {
  const auto order = [&v](int a, int b) {
    const Value low = v[b] < v[a] ? v[b] : v[a], high = v[a] < v[b] ? v[b] : v[a];
    v[a] = low;
    v[b] = high;
  };
  // Batcher's odd-even merge sort for 8: 19 compare-exchanges.
  order(0, 1), order(2, 3), order(4, 5), order(6, 7);
  order(0, 2), order(1, 3), order(4, 6), order(5, 7);
  order(1, 2), order(5, 6);
  order(0, 4), order(1, 5), order(2, 6), order(3, 7);
  order(2, 4), order(3, 5);
  order(1, 2), order(3, 4), order(5, 6);
  return (v[3] + v[4]) / 2;
}

// The standings of the `n` pixels from `v` of a row inside the frame's
// border, rows `w` apart, into `out`: two pixels at a time.
void interiorStandings(const double* v, std::size_t n, std::size_t w, double* out) {
  const double *up = v - w, *down = v + w;
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const Pair median = medianOfEight<Pair>(
        {pairAt(up + x - 1), pairAt(up + x), pairAt(up + x + 1), pairAt(v + x - 1),
         pairAt(v + x + 1), pairAt(down + x - 1), pairAt(down + x), pairAt(down + x + 1)});
    const Pair standing = pairAt(v + x) - median;
    std::memcpy(out + x, &standing, sizeof standing);
  }
  for (; x < n; ++x) {
    out[x] = v[x] - medianOfEight<double>({up[x - 1], up[x], up[x + 1], v[x - 1], v[x + 1],
                                           down[x - 1], down[x], down[x + 1]});
  }
}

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

// What the rules note of each pixel, bits of one byte: whether it may belong
// to a hot or a cold cluster, held still, is loud, is taken by a class
// already, and whether a search for groups has seen it.
constexpr unsigned char kHotCandidate = 1, kColdCandidate = 2, kStill = 4, kLoud = 8, kTaken = 16,
                        kSeen = 128;

// The line rule for one pixel: whether `here` stands above both `before`
// and `after` by more than t (all three negated: below them).
bool standsAbove(double here, double before, double after, double t) {
  return here > before + t && here > after + t;
}

// 1 in each lane where both masks hold, else 0: their lanes are 0 or -1, so
// the negated sum is 2 only there. (GCC 12 makes scalar code of `a & b`.)
PairCount both(PairMask a, PairMask b) {
  return __builtin_convertvector(-a - b, PairCount) >> 1;
}

// Whether each of `n` pixels `here` stands above (hot) or below (cold) both
// its pixel `before` and its pixel `after` by more than t, as standsAbove has
// it, comparison for comparison. `add` takes each pair's
// counts and the index of its first pixel.
template <typename Add>
[[gnu::always_inline]] inline void standingPairs(const double* here, const double* before,
                                                 const double* after, std::size_t n, double t,
                                                 Add add) {
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const Pair h = pairAt(here + x), b = pairAt(before + x), a = pairAt(after + x);
    add(x, both(h > b + t, h > a + t), both(-h > -b + t, -h > -a + t));
  }
  for (; x < n; ++x) {
    const double h = here[x], b = before[x], a = after[x];
    add(x, PairCount{standsAbove(h, b, a, t), 0}, PairCount{standsAbove(-h, -b, -a, t), 0});
  }
}

// Counts into hot[k] and cold[k], pixel by pixel, of n pixels in a row.
void countEach(const double* here, const double* before, const double* after, std::size_t n,
               double t, std::uint64_t* hot, std::uint64_t* cold) {
  const auto add = [](std::uint64_t* at, PairCount lanes) {
    PairCount count;
    std::memcpy(&count, at, sizeof count);
    count += lanes;
    std::memcpy(at, &count, sizeof count);
  };
  standingPairs(here, before, after, n, t, [&](std::size_t x, PairCount h, PairCount c) {
    if (x + 2 <= n) {
      add(hot + x, h);
      add(cold + x, c);
    } else {
      hot[x] += h[0];
      cold[x] += c[0];
    }
  });
}

// Counts of all n pixels into one hot and one cold total.
void countAll(const double* here, const double* before, const double* after, std::size_t n,
              double t, std::uint64_t& hot, std::uint64_t& cold) {
  PairCount h{}, c{};
  standingPairs(here, before, after, n, t, [&](std::size_t, PairCount hh, PairCount cc) {
    h += hh;
    c += cc;
  });
  hot += h[0] + h[1];
  cold += c[0] + c[1];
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

// Whether more than half of the pixels two steps from (x, y), the rim of its
// 5x5 box, stand below it by more than t (hot), and whether more than half
// stand above it by more than t (cold), as candidate bits: the pixels of a
// cluster up to 3x3 have their neighbours in the cluster, but their rim
// mostly outside it. Both from one read of the rim.
unsigned char rimCandidate(const Grid& g, const std::vector<double>& v, int x, int y, double t) {
  const double here = v[g.at(x, y)];
  int rim = 0, below = 0, above = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if ((std::abs(dx) != 2 && std::abs(dy) != 2) || !g.inside(x + dx, y + dy)) continue;
      const double r = v[g.at(x + dx, y + dy)];
      ++rim;
      below += here > r + t;
      above += -here > -r + t;
    }
  }
  return (2 * below > rim ? kHotCandidate : 0) | (2 * above > rim ? kColdCandidate : 0);
}

// The same for the pixels of one row inside the frame's border, two from
// each edge: `n` pixels from `v`, each with its whole rim of 16 pixels, read
// without checks, rows `w` apart; `standing` is how far each stands from its
// neighbours' median, and a pixel `marks` takes already is no candidate.
void rimCandidates(const double* v, const double* standing, std::size_t n, std::size_t w, double t,
                   unsigned char* marks) {
  // The rim's five rows, from its top left corner.
  const double* r0 = v - 2 * w - 2;
  const double *r1 = r0 + w, *r2 = r1 + w, *r3 = r2 + w, *r4 = r3 + w;
  const auto candidate = [&](std::size_t x, std::int64_t below, std::int64_t above) {
    if (marks[x] & kTaken) return;
    const bool hot = standing[x] > t || 2 * below > 16, cold = -standing[x] > t || 2 * above > 16;
    marks[x] |= (hot ? kHotCandidate : 0) | (cold ? kColdCandidate : 0);
  };
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const Pair here = pairAt(v + x), there = -here;
    PairMask below{}, above{};
    // Each comparison as the scalar rule makes it, here > r + t and
    // -here > -r + t, lane by lane: a true one adds -1.
    const auto compare = [&](const double* at) {
      const Pair r = pairAt(at);
      below += here > r + t;
      above += there > -r + t;
    };
    compare(r0 + x), compare(r0 + x + 1), compare(r0 + x + 2), compare(r0 + x + 3);
    compare(r0 + x + 4), compare(r1 + x), compare(r1 + x + 4), compare(r2 + x);
    compare(r2 + x + 4), compare(r3 + x), compare(r3 + x + 4), compare(r4 + x);
    compare(r4 + x + 1), compare(r4 + x + 2), compare(r4 + x + 3), compare(r4 + x + 4);
    candidate(x, -below[0], -above[0]);
    candidate(x + 1, -below[1], -above[1]);
  }
  for (; x < n; ++x) {
    const double here = v[x];
    std::int64_t below = 0, above = 0;
    for (const double* row : {r0, r4}) {
      for (std::size_t k = 0; k < 5; ++k) {
        below += here > row[x + k] + t;
        above += -here > -row[x + k] + t;
      }
    }
    for (const double* row : {r1, r2, r3}) {
      for (const std::size_t k : {std::size_t{0}, std::size_t{4}}) {
        below += here > row[x + k] + t;
        above += -here > -row[x + k] + t;
      }
    }
    candidate(x, below, above);
  }
}

// Marks the pixels that may belong to a hot or a cold cluster: those not
// taken that stand out from their neighbours' median or from their rim, by
// more than t.
void markClusterCandidates(const Grid& g, const std::vector<double>& v,
                           const std::vector<double>& standing, double t,
                           std::vector<unsigned char>& marks) {
  const auto w = static_cast<std::size_t>(g.width);
  const auto edge = [&](int x, int y) {
    const std::size_t i = g.at(x, y);
    if (marks[i] & kTaken) return;
    // A NaN (no neighbour) compares false.
    marks[i] |= rimCandidate(g, v, x, y, t) | (standing[i] > t ? kHotCandidate : 0) |
                (-standing[i] > t ? kColdCandidate : 0);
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

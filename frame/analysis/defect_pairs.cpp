#include "frame/analysis/defect_pairs.h"

#include <array>
#include <cstring>

#include "frame/analysis/defect_rules.h"

namespace thermal_frame {

namespace {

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

// The line rule over `n` pixels, two at a time: `add` takes each pair's
// counts, hot and cold, and the index of its first pixel (a last odd pixel
// alone, in a pair's first lane).
template <typename Add>
[[gnu::always_inline]] inline void standingPairs(const double* here, const double* before,
                                                 const double* after, std::size_t n, double t,
                                                 Add add) {
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const Pair h = pairAt(here + x), b = pairAt(before + x), a = pairAt(after + x);
    add(x, standsAbove(h, b, a, t), standsAbove(-h, -b, -a, t));
  }
  for (; x < n; ++x) {
    const double h = here[x], b = before[x], a = after[x];
    add(x, PairCount{standsAbove(h, b, a, t), 0}, PairCount{standsAbove(-h, -b, -a, t), 0});
  }
}

}  // namespace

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

void rimCandidates(const double* v, const double* standing, std::size_t n, std::size_t w, double t,
                   unsigned char* marks) {
  // Where each pixel of the rim lies from the pixel, in the row's memory.
  std::array<std::ptrdiff_t, kRim.size()> at{};
  for (std::size_t k = 0; k < kRim.size(); ++k) {
    at[k] = static_cast<std::ptrdiff_t>(kRim[k].dy) * static_cast<std::ptrdiff_t>(w) + kRim[k].dx;
  }
  constexpr auto rim = static_cast<std::int64_t>(kRim.size());
  const auto candidate = [&](std::size_t x, std::int64_t below, std::int64_t above) {
    if (marks[x] & kTaken) return;
    marks[x] |= clusterCandidate(standing[x], below, above, rim, t);
  };
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const Pair here = pairAt(v + x);
    PairMask below{}, above{};
#pragma GCC unroll 16
    for (std::size_t k = 0; k < kRim.size(); ++k) {
      compareWithRim(here, pairAt(v + x + at[k]), t, below, above);
    }
    candidate(x, -below[0], -above[0]);
    candidate(x + 1, -below[1], -above[1]);
  }
  for (; x < n; ++x) {
    std::int64_t below = 0, above = 0;
    for (std::size_t k = 0; k < kRim.size(); ++k) {
      compareWithRim(v[x], v[static_cast<std::ptrdiff_t>(x) + at[k]], t, below, above);
    }
    candidate(x, below, above);
  }
}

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

}  // namespace thermal_frame

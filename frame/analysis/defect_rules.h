// The per-pixel defect rules, each written once, for one pixel's value (a
// double) or for two pixels' at a time (a Pair in an SSE register): the
// plain loops of defects.cpp and the two-pixel kernels of defect_pairs.cpp
// both call them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace thermal_frame {

// Two doubles, a mask of two lanes (all ones where a comparison holds) and
// two counts, in one SSE register (GCC's vector extension).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using PairMask = std::int64_t __attribute__((vector_size(2 * sizeof(double))));
using PairCount = std::uint64_t __attribute__((vector_size(2 * sizeof(double))));

// What the rules note of each pixel, bits of one byte: whether it may belong
// to a hot or a cold cluster, held still, is loud, is taken by a class
// already, and whether a search for groups has seen it.
constexpr unsigned char kHotCandidate = 1, kColdCandidate = 2, kStill = 4, kLoud = 8, kTaken = 16,
                        kSeen = 128;

// Whether two comparisons both hold: of one pixel, a bool; of a pair, 1 in
// each lane where both masks hold, else 0. The masks' lanes are 0 or -1, so
// the negated sum is 2 only there (GCC 12 makes scalar code of `a & b`).
inline bool both(bool a, bool b) {
  return a && b;
}
inline PairCount both(PairMask a, PairMask b) {
  return __builtin_convertvector(-a - b, PairCount) >> 1;
}

// The line rule for one pixel (a pair of pixels): whether `here` stands
// above both `before` and `after` by more than t. All three negated: below
// them.
template <typename Value>
auto standsAbove(Value here, Value before, Value after, double t) {
  return both(here > before + t, here > after + t);
}

// A pixel's offset from another.
struct Offset {
  int dx, dy;
};

// The rim of a pixel's 5x5 box: the 16 pixels two steps from it, in row
// order. The pixels of a cluster up to 3x3 have their neighbours in the
// cluster, but their rim mostly outside it.
constexpr std::array<Offset, 16> kRim = [] {
  std::array<Offset, 16> rim{};
  std::size_t n = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (std::abs(dx) == 2 || std::abs(dy) == 2) rim[n++] = {dx, dy};
    }
  }
  return rim;
}();

// The rim rule's comparisons of `here` with one pixel `r` of its rim: one
// more in `below` where it stands above r by more than t (as a hot
// cluster's pixel does), one more in `above` where it stands below r by
// more than t. Of a pair, lane by lane, a true comparison adding -1.
template <typename Value, typename Count>
void compareWithRim(Value here, Value r, double t, Count& below, Count& above) {
  below += here > r + t;
  above += -here > -r + t;
}

// A pixel not taken yet is a candidate for a hot (cold) cluster when it
// stands above (below) its neighbours' median by more than t, or when more
// than half of the `rim` pixels of its rim it has stand below (above) it by
// more than t, `below` (`above`) of them. A NaN standing (no neighbour)
// compares false.
inline unsigned char clusterCandidate(double standing, std::int64_t below, std::int64_t above,
                                      std::int64_t rim, double t) {
  const bool hot = standing > t || 2 * below > rim, cold = -standing > t || 2 * above > rim;
  return static_cast<unsigned char>((hot ? kHotCandidate : 0) | (cold ? kColdCandidate : 0));
}

}  // namespace thermal_frame

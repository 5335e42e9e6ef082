#include "stats/figures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Each value as an unsigned key in the values' order, so that a median is
// found digit by digit of the keys, a few reads of the values, with neither
// a copy of them nor a sort. kLeftOut marks a value left out (a NaN of a
// magnitude), above every key.
using Key = std::uint64_t;
constexpr Key kSign = Key{1} << 63, kLeftOut = ~Key{0};

struct Ordered {
  // Negative values reversed below the positive ones: -0 just below +0.
  static Key key(double v) {
    const auto bits = std::bit_cast<Key>(v);
    return (bits & kSign) != 0 ? ~bits : bits | kSign;
  }
  static double value(Key k) { return std::bit_cast<double>((k & kSign) != 0 ? k & ~kSign : ~k); }
};

struct Magnitude {
  static Key key(double v) {
    const Key bits = std::bit_cast<Key>(v) & ~kSign;
    return bits > std::bit_cast<Key>(HUGE_VAL) ? kLeftOut : bits;  // a NaN
  }
  static double value(Key k) { return std::bit_cast<double>(k); }
};

// Up to this many keys are gathered and put in order by nth_element; a larger
// set is first narrowed to the keys that share the median's leading digits.
constexpr std::size_t kGathered = 4096;
constexpr int kDigitBits = 11;
constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;

// The median of the keys that `Keys` makes of `values`, those it leaves out
// aside.
template <typename Keys>
double medianOfKeys(const std::vector<double>& values) {
  // The keys still looked at share `prefix` on the bits of `fixed`; `rank`
  // is the median's among them, and `count` how many they are.
  Key prefix = 0, fixed = 0;
  std::size_t total = values.size(), count = total, rank = 0;
  for (int shift = 64; count > kGathered && fixed != ~Key{0};) {
    const int bits = std::min(kDigitBits, shift);
    shift -= bits;
    const Key digitMask = (Key{1} << bits) - 1;
    // One slot more, for the keys left out or outside the prefix: no branch
    // a key.
    std::array<std::size_t, kDigits + 1> counts{};
    for (const double v : values) {
      const Key k = Keys::key(v);
      const bool in = k != kLeftOut && (k & fixed) == prefix;
      ++counts[in ? static_cast<std::size_t>((k >> shift) & digitMask) : kDigits];
    }
    if (fixed == 0) {
      total = values.size() - counts[kDigits];
      if (total == 0) return 0;
      rank = total / 2;
    }
    std::size_t digit = 0;
    for (; rank >= counts[digit]; ++digit) rank -= counts[digit];
    count = counts[digit];
    prefix |= static_cast<Key>(digit) << shift;
    fixed |= digitMask << shift;
    // Many keys left to tell apart may be a run of one value (common where
    // the values are few), which needs no more digits.
    if (count > kGathered) {
      Key first = kLeftOut;
      bool run = true;
      for (std::size_t i = 0; i < values.size() && run; ++i) {
        const Key k = Keys::key(values[i]);
        if (k == kLeftOut || (k & fixed) != prefix) continue;
        if (first == kLeftOut) first = k;
        run = k == first;
      }
      if (run) {
        prefix = first;
        fixed = ~Key{0};
      }
    }
  }
  // The largest key below those looked at: the one below the median when
  // the median is the smallest of them.
  const auto largestBelow = [&] {
    Key lower = 0;
    for (const double v : values) {
      const Key k = Keys::key(v);
      if (k < prefix) lower = std::max(lower, k);
    }
    return Keys::value(lower);
  };
  if (fixed == ~Key{0}) {  // every key looked at is `prefix`
    const double upper = Keys::value(prefix);
    if (total % 2 == 1) return upper;
    return ((rank > 0 ? upper : largestBelow()) + upper) / 2;
  }
  std::vector<Key> gathered;
  gathered.reserve(count);
  for (const double v : values) {
    const Key k = Keys::key(v);
    if (k != kLeftOut && (k & fixed) == prefix) gathered.push_back(k);
  }
  if (fixed == 0) {  // a set small enough to gather whole
    total = gathered.size();
    if (total == 0) return 0;
    rank = total / 2;
  }
  const auto middle = gathered.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(gathered.begin(), middle, gathered.end());
  const double upper = Keys::value(*middle);
  if (total % 2 == 1) return upper;
  const double lower =
      rank > 0 ? Keys::value(*std::max_element(gathered.begin(), middle)) : largestBelow();
  return (lower + upper) / 2;
}

}  // namespace

double median(const std::vector<double>& values) {
  if (std::none_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) {
    return medianOfKeys<Ordered>(values);
  }
  // A NaN has no place in the order: the median is then the value
  // nth_element leaves in the middle.
  std::vector<double> copy = values;
  const std::size_t middle = copy.size() / 2;
  std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(middle), copy.end());
  const double upper = copy[middle];
  if (copy.size() % 2 == 1) return upper;
  return (*std::max_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(middle)) +
          upper) /
         2;
}

double medianMagnitude(const std::vector<double>& values) {
  return medianOfKeys<Magnitude>(values);
}

double meanOf(const std::vector<double>& values, double from) {
  double sum = 0;
  for (const double v : values) sum += v - from;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double varianceAbout(const std::vector<double>& values, double mean, double from) {
  double sum = 0;
  for (const double v : values) sum += (v - from - mean) * (v - from - mean);
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double lessNoise(double variance, double noise, double samples) {
  return variance - noise / samples;
}

double quantileOfSorted(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const double position = static_cast<double>(sorted.size() - 1) * fraction;
  const auto below = static_cast<std::size_t>(std::floor(position));
  if (below + 1 >= sorted.size()) return sorted.back();
  const double part = position - static_cast<double>(below);
  return sorted[below] + part * (sorted[below + 1] - sorted[below]);
}

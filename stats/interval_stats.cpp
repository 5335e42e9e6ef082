/*
 * A histogram of intervals: 1 us bins below 65,536 us, 1 ms bins beyond, with the last bin taking
 * everything longer. `at` walks the fine bins and then the coarse ones to find a rank, and a
 * coarse bin answers with its midpoint.
 */
#include "stats/interval_stats.h"

#include <algorithm>

IntervalStats::IntervalStats() : fine_(kFineBins), coarse_(kCoarseBins) {}

void IntervalStats::add(std::uint64_t us) {
  if (us < kFineBins) {
    ++fine_[us];
  } else {
    // For example, 70,123 us goes to bin 70.
    ++coarse_[std::min(us / 1000, kCoarseBins - 1)];
  }
  minimum_ = count_ == 0 ? us : std::min(minimum_, us);
  maximum_ = count_ == 0 ? us : std::max(maximum_, us);
  ++count_;
}

std::uint64_t IntervalStats::at(std::uint64_t rank) const {
  for (std::uint64_t us = 0; us < kFineBins; ++us) {
    if (rank < fine_[us]) return us;
    rank -= fine_[us];
  }
  for (std::uint64_t ms = 0; ms < kCoarseBins; ++ms) {
    // Bin 70 gives 70,500 us. The clamp makes a lone interval report itself exactly.
    if (rank < coarse_[ms]) return std::clamp(ms * 1000 + 500, minimum_, maximum_);
    rank -= coarse_[ms];
  }
  return maximum_;
}

std::uint64_t IntervalStats::countAbove(std::uint64_t us) const {
  std::uint64_t above = 0;
  for (std::uint64_t bin = us + 1; bin < kFineBins; ++bin) above += fine_[bin];
  for (std::uint64_t ms = 0; ms < kCoarseBins; ++ms) {
    if (ms * 1000 + 500 > us) above += coarse_[ms];
  }
  return above;
}

double IntervalStats::minimumMs() const {
  return static_cast<double>(minimum_) / 1000;
}

double IntervalStats::maximumMs() const {
  return static_cast<double>(maximum_) / 1000;
}

double IntervalStats::medianMs() const {
  if (count_ == 0) return 0;
  // A count of 4 averages ranks 1 and 2; a count of 5 uses rank 2 twice.
  const std::uint64_t low = at((count_ - 1) / 2), high = at(count_ / 2);
  return static_cast<double>(low + high) / 2000;
}

// The smallest, median and largest of many intervals, in memory that does
// not grow with their number.
#pragma once

#include <cstdint>
#include <vector>

class IntervalStats {
 public:
  IntervalStats();
  void add(std::uint64_t microseconds);
  std::uint64_t count() const { return count_; }
  // Exact below 65.536 ms, to the millisecond beyond (up to 65.536 s; longer
  // intervals count as that). Zero when nothing was added.
  double minimumMs() const;
  double medianMs() const;
  double maximumMs() const;
  // How many intervals were longer than `microseconds` (to the millisecond
  // beyond 65.536 ms).
  std::uint64_t countAbove(std::uint64_t microseconds) const;

 private:
  static constexpr std::uint64_t kFineBins = 65536;    // 1 us each
  static constexpr std::uint64_t kCoarseBins = 65536;  // 1 ms each, from 0
  std::vector<std::uint32_t> fine_, coarse_;
  std::uint64_t count_ = 0, minimum_ = 0, maximum_ = 0;
  std::uint64_t at(std::uint64_t rank) const;  // the rank-th smallest, from 0, in us
};

/*
 * Reads a recording's timing table frame by frame, gathering the intervals between successive
 * timestamps and the times of the frames asked for, then works out the rate, the intervals'
 * extremes and median, and the count of long gaps.
 */
#include "frame/analysis/timing.h"

#include <cmath>
#include <cstdint>

#include "formats/timing_table.h"
#include "stats/interval_stats.h"

namespace thermal_frame {

Result<Timing> readTiming(const std::string& path, long long frames,
                          const std::vector<long long>& held) {
  if (frames < 2) return Error{"one frame has no interval"};
  Timing timing;
  IntervalStats intervals;
  double first = 0, previous = 0;
  std::size_t next = 0;  // the next of `held`
  const Result<> read = readTimingTable(path, frames, [&](long long frame, double ms) {
    if (frame == 0) first = ms;
    // A while, not an if: a frame listed twice in `held` gets its time pushed twice.
    while (next < held.size() && held[next] == frame) {
      timing.heldMs.push_back(ms);
      ++next;
    }
    if (frame > 0) intervals.add(static_cast<std::uint64_t>(std::llround((ms - previous) * 1000)));
    previous = ms;
  });
  if (!read) return Error{read.error()};
  timing.fps = previous > first ? static_cast<double>(frames - 1) / ((previous - first) / 1000) : 0;
  timing.minMs = intervals.minimumMs();
  timing.medianMs = intervals.medianMs();
  timing.maxMs = intervals.maximumMs();
  // The median in ms times 1500 is 1.5 medians in the thousandths of a ms that the intervals were
  // added in.
  timing.gaps = intervals.countAbove(std::llround(intervals.medianMs() * 1500));
  return timing;
}

}  // namespace thermal_frame

/*
 * Prints the end-of-run summary from a Recording and its Tally. It shows the frame count with the
 * span and rate, then the skipped, empty and repeated counts, the interval statistics when there
 * are any, and whether and where the files were saved.
 */
#include "record/summary.h"

#include <cstdio>

#include "cli/text.h"

namespace thermal_record {

void printSummary(const Recording& recording, const Tally& tally, bool saved) {
  // The rate over the span the frames were read in: the wait that ended a
  // stalled stream is no part of it.
  const double seconds = (tally.lastAt - tally.firstAt).count() / 1000;
  const auto frames = recording.frames();
  std::printf("frames    %llu in %.3f s (%.2f per second)\n",
              static_cast<unsigned long long>(frames), seconds,
              seconds > 0 ? static_cast<double>(frames - 1) / seconds : 0.0);
  std::printf("skipped   %llu\n", static_cast<unsigned long long>(tally.skipped));
  std::printf("empty     %llu\n", static_cast<unsigned long long>(tally.empty));
  std::printf("repeated  %llu\n", static_cast<unsigned long long>(tally.repeated));
  // The interval line is printed only when the statistics hold at least one interval.
  if (tally.intervals.count() > 0) {
    std::printf("interval  min %.3f ms, median %.3f ms, max %.3f ms\n", tally.intervals.minimumMs(),
                tally.intervals.medianMs(), tally.intervals.maximumMs());
  } else {
    std::printf("interval  none (fewer than two frames)\n");
  }
  if (saved) {
    std::printf("saved     %s %s\n", printable(recording.npyPath()).c_str(),
                printable(recording.csvPath()).c_str());
  } else {
    std::printf("saved     nothing\n");
  }
}

}  // namespace thermal_record

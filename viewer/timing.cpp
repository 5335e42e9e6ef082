#include "viewer/timing.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "stats/interval_stats.h"

bool readTiming(const std::string& path, long long frames, Timing& timing, std::string& why,
                const std::vector<long long>* wanted, std::vector<double>* wantedMs) {
  std::size_t next = 0;  // the next of `wanted`
  // Only a regular file: the user named the recording, not this table, and a
  // FIFO or a device here must not hold the run up.
  int error = 0;
  std::FILE* in = openRegularFile(path.c_str(), error);
  if (in == nullptr) {
    why = error == EINVAL ? "not a regular file" : std::strerror(error);
    return false;
  }
  IntervalStats intervals;
  char line[256];
  long long rows = 0;
  double first = 0, previous = 0;
  bool ok = std::fgets(line, sizeof line, in) != nullptr &&
            std::strncmp(line, "frame,ms,announced", 18) == 0;
  if (!ok) why = "its first line is not frame,ms,announced";
  // A recording killed outright may have rows past the frames its header
  // claims: the first rows are those of the frames read.
  while (ok && rows < frames && std::fgets(line, sizeof line, in) != nullptr) {
    char* end = nullptr;
    const long long index = std::strtoll(line, &end, 10);
    double ms = 0;
    if (end != line && *end == ',') ms = std::strtod(end + 1, &end);
    if (index != rows || *end != ',' || !std::isfinite(ms) || (rows > 0 && ms < previous)) {
      why = "row " + std::to_string(rows + 1) + " is not a frame's row";
      ok = false;
      break;
    }
    if (rows == 0) first = ms;
    while (wanted != nullptr && next < wanted->size() && (*wanted)[next] == rows) {
      wantedMs->push_back(ms);
      ++next;
    }
    if (rows > 0) intervals.add(static_cast<std::uint64_t>(std::llround((ms - previous) * 1000)));
    previous = ms;
    ++rows;
  }
  std::fclose(in);
  if (ok && rows != frames) {
    why = "it has " + std::to_string(rows) + " rows for " + std::to_string(frames) + " frames";
    ok = false;
  }
  if (ok && rows < 2) {
    why = "one frame has no interval";
    ok = false;
  }
  if (!ok) {
    if (wantedMs != nullptr) wantedMs->clear();
    return false;
  }
  timing.fps = previous > first ? static_cast<double>(rows - 1) / ((previous - first) / 1000) : 0;
  timing.minMs = intervals.minimumMs();
  timing.medianMs = intervals.medianMs();
  timing.maxMs = intervals.maximumMs();
  timing.gaps = intervals.countAbove(std::llround(intervals.medianMs() * 1500));
  return true;
}

// The timing table beside a recording (NAME.csv: frame,ms,announced).
#pragma once

#include <string>
#include <vector>

struct Timing {
  double fps = 0;
  double minMs = 0, medianMs = 0, maxMs = 0;
  long long gaps = 0;  // intervals over 1.5 times the median
};

// Reads `path` for a recording of `frames` frames: its first `frames` rows.
// Yields false with the reason in `why` when the table is not a regular file,
// is malformed or has fewer rows.
// With `wanted` (frame numbers, ascending), also gives when each was read.
bool readTiming(const std::string& path, long long frames, Timing& timing, std::string& why,
                const std::vector<long long>* wanted = nullptr,
                std::vector<double>* wantedMs = nullptr);

// A raw dump as thermal-capture saves one: one frame's samples, little-endian,
// nothing before, between or after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/sample_kind.h"
#include "sdk/frame_format.h"

// What a dump of each kind holds, which is how a dump's kind is told.
constexpr long long dumpBytes(SampleKind kind) {
  return (kind == SampleKind::temperature ? 4LL : 2LL) * kFrameSamples;
}

// Saves a dump: `bytes` bytes of samples as they lie in memory under `name`,
// replacing an earlier file only once every byte is on disk (a short write
// never stands under the dump's name). Yields 0 or the errno value of the
// failure. Allocates nothing: the capture tool saves its dumps through it.
int saveRawDump(const char* name, const void* samples, std::size_t bytes);

// Samples from bytes as a file holds them (a dump, or a frame of a NumPy
// file of the same dtype), and back. A double holds every sample of either
// kind exactly; what is encoded must be such a sample, a whole number in the
// kind's range.
std::vector<double> decodeSamples(SampleKind kind, const std::string& bytes);
std::string encodeSamples(SampleKind kind, const std::vector<double>& samples);

// A raw dump as thermal-capture saves one: one frame's samples, little-endian,
// nothing before, between or after them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/sample_kind.h"
#include "sdk/frame_format.h"

// What a dump of each kind holds, which is how a dump's kind is told.
constexpr long long dumpBytes(SampleKind kind) {
  return (kind == SampleKind::temperature ? 4LL : 2LL) * kFrameSamples;
}

// Samples from bytes as a file holds them (a dump, or a frame of a NumPy
// file of the same dtype), and back. A double holds every sample of either
// kind exactly; what is encoded must be such a sample, a whole number in the
// kind's range.
std::vector<double> decodeSamples(SampleKind kind, const std::string& bytes);
std::string encodeSamples(SampleKind kind, const std::vector<double>& samples);

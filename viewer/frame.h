// A saved frame read back from its dump file, and what can be said of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/frame_format.h"

enum class FrameKind { temperature, filteredRaw };

struct Frame {
  FrameKind kind;
  int width;
  int height;
  std::vector<std::int64_t> samples;  // row by row, as the dump holds them
};

// The file sizes that tell the kinds of dump apart.
constexpr long long kTemperatureDumpBytes = 4LL * kFrameSamples;
constexpr long long kFilteredDumpBytes = 2LL * kFrameSamples;

struct FrameLoad {
  bool ok;
  Frame frame;
  std::string error;  // one line, when !ok
};

// Reads a dump from `in`, opened by the caller and named `path` in messages.
// `kind` forces the sample type; null picks it by the size.
FrameLoad loadFrame(std::FILE* in, const std::string& path, const FrameKind* kind, int width,
                    int height);

// A frame from its samples as files hold them (little-endian, 4 bytes for
// temperatures, 2 for filtered raw), and back.
Frame frameFromBytes(FrameKind kind, int width, int height, const std::string& bytes);
std::string bytesOf(const Frame& frame);

// Values in the user's units: sample * scale + offset.
struct Units {
  double scale = 1;
  double offset = 0;
  std::string name;
  double of(std::int64_t sample) const { return static_cast<double>(sample) * scale + offset; }
};

struct Extreme {
  std::int64_t sample;
  int x, y;         // first position in row order
  long long count;  // samples with this value
};

struct FrameStats {
  Extreme minimum, maximum;
  double mean;    // in samples' units
  double stddev;  // population standard deviation, in samples' units
};

FrameStats frameStats(const Frame& frame);

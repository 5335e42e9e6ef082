// NumPy files as thermal-frame reads them: what the header says, and how many
// whole frames the file really holds.
#pragma once

#include <cstdio>
#include <string>

#include "viewer/frame.h"

struct NpyLayout {
  FrameKind kind;
  int width = 0, height = 0;
  bool sequence = false;     // (frames, height, width); else one (height, width) frame
  long long claimed = 0;     // frames the header claims
  long long present = 0;     // whole frames the file holds, at most `claimed`
  long long dataOffset = 0;  // where the first frame starts
  int sampleBytes = 0;
};

// The most pixels a frame may have: the analysis keeps a few numbers per
// pixel, and this bounds them.
constexpr long long kMaxFramePixels = 1 << 22;

// Reads the header of `in` (a file of `size` bytes). On failure yields false
// with one line in `error`. Takes format versions 1 to 3, dtype <i4 and <u2,
// C order only.
bool readNpyHeader(std::FILE* in, long long size, const std::string& path, NpyLayout& layout,
                   std::string& error);

// Whether the file starts as a NumPy file does.
bool looksLikeNpy(const std::string& firstBytes);

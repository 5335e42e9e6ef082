// NumPy files (.npy) of frames: the header thermal-record writes, and the
// reader thermal-frame uses, which also reads what NumPy itself writes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/sample_kind.h"

// The header thermal-record writes is always this long, whatever the count:
// it is rewritten in place as a recording grows, and the data starts at a
// multiple of 64 bytes.
constexpr std::size_t kNpyHeaderBytes = 128;

// The header (format 1.0) of `frames` frames of height x width samples of
// `kind`, in C order.
std::array<char, kNpyHeaderBytes> npyHeader(SampleKind kind, std::uint64_t frames, int height,
                                            int width);

// A whole NumPy file (format 1.0, C order) of `data`, already in the bytes of
// `descr` ("<f8"), in an array of `shape`.
std::string npyFile(std::string_view descr, std::initializer_list<long long> shape,
                    std::string_view data);

// What a header says, and how many whole frames the file really holds.
struct NpyLayout {
  SampleKind kind = SampleKind::temperature;
  int width = 0, height = 0;
  bool sequence = false;     // (frames, height, width); else one (height, width) frame
  long long claimed = 0;     // frames the header claims
  long long present = 0;     // whole frames the file holds, at most `claimed`
  long long dataOffset = 0;  // where the first frame starts
  long long frameBytes = 0;
};

// The most pixels a frame may have: the analysis keeps a few numbers per
// pixel, and this bounds them.
constexpr long long kMaxFramePixels = 1 << 22;

// Any array's header: its dtype, its shape and where its data starts.
struct NpyArray {
  std::string descr;             // "<f8"; empty when not written as a string
  std::string descrText;         // as the header writes it, for messages
  std::vector<long long> shape;  // each at most 2^62
  std::string shapeText;
  long long dataOffset = 0;
};

// Reads the header of `in` (a file of `size` bytes, named `path` in
// messages): format versions 1 to 3, C order only, and none that NumPy
// would read otherwise (a repeated key).
Result<NpyArray> readNpyArray(std::FILE* in, long long size, const std::string& path);

// Checks that `what` ("a frame") of width x height pixels (each below 2^62,
// from a header) can be read: refused when it has no pixel or too many.
Result<> checkFrameSize(const std::string& what, long long width, long long height);

// Whether the file starts as a NumPy file does.
bool looksLikeNpy(const std::string& firstBytes);

// Reads the header of a file of frames: as readNpyArray, dtypes <i4 and <u2.
Result<NpyLayout> readNpyHeader(std::FILE* in, long long size, const std::string& path);

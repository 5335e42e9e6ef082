// A recording's frames read from its file: all of them in one pass, into the
// pass's figures, or one of them by its index.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/result.h"
#include "formats/npy.h"
#include "frame/analysis/frame.h"
#include "frame/analysis/sequence.h"
#include "frame/read/chunks.h"

class Correction;

namespace thermal_frame {

class ContentHash;

// Reads the `layout.present` frames of `in` (named `path` in messages) from
// its data on, each through `correction` when there is one. With `hash`, the
// header and the frames are added to it as they are read.
Result<SequenceStats> analyzeSequence(std::FILE* in, const NpyLayout& layout,
                                      const std::string& path,
                                      const Correction* correction = nullptr,
                                      ContentHash* hash = nullptr);

// The line that says a recording of `size` bytes is still being written:
// its data runs past the frames its header counts, as while thermal-record
// adds frames (it brings the count up to date now and then, and a frame may
// be half written).
// It names the frames read, which are counted ones: `frame` alone, or all.
// None for any other file.
std::optional<std::string> stillRecordedNote(const NpyLayout& layout, long long size,
                                             const std::string& path,
                                             std::optional<long long> frame);

// Reads frame `index` of `in` as the file holds it.
Result<std::string> readSequenceBytes(std::FILE* in, const NpyLayout& layout, long long index,
                                      const std::string& path);
// Reads frame `index` of `in` as a Frame, like a dump.
Result<Frame> readSequenceFrame(std::FILE* in, const NpyLayout& layout, long long index,
                                const std::string& path);

}  // namespace thermal_frame

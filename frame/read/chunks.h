// A recording read chunk by chunk with double buffering: the next chunk is
// read into one buffer while the frames of the other are added up, a share
// of their rows on a worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/result.h"
#include "formats/npy.h"
#include "frame/analysis/sequence.h"

namespace thermal_frame {

// Fills `into` with the recording's next `frames` frames.
template <typename Sample>
using ChunkReader = std::function<Result<>(Sample* into, std::size_t frames)>;

// The figures of the `layout.present` frames `reader` delivers, as the file
// holds them (whole numbers) or corrected (doubles), in one pass.
Result<SequenceStats> analyzeChunks(const NpyLayout& layout,
                                    const ChunkReader<std::int32_t>& reader);
Result<SequenceStats> analyzeChunks(const NpyLayout& layout,
                                    const ChunkReader<std::uint16_t>& reader);
Result<SequenceStats> analyzeChunks(const NpyLayout& layout, const ChunkReader<double>& reader);

// The most bytes of frames one read takes.
inline constexpr std::size_t kReadBytes = std::size_t{1} << 20;

}  // namespace thermal_frame

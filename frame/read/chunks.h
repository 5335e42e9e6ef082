// A recording's pass in one of two orders. Frame order (corrected samples,
// whose correction needs whole frames): chunk by chunk with double
// buffering, the next chunk read into one buffer while the frames of the
// other are added up, a share of their rows on a worker thread. Band order
// (a file's samples): a band of rows through every frame of a larger chunk,
// read into buffers or mapped, the threads taking whole bands. Both give the
// same figures, bit for bit.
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

// The band order's frames, in memory a chunk at a time: `load` readies the
// `frames` frames from frame `first` on (reads them into a buffer, or maps
// them) while the chunk before is still in use, on the thread that drives
// the pass as the others add that chunk; `next` then gives them, and the
// chunk before may go. Chunks are asked for in order.
template <typename Sample>
struct FrameSource {
  std::function<Result<>(long long first, std::size_t frames)> load;
  std::function<const Sample*()> next;
};

// Work for the thread that drives the band order on each chunk's bytes
// (`size` of them from `data`, in file order), beside the bands.
using ChunkBytesJob = std::function<void(const void* data, std::size_t size)>;

// The threads the pass runs on.
inline constexpr int kPassThreads = 2;

// How the band order cuts the work: rows a band, threads, and the most
// frames a chunk holds.
struct BandPlan {
  int bandRows = 1;
  int threads = 1;
  std::size_t chunkFrames = 1;
};

// The plan for frames of `sampleBytes` a sample, with a second-level cache of
// `cacheBytes` (0: not known) on each of `threads` threads.
BandPlan bandPlan(const NpyLayout& layout, std::size_t sampleBytes, std::size_t cacheBytes,
                  int threads);

// The figures of the `layout.present` frames of `source`, in band order;
// `alongside` (if any) is given each chunk's bytes.
Result<SequenceStats> analyzeBands(const NpyLayout& layout, const FrameSource<std::int32_t>& source,
                                   const BandPlan& plan, const ChunkBytesJob& alongside = {});
Result<SequenceStats> analyzeBands(const NpyLayout& layout,
                                   const FrameSource<std::uint16_t>& source, const BandPlan& plan,
                                   const ChunkBytesJob& alongside = {});

}  // namespace thermal_frame

// A recording taken in one pass, chunk by chunk as it is read: per-pixel
// running sums, never the whole recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "formats/npy.h"
#include "viewer/analysis/frame.h"

namespace thermal_frame {

struct SequenceStats {
  long long frames = 0;
  Extreme minimum{}, maximum{};   // over every sample of every frame, first in file order
  double mean = 0, stddev = 0;    // over every sample, in samples' units
  std::vector<double> pixelMean;  // per pixel, over the frames
  // Per pixel: its temporal noise, the root of its temporal variance taken
  // from its steps between successive frames, Σ (yₖ₊₁ − yₖ)² / (2 (L − 1)).
  std::vector<double> pixelNoise;
  // The mean over the pixels of their temporal variance, as the estimates
  // of noise, non-uniformity, flicker, PRNU and NETD take it; 0 for one frame.
  double temporalVariance = 0;
  std::vector<bool> unchanged;  // per pixel: the same value in every frame
  // How often a pixel held its value from one frame to the next, over every
  // pixel and every step (counting one more repeat in one more step, so
  // that a small sample is never sure of none); 0 for one frame.
  double repeatRate = 0;
  // Per column and per row: the temporal variance, from its steps between
  // successive frames, of its mean less the frame's mean; what flickers,
  // before the pixels' own noise is taken out.
  std::vector<double> columnFlicker, rowFlicker;
  double firstFrameMean = 0, lastFrameMean = 0;
  double lowestFrameMean = 0, highestFrameMean = 0;
};

// Fills `into` with the recording's next `frames` frames.
template <typename Sample>
using ChunkReader = std::function<Result<>(Sample* into, std::size_t frames)>;

// The figures of the `layout.present` frames `reader` delivers, as the file
// holds them (whole numbers) or corrected (doubles).
Result<SequenceStats> analyzeChunks(const NpyLayout& layout,
                                    const ChunkReader<std::int32_t>& reader);
Result<SequenceStats> analyzeChunks(const NpyLayout& layout,
                                    const ChunkReader<std::uint16_t>& reader);
Result<SequenceStats> analyzeChunks(const NpyLayout& layout, const ChunkReader<double>& reader);

}  // namespace thermal_frame

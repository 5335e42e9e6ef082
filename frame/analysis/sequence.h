// A recording taken in one pass, chunk by chunk as it is read: per-pixel
// running sums, never the whole recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/analysis/frame.h"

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

// The pass's sums over a recording's frames, taken chunk by chunk (never the
// whole recording), in one of two orders (frame/read drives both). Frame
// order: a chunk's rows fall in two shares, rows [0, split) and [split,
// height), that two threads may add at the same time. Band order: a chunk's
// rows fall in bands, each added through every frame of the chunk, so that
// the band's sums stay in the cache; threads take whole bands, each into a
// part of its own. Then the chunk's frames are tallied in order. Both orders
// give every figure bit for bit: each pixel sees its frames in file order,
// what is gathered a row at a time is kept a row at a time, and the sum of
// the squares over the rows is taken in the frame order's association
// whatever the order the rows were added in. For the frames as the file holds
// them (whole numbers) or corrected (doubles; frame order only, as the
// columns' partial sums are exact only for whole numbers).
template <typename Sample>
class SequenceSums {
 public:
  // The rows [0, split), and the rows [split, height), in frame order.
  enum class Share { upper, lower };
  // `split` and `orderFrames`: the frame order's split and chunk, which fix
  // the order the squares are added in. `chunkFrames`: the most frames a
  // chunk holds, a multiple of `orderFrames` (or the recording's length).
  // `parts`: how many bands may be added at once (2 in frame order).
  SequenceSums(int width, int height, int split, std::size_t orderFrames, std::size_t chunkFrames,
               int parts);
  ~SequenceSums();
  SequenceSums(const SequenceSums&) = delete;
  SequenceSums& operator=(const SequenceSums&) = delete;

  // The recording's first frame: each pixel's sums are of its differences
  // from its value there.
  void start(const Sample* first);
  // One share of the rows of `count` frames; `before` is the frame before
  // the first (the first itself at the start).
  void add(Share share, const Sample* frames, const Sample* before, std::size_t count);
  // Rows [rowBegin, rowEnd) of `count` frames, into part `part`; a band
  // order's bands of one chunk, each added once, cover the frame.
  void addBand(int part, int rowBegin, int rowEnd, const Sample* frames, const Sample* before,
               std::size_t count);
  // Once every row is added: the figures of each of the `count` frames,
  // the first being frame `index` of the recording.
  void tally(const Sample* frames, std::size_t count, long long index);
  // The figures over the recording's `frames` frames.
  SequenceStats finish(long long frames);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

extern template class SequenceSums<std::uint16_t>;
extern template class SequenceSums<std::int32_t>;
extern template class SequenceSums<double>;

}  // namespace thermal_frame

#include "frame/analysis/sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frame/analysis/row_sums.h"
#include "stats/figures.h"

namespace thermal_frame {

// The pass's sums, apart from the class that holds them; named, not
// anonymous, as the class's state holds them.
namespace sequence_sums {

// Sums of each pixel's difference from its first value, so that the squares
// are free of the cancellation raw sums would suffer, and of the squares of
// its steps from one frame to the next. Doubles: the loop then runs in
// vector registers, and a sum of whole numbers is exact up to 2^53 (a
// difference of 2^32 over two million frames). The first values stay as the
// file holds them, a quarter of the doubles' memory for 16-bit samples.
template <typename Sample>
struct PixelSums {
  std::vector<Sample> first;
  std::vector<double> sum, steps;
  explicit PixelSums(std::size_t pixels) : first(pixels), sum(pixels), steps(pixels) {}
};

// What is gathered of a chunk of frames over one share of the rows: each
// frame's extremes there, and its columns' partial sums (frame by frame,
// `width` each); over all its frames, the squares of the samples'
// differences from their pixel's first value, and how often a pixel held
// its value from one frame to the next. The rows' totals go straight into a
// table both shares write, each its own rows.
struct RowShare {
  int rowBegin = 0, rowEnd = 0;
  std::vector<FrameFigures> figures;
  std::vector<double> columns;
  double squares = 0, repeats = 0;
};

// Adds `count` frames, rows [share.rowBegin, share.rowEnd), to the per-pixel
// sums, a tile of rows at a time so that the tile's sums stay in the cache
// while every frame passes over them; and gathers each row's total and each
// column's partial sum. `before` is the frame before the first (the first
// itself at the start, which steps from itself: a repeat of every pixel too
// many, taken off at the end). A file's samples are whole numbers held
// exactly in a double, so the order the vectorizer adds them in changes no
// result; corrected samples are not, and may differ in their last bits from
// a sum taken in file order (the same on every run).
template <typename Sample>
void addFrames(const Sample* frames, const Sample* before, std::size_t count, int width, int height,
               PixelSums<Sample>& sums, RowShare& share, double* rowTotals) {
  constexpr int kTileRows = 6;
  const AddRow<Sample> addRow = passKernel<Sample>();
  const auto w = static_cast<std::size_t>(width);
  const std::size_t pixels = w * static_cast<std::size_t>(height);
  std::fill(share.figures.begin(), share.figures.begin() + static_cast<std::ptrdiff_t>(count),
            FrameFigures{});
  std::fill(share.columns.begin(), share.columns.begin() + static_cast<std::ptrdiff_t>(count * w),
            0.0);
  for (int top = share.rowBegin; top < share.rowEnd; top += kTileRows) {
    const int bottom = std::min(top + kTileRows, share.rowEnd);
    for (std::size_t f = 0; f < count; ++f) {
      const Sample* prior = f == 0 ? before : frames + (f - 1) * pixels;
      for (int y = top; y < bottom; ++y) {
        const std::size_t i = static_cast<std::size_t>(y) * w;
        const RowSums row = addRow(frames + f * pixels + i, prior + i, w, sums.first.data() + i,
                                   sums.sum.data() + i, sums.steps.data() + i,
                                   share.columns.data() + f * w, share.figures[f]);
        rowTotals[f * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)] = row.total;
        share.squares += row.squares;
        share.repeats += row.repeats;
      }
    }
  }
}

// Per column and per row: its mean's deviation from the frame's mean in the
// last frame, and the sum of the squares of its steps from frame to frame.
// A deviation is kept as the whole-number difference of the sums it comes
// from (a line's sum times the lines, less the frame's sum): exact for a
// file's samples, however near their type's limits, until it is divided.
struct LineSums {
  std::vector<double> columnLast, columnSteps, rowLast, rowSteps;
  LineSums(int width, int height)
      : columnLast(width), columnSteps(width), rowLast(height), rowSteps(height) {}
};

// The temporal variances over `frames` frames from the sums of the squares
// of their steps: the mean square step over 2, which a slow change of the
// scene (a drifting target, a warming housing) hardly moves, where the
// variance about the mean would take it all for noise.
double stepVariance(double steps, double frames) {
  return frames > 1 ? steps / (2 * (frames - 1)) : 0;
}

std::vector<double> stepVariances(const std::vector<double>& steps, double frames) {
  std::vector<double> out(steps.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = stepVariance(steps[i], frames);
  return out;
}

// The extremes' first positions and counts: only a frame that reaches an
// extreme is looked at again.
template <typename Sample>
void tallyExtremes(const Sample* samples, std::size_t pixels, long long index, int width,
                   const FrameFigures& figures, SequenceStats& stats) {
  const auto tally = [&](Extreme& e, Sample value, bool better) {
    if (index > 0 && !better && value != e.sample) return;
    if (index == 0 || better) {
      e.sample = value;
      e.count = 0;
      const std::size_t at = std::find(samples, samples + pixels, value) - samples;
      e.x = static_cast<int>(at % width);
      e.y = static_cast<int>(at / width);
    }
    e.count += std::count(samples, samples + pixels, value);
  };
  const auto low = static_cast<Sample>(figures.lowest), high = static_cast<Sample>(figures.highest);
  tally(stats.minimum, low, index > 0 && low < stats.minimum.sample);
  tally(stats.maximum, high, index > 0 && high > stats.maximum.sample);
}

// Each frame's own figures, from what the two shares gathered of a chunk of
// `count` frames whose first is frame `first`: its extremes, its mean and
// its lines' steps from the frame before.
template <typename Sample>
void tallyFrames(const Sample* frames, std::size_t count, long long first, int width, int height,
                 const RowShare& upper, const RowShare& lower, const double* rowTotals,
                 LineSums& lines, SequenceStats& stats) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  for (std::size_t f = 0; f < count; ++f) {
    const long long index = first + static_cast<long long>(f);
    const double* rows = rowTotals + f * static_cast<std::size_t>(height);
    const double total = frameTotal(rows, static_cast<std::size_t>(height));
    const double frameMean = total / static_cast<double>(pixels);
    const FrameFigures figures{std::min(lower.figures[f].lowest, upper.figures[f].lowest),
                               std::max(lower.figures[f].highest, upper.figures[f].highest)};
    tallyExtremes(frames + f * pixels, pixels, index, width, figures, stats);
    const auto step = [&](double deviation, double& last, double& steps) {
      if (index > 0) {
        const double d = (deviation - last) / static_cast<double>(pixels);
        steps += d * d;
      }
      last = deviation;
    };
    for (int y = 0; y < height; ++y) {
      step(rows[y] * height - total, lines.rowLast[y], lines.rowSteps[y]);
    }
    for (int x = 0; x < width; ++x) {
      const double column = lower.columns[f * width + x] + upper.columns[f * width + x];
      step(column * width - total, lines.columnLast[x], lines.columnSteps[x]);
    }
    if (index == 0) {
      stats.firstFrameMean = stats.lowestFrameMean = stats.highestFrameMean = frameMean;
    }
    stats.lastFrameMean = frameMean;
    stats.lowestFrameMean = std::min(stats.lowestFrameMean, frameMean);
    stats.highestFrameMean = std::max(stats.highestFrameMean, frameMean);
  }
}

// The figures over all `frames` frames, from the pixels' and the lines' sums
// and what the two shares gathered.
template <typename Sample>
void finishStats(PixelSums<Sample>& sums, const LineSums& lines, const RowShare& upper,
                 const RowShare& lower, long long frames, SequenceStats& stats) {
  const std::size_t pixels = sums.first.size();
  const double n = static_cast<double>(frames);
  stats.frames = frames;
  stats.unchanged.resize(pixels);
  stats.columnFlicker = stepVariances(lines.columnSteps, n);
  stats.rowFlicker = stepVariances(lines.rowSteps, n);
  const double count = static_cast<double>(pixels);
  double shifts = 0, temporal = 0;
  // The pixels' figures take the place of their sums: a large frame's
  // arrays cost more in first touching their memory than in the arithmetic.
  stats.pixelMean = std::move(sums.sum);
  stats.pixelNoise = std::move(sums.steps);
  for (std::size_t i = 0; i < pixels; ++i) {
    const double shift = stats.pixelMean[i] / n;
    shifts += shift * shift;
    stats.pixelMean[i] = static_cast<double>(sums.first[i]) + shift;
    const double steps = stats.pixelNoise[i];
    const double variance = stepVariance(steps, n);
    stats.pixelNoise[i] = std::sqrt(variance);
    stats.unchanged[i] = steps == 0;
    temporal += variance;
  }
  // Each pixel's variance about its own mean, on average over the pixels.
  const double meanOfVariances =
      std::max(0.0, ((lower.squares + upper.squares) / n - shifts) / count);
  stats.temporalVariance = temporal / count;
  const double repeats = lower.repeats + upper.repeats - count;
  // With one repeat more than counted and one step more than taken (the
  // rule of succession), a few steps that happened not to repeat never make
  // a certainty that a pixel changes.
  stats.repeatRate = n > 1 ? (repeats + 1) / (count * (n - 1) + 2) : 0;
  // Every sample's spread: within each pixel over time, and between pixels,
  // these as differences from the first pixel's mean, so that equal means
  // give no spread at all.
  const double base = stats.pixelMean[0];
  const double shifted = meanOf(stats.pixelMean, base);
  stats.mean = base + shifted;
  stats.stddev = std::sqrt(meanOfVariances + varianceAbout(stats.pixelMean, shifted, base));
}

}  // namespace sequence_sums

template <typename Sample>
struct SequenceSums<Sample>::State {
  int width, height;
  sequence_sums::PixelSums<Sample> sums;
  sequence_sums::LineSums lines;
  sequence_sums::RowShare upper, lower;
  std::vector<double> rowTotals;
  SequenceStats stats;
  State(int w, int h, int split, std::size_t chunkFrames)
      : width(w),
        height(h),
        sums(static_cast<std::size_t>(w) * h),
        lines(w, h),
        upper{0, split, std::vector<FrameFigures>(chunkFrames),
              std::vector<double>(chunkFrames * w)},
        lower{split, h, std::vector<FrameFigures>(chunkFrames),
              std::vector<double>(chunkFrames * w)},
        rowTotals(chunkFrames * static_cast<std::size_t>(h)) {}
};

template <typename Sample>
SequenceSums<Sample>::SequenceSums(int width, int height, int split, std::size_t chunkFrames)
    : state_(std::make_unique<State>(width, height, split, chunkFrames)) {}

template <typename Sample>
SequenceSums<Sample>::~SequenceSums() = default;

template <typename Sample>
void SequenceSums<Sample>::start(const Sample* first) {
  std::copy(first, first + state_->sums.first.size(), state_->sums.first.begin());
}

template <typename Sample>
void SequenceSums<Sample>::add(Share share, const Sample* frames, const Sample* before,
                               std::size_t count) {
  State& s = *state_;
  sequence_sums::addFrames(frames, before, count, s.width, s.height, s.sums,
                           share == Share::upper ? s.upper : s.lower, s.rowTotals.data());
}

template <typename Sample>
void SequenceSums<Sample>::tally(const Sample* frames, std::size_t count, long long index) {
  State& s = *state_;
  sequence_sums::tallyFrames(frames, count, index, s.width, s.height, s.upper, s.lower,
                             s.rowTotals.data(), s.lines, s.stats);
}

template <typename Sample>
SequenceStats SequenceSums<Sample>::finish(long long frames) {
  State& s = *state_;
  sequence_sums::finishStats(s.sums, s.lines, s.upper, s.lower, frames, s.stats);
  return std::move(s.stats);
}

template class SequenceSums<std::uint16_t>;
template class SequenceSums<std::int32_t>;
template class SequenceSums<double>;

}  // namespace thermal_frame

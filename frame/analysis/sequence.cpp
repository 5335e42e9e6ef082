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

// What one part (a share of the rows, or the bands one thread takes) gathers
// of a chunk of frames: each frame's extremes there, and its columns'
// partial sums (frame by frame, `width` each); over all its frames, how often
// a pixel held its value from one frame to the next. Each row's total and
// the sum of its squares (of the samples' differences from their pixel's
// first value) go into tables every part writes, each its own rows.
struct Part {
  std::vector<FrameFigures> figures;
  std::vector<double> columns;
  double repeats = 0;
  Part(std::size_t chunkFrames, int width)
      : figures(chunkFrames), columns(chunkFrames * static_cast<std::size_t>(width)) {}
};

// The frame order's tiles: a share's rows a few at a time through every
// frame of a chunk, so that the tile's sums stay in the cache.
constexpr int kTileRows = 6;

// The rows' tables of a chunk, `height` a frame.
struct RowTables {
  std::vector<double> totals, squares;
  explicit RowTables(std::size_t size) : totals(size), squares(size) {}
};

// Adds `count` frames, rows [rowBegin, rowEnd), `tileRows` at a time through
// every frame, to the per-pixel sums, and gathers each row's total and
// squares and each column's partial sum into `part`. `before` is the frame
// before the first (the first itself at the start, which steps from itself:
// a repeat of every pixel too many, taken off at the end). A file's samples
// are whole numbers held exactly in a double, so the order the vectorizer
// adds them in changes no result; corrected samples are not, and may differ
// in their last bits from a sum taken in file order (the same on every run).
template <typename Sample>
void addRows(const Sample* frames, const Sample* before, std::size_t count, int width, int height,
             int rowBegin, int rowEnd, int tileRows, PixelSums<Sample>& sums, Part& part,
             RowTables& rows) {
  const AddRow<Sample> addRow = passKernel<Sample>();
  const auto w = static_cast<std::size_t>(width);
  const std::size_t pixels = w * static_cast<std::size_t>(height);
  for (int top = rowBegin; top < rowEnd; top += tileRows) {
    const int bottom = std::min(top + tileRows, rowEnd);
    for (std::size_t f = 0; f < count; ++f) {
      const Sample* prior = f == 0 ? before : frames + (f - 1) * pixels;
      for (int y = top; y < bottom; ++y) {
        const std::size_t i = static_cast<std::size_t>(y) * w;
        const RowSums row = addRow(frames + f * pixels + i, prior + i, w, sums.first.data() + i,
                                   sums.sum.data() + i, sums.steps.data() + i,
                                   part.columns.data() + f * w, part.figures[f]);
        const std::size_t at = f * static_cast<std::size_t>(height) + static_cast<std::size_t>(y);
        rows.totals[at] = row.total;
        rows.squares[at] = row.squares;
        part.repeats += row.repeats;
      }
    }
  }
}

// The sum of the squares, added in the frame order's association whatever
// the order the rows were added in: chunk by chunk of `orderFrames` frames
// (counted from the recording's first), each share's rows a tile at a time,
// frame by frame, row by row, into its own sum. `rows` holds `count` frames
// from a frame that starts a chunk of that order.
void addSquares(const RowTables& rows, std::size_t count, int height, int split,
                std::size_t orderFrames, double& upper, double& lower) {
  const auto h = static_cast<std::size_t>(height);
  for (std::size_t begin = 0; begin < count; begin += orderFrames) {
    const std::size_t end = std::min(count, begin + orderFrames);
    const auto share = [&](int rowBegin, int rowEnd, double& squares) {
      for (int top = rowBegin; top < rowEnd; top += kTileRows) {
        const int bottom = std::min(top + kTileRows, rowEnd);
        for (std::size_t f = begin; f < end; ++f) {
          for (int y = top; y < bottom; ++y)
            squares += rows.squares[f * h + static_cast<std::size_t>(y)];
        }
      }
    };
    share(0, split, upper);
    share(split, height, lower);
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

// Each frame's own figures, from what the parts gathered of a chunk of
// `count` frames whose first is frame `first`: its extremes, its mean and
// its lines' steps from the frame before. The parts are left empty for the
// next chunk.
template <typename Sample>
void tallyFrames(const Sample* frames, std::size_t count, long long first, int width, int height,
                 std::vector<Part>& parts, const double* rowTotals, LineSums& lines,
                 SequenceStats& stats) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const auto w = static_cast<std::size_t>(width);
  for (std::size_t f = 0; f < count; ++f) {
    const long long index = first + static_cast<long long>(f);
    const double* rows = rowTotals + f * static_cast<std::size_t>(height);
    const double total = frameTotal(rows, static_cast<std::size_t>(height));
    const double frameMean = total / static_cast<double>(pixels);
    FrameFigures figures;
    for (Part& part : parts) {
      figures.lowest = std::min(part.figures[f].lowest, figures.lowest);
      figures.highest = std::max(part.figures[f].highest, figures.highest);
      part.figures[f] = FrameFigures{};
    }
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
    for (std::size_t x = 0; x < w; ++x) {
      // Two parts' sums are added as a + b or b + a, the same double; more
      // parts' only for whole numbers, whose sums are exact.
      double column = 0;
      for (Part& part : parts) {
        column += part.columns[f * w + x];
        part.columns[f * w + x] = 0;
      }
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

// The figures over all `frames` frames, from the pixels' and the lines' sums,
// the sum of the squares and the parts' repeats.
template <typename Sample>
void finishStats(PixelSums<Sample>& sums, const LineSums& lines, double squares,
                 const std::vector<Part>& parts, long long frames, SequenceStats& stats) {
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
  const double meanOfVariances = std::max(0.0, (squares / n - shifts) / count);
  stats.temporalVariance = temporal / count;
  double repeats = -count;
  for (const Part& part : parts) repeats += part.repeats;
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
  int width, height, split;
  std::size_t orderFrames;
  sequence_sums::PixelSums<Sample> sums;
  sequence_sums::LineSums lines;
  std::vector<sequence_sums::Part> parts;
  sequence_sums::RowTables rows;
  double upperSquares = 0, lowerSquares = 0;
  SequenceStats stats;
  State(int w, int h, int split, std::size_t orderFrames, std::size_t chunkFrames, int parts)
      : width(w),
        height(h),
        split(split),
        orderFrames(orderFrames),
        sums(static_cast<std::size_t>(w) * h),
        lines(w, h),
        parts(static_cast<std::size_t>(parts), sequence_sums::Part(chunkFrames, w)),
        rows(chunkFrames * static_cast<std::size_t>(h)) {}
};

template <typename Sample>
SequenceSums<Sample>::SequenceSums(int width, int height, int split, std::size_t orderFrames,
                                   std::size_t chunkFrames, int parts)
    : state_(std::make_unique<State>(width, height, split, orderFrames, chunkFrames, parts)) {}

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
  const bool upper = share == Share::upper;
  sequence_sums::addRows(frames, before, count, s.width, s.height, upper ? 0 : s.split,
                         upper ? s.split : s.height, sequence_sums::kTileRows, s.sums,
                         s.parts[upper ? 0 : 1], s.rows);
}

template <typename Sample>
void SequenceSums<Sample>::addBand(int part, int rowBegin, int rowEnd, const Sample* frames,
                                   const Sample* before, std::size_t count) {
  State& s = *state_;
  sequence_sums::addRows(frames, before, count, s.width, s.height, rowBegin, rowEnd,
                         rowEnd - rowBegin, s.sums, s.parts[static_cast<std::size_t>(part)],
                         s.rows);
}

template <typename Sample>
void SequenceSums<Sample>::tally(const Sample* frames, std::size_t count, long long index) {
  State& s = *state_;
  sequence_sums::addSquares(s.rows, count, s.height, s.split, s.orderFrames, s.upperSquares,
                            s.lowerSquares);
  sequence_sums::tallyFrames(frames, count, index, s.width, s.height, s.parts, s.rows.totals.data(),
                             s.lines, s.stats);
}

template <typename Sample>
SequenceStats SequenceSums<Sample>::finish(long long frames) {
  State& s = *state_;
  sequence_sums::finishStats(s.sums, s.lines, s.lowerSquares + s.upperSquares, s.parts, frames,
                             s.stats);
  return std::move(s.stats);
}

template class SequenceSums<std::uint16_t>;
template class SequenceSums<std::int32_t>;
template class SequenceSums<double>;

}  // namespace thermal_frame

#include "viewer/analysis/sequence.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "stats/figures.h"
#include "viewer/read/read_size.h"

namespace thermal_frame {

static_assert(std::endian::native == std::endian::little,
              "NumPy's '<' samples are read as they lie in the file");

namespace {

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

// The figures of one frame, gathered in the same pass as the pixels' sums.
struct FrameFigures {
  double lowest = std::numeric_limits<double>::max();
  double highest = std::numeric_limits<double>::lowest();
};

// What one thread gathers of a chunk of frames over its rows: each frame's
// extremes there, and its columns' partial sums (frame by frame, `width`
// each); over all its frames, the squares of the samples' differences from
// their pixel's first value, and how often a pixel held its value from one
// frame to the next. The rows' sums go straight into a table both threads
// share, each writing its own rows.
struct Part {
  int rowBegin = 0, rowEnd = 0;
  std::vector<FrameFigures> figures;
  std::vector<double> columns;
  double squares = 0, repeats = 0;
};

// What a row adds up to besides the pixels' own sums.
struct RowSums {
  double total = 0, squares = 0, repeats = 0;
};

// One row of `n` pixels of one frame, `prior` the same row of the frame
// before it, into the pixels' sums and the columns' partial sums. Every
// array is a distinct one, and said so: the vectorizer would otherwise have
// more overlaps to rule out at run time than it is willing to, and leave
// the loop scalar.
template <typename Sample>
[[gnu::always_inline]] inline RowSums rowSums(const Sample* __restrict samples,
                                              const Sample* __restrict prior, std::size_t n,
                                              const Sample* __restrict first,
                                              double* __restrict sum, double* __restrict steps,
                                              double* __restrict columns, FrameFigures& figures) {
  double total = 0, squares = 0, repeats = 0;
  double lowest = figures.lowest, highest = figures.highest;
  for (std::size_t x = 0; x < n; ++x) {
    const double v = samples[x];
    const double d = v - static_cast<double>(first[x]);
    sum[x] += d;
    squares += d * d;
    const double step = v - static_cast<double>(prior[x]);
    steps[x] += step * step;
    repeats += step == 0 ? 1.0 : 0.0;
    columns[x] += v;
    total += v;
    lowest = v < lowest ? v : lowest;
    highest = v > highest ? v : highest;
  }
  figures.lowest = lowest;
  figures.highest = highest;
  return {total, squares, repeats};
}

// The same loop for any x86-64, for one with AVX2, which takes twice the
// samples an instruction, and for one with AVX-512, four times; the one this
// processor runs is chosen once. A file's samples come out the same either
// way while their squares are exact in a double (differences below 2^26,
// every 16-bit sample's among them); beyond that, and for corrected samples,
// the copies add in different orders and may differ in their last bits from
// one processor to another. Corrected samples keep to AVX2 at most, so that
// a processor with AVX2 prints what it printed before the AVX-512 copy. The
// file is built without fused multiply-adds (AVX-512 brings them), which
// would round the squares' sums otherwise than the other copies.
template <typename Sample>
using AddRow = RowSums (*)(const Sample*, const Sample*, std::size_t, const Sample*, double*,
                           double*, double*, FrameFigures&);

template <typename Sample>
RowSums addRowPortable(const Sample* samples, const Sample* prior, std::size_t n,
                       const Sample* first, double* sum, double* steps, double* columns,
                       FrameFigures& figures) {
  return rowSums(samples, prior, n, first, sum, steps, columns, figures);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <typename Sample>
[[gnu::target("avx2")]] RowSums addRowWide(const Sample* samples, const Sample* prior,
                                           std::size_t n, const Sample* first, double* sum,
                                           double* steps, double* columns, FrameFigures& figures) {
  return rowSums(samples, prior, n, first, sum, steps, columns, figures);
}

template <typename Sample>
[[gnu::target("avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512")]] RowSums addRowWidest(
    const Sample* samples, const Sample* prior, std::size_t n, const Sample* first, double* sum,
    double* steps, double* columns, FrameFigures& figures) {
  return rowSums(samples, prior, n, first, sum, steps, columns, figures);
}

template <typename Sample>
AddRow<Sample> chosenAddRow() {
  if (std::is_integral_v<Sample> && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq")) {
    return addRowWidest<Sample>;
  }
  return __builtin_cpu_supports("avx2") ? addRowWide<Sample> : addRowPortable<Sample>;
}
#else
template <typename Sample>
AddRow<Sample> chosenAddRow() {
  return addRowPortable<Sample>;
}
#endif

template <typename Sample>
RowSums addRow(const Sample* samples, const Sample* prior, std::size_t n, const Sample* first,
               double* sum, double* steps, double* columns, FrameFigures& figures) {
  static const AddRow<Sample> add = chosenAddRow<Sample>();
  return add(samples, prior, n, first, sum, steps, columns, figures);
}

// Adds `count` frames, rows [part.rowBegin, part.rowEnd), to the per-pixel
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
               PixelSums<Sample>& sums, Part& part, double* rowTotals) {
  constexpr int kTileRows = 6;
  const auto w = static_cast<std::size_t>(width);
  const std::size_t pixels = w * static_cast<std::size_t>(height);
  std::fill(part.figures.begin(), part.figures.begin() + static_cast<std::ptrdiff_t>(count),
            FrameFigures{});
  std::fill(part.columns.begin(), part.columns.begin() + static_cast<std::ptrdiff_t>(count * w),
            0.0);
  for (int top = part.rowBegin; top < part.rowEnd; top += kTileRows) {
    const int bottom = std::min(top + kTileRows, part.rowEnd);
    for (std::size_t f = 0; f < count; ++f) {
      const Sample* prior = f == 0 ? before : frames + (f - 1) * pixels;
      for (int y = top; y < bottom; ++y) {
        const std::size_t i = static_cast<std::size_t>(y) * w;
        const RowSums row = addRow(frames + f * pixels + i, prior + i, w, sums.first.data() + i,
                                   sums.sum.data() + i, sums.steps.data() + i,
                                   part.columns.data() + f * w, part.figures[f]);
        rowTotals[f * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)] = row.total;
        part.squares += row.squares;
        part.repeats += row.repeats;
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

// A second thread that works on its part of each chunk while this one reads
// the next chunk and works on the rest: the pass is as long as the larger
// of the two shares, on a machine of two cores or more.
class Helper {
 public:
  explicit Helper(std::function<void()> job) : job_(std::move(job)), thread_([this] { serve(); }) {}
  ~Helper() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  void start() {
    {
      const std::lock_guard lock(mutex_);
      busy_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
  }

 private:
  void serve() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        if (!busy_) return;
      }
      job_();
      {
        const std::lock_guard lock(mutex_);
        busy_ = false;
      }
      changed_.notify_all();
    }
  }

  std::function<void()> job_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false, stopping_ = false;
  std::thread thread_;  // last: it starts once everything it uses is ready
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

// Frames of `Sample`, as many a read as fit kReadBytes.
template <typename Sample>
std::size_t framesPerRead(const NpyLayout& layout) {
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  return std::max<std::size_t>(1, kReadBytes / (pixels * sizeof(Sample)));
}

// Each frame's own figures, from what the two threads gathered of a chunk
// of `count` frames whose first is frame `first`: its extremes, its mean and
// its lines' steps from the frame before.
template <typename Sample>
void tallyFrames(const Sample* frames, std::size_t count, long long first, int width, int height,
                 const Part& mine, const Part& its, const double* rowTotals, LineSums& lines,
                 SequenceStats& stats) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  for (std::size_t f = 0; f < count; ++f) {
    const long long index = first + static_cast<long long>(f);
    const double* rows = rowTotals + f * static_cast<std::size_t>(height);
    double total = 0;
    for (int y = 0; y < height; ++y) total += rows[y];
    const double frameMean = total / static_cast<double>(pixels);
    const FrameFigures figures{std::min(mine.figures[f].lowest, its.figures[f].lowest),
                               std::max(mine.figures[f].highest, its.figures[f].highest)};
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
      const double column = mine.columns[f * width + x] + its.columns[f * width + x];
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
// and what the two threads gathered.
template <typename Sample>
void finishStats(PixelSums<Sample>& sums, const LineSums& lines, const Part& mine, const Part& its,
                 long long frames, SequenceStats& stats) {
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
  const double meanOfVariances = std::max(0.0, ((mine.squares + its.squares) / n - shifts) / count);
  stats.temporalVariance = temporal / count;
  const double repeats = mine.repeats + its.repeats - count;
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

// The one pass: chunk after chunk, the helper thread takes the first rows
// of each while this thread reads the next chunk and takes the rest; then
// each frame's figures, and at the end the figures over them all.
template <typename Sample>
Result<SequenceStats> readFrames(const NpyLayout& layout, const ChunkReader<Sample>& reader) {
  SequenceStats stats;
  const int width = layout.width, height = layout.height;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  PixelSums<Sample> sums(pixels);
  LineSums lines(width, height);
  const std::size_t perRead = framesPerRead<Sample>(layout);
  // Two buffers: one is worked on while the next chunk is read into the other.
  std::vector<Sample> current(perRead * pixels), next(perRead * pixels);
  std::vector<double> rowTotals(perRead * static_cast<std::size_t>(height));
  // The last frame of the chunk before, for the steps of the next one's first.
  std::vector<Sample> before(pixels);
  // Reading the file is about a third of the pass's time on a warm cache:
  // the thread that reads takes the smaller share of the rows.
  const int split = height >= 2 ? std::max(1, height * 4 / 5) : 0;
  Part mine{split, height, std::vector<FrameFigures>(perRead),
            std::vector<double>(perRead * width)};
  Part its{0, split, std::vector<FrameFigures>(perRead), std::vector<double>(perRead * width)};
  std::size_t want = 0;
  const auto read = [&](std::vector<Sample>& into, long long from) -> Result<std::size_t> {
    const auto frames =
        std::min<std::size_t>(perRead, static_cast<std::size_t>(layout.present - from));
    if (frames > 0) {
      if (Result<> done = reader(into.data(), frames); !done) return Error{done.error()};
    }
    return frames;
  };
  std::optional<Helper> helper;
  if (split > 0) {
    helper.emplace([&] {
      addFrames(current.data(), before.data(), want, width, height, sums, its, rowTotals.data());
    });
  }

  Result<std::size_t> got = read(current, 0);
  if (!got) return Error{got.error()};
  want = *got;
  const auto firstFrame = current.begin() + static_cast<std::ptrdiff_t>(pixels);
  std::copy(current.begin(), firstFrame, sums.first.begin());
  std::copy(current.begin(), firstFrame, before.begin());
  for (long long done = 0; done < layout.present;) {
    if (helper) helper->start();
    got = read(next, done + static_cast<long long>(want));
    addFrames(current.data(), before.data(), want, width, height, sums, mine, rowTotals.data());
    if (helper) helper->wait();
    if (!got) return Error{got.error()};
    tallyFrames(current.data(), want, done, width, height, mine, its, rowTotals.data(), lines,
                stats);
    done += static_cast<long long>(want);
    if (perRead == 1) {
      // A chunk of one frame (a large frame) becomes the frame before as it
      // is, and the one before that takes the next read: no copy of a frame.
      before.swap(current);
    } else {
      const auto last = current.begin() + static_cast<std::ptrdiff_t>((want - 1) * pixels);
      std::copy(last, last + static_cast<std::ptrdiff_t>(pixels), before.begin());
    }
    current.swap(next);
    want = *got;
  }
  finishStats(sums, lines, mine, its, layout.present, stats);
  return stats;
}

}  // namespace

Result<SequenceStats> analyzeChunks(const NpyLayout& layout,
                                    const ChunkReader<std::int32_t>& reader) {
  return readFrames(layout, reader);
}

Result<SequenceStats> analyzeChunks(const NpyLayout& layout,
                                    const ChunkReader<std::uint16_t>& reader) {
  return readFrames(layout, reader);
}

Result<SequenceStats> analyzeChunks(const NpyLayout& layout, const ChunkReader<double>& reader) {
  return readFrames(layout, reader);
}

}  // namespace thermal_frame

#include "viewer/analysis/sequence.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "formats/raw_dump.h"

static_assert(std::endian::native == std::endian::little,
              "NumPy's '<' samples are read as they lie in the file");

namespace {

// Sums of each pixel's difference from its first value, so that the squares
// are free of the cancellation raw sums would suffer. Doubles throughout: the
// loop then runs in vector registers, and a sum of whole numbers is exact up
// to 2^53 (a difference of 2^32 over two million frames).
struct PixelSums {
  std::vector<double> first, sum, squares;
  explicit PixelSums(std::size_t pixels) : first(pixels), sum(pixels), squares(pixels) {}
};

// A read's size: large enough to cost few calls, small enough that the
// frames are still in the cache when the sums take them.
constexpr std::size_t kReadBytes = 1 << 20;

// The figures of one frame, gathered in the same pass as the pixels' sums.
struct FrameFigures {
  double total = 0;
  double lowest = std::numeric_limits<double>::max();
  double highest = std::numeric_limits<double>::lowest();
};

// Adds `count` frames to the per-pixel sums, a tile of pixels at a time so
// that the tile's sums stay in the cache while every frame passes over them.
// Every value is a whole number held exactly in a double, so the order the
// vectorizer adds them in changes no result.
template <typename Sample>
void addFrames(const Sample* frames, std::size_t count, std::size_t pixels, PixelSums& sums,
               std::vector<FrameFigures>& figures) {
  constexpr std::size_t kTile = 1024;
  std::fill(figures.begin(), figures.begin() + count, FrameFigures{});
  for (std::size_t start = 0; start < pixels; start += kTile) {
    const std::size_t end = std::min(start + kTile, pixels);
    double* sum = sums.sum.data();
    double* squares = sums.squares.data();
    const double* first = sums.first.data();
    for (std::size_t f = 0; f < count; ++f) {
      const Sample* samples = frames + f * pixels;
      double total = 0;
      double lowest = figures[f].lowest, highest = figures[f].highest;
      for (std::size_t i = start; i < end; ++i) {
        const double v = samples[i];
        const double d = v - first[i];
        sum[i] += d;
        squares[i] += d * d;
        total += v;
        lowest = v < lowest ? v : lowest;
        highest = v > highest ? v : highest;
      }
      figures[f].total += total;
      figures[f].lowest = lowest;
      figures[f].highest = highest;
    }
  }
}

// Per column and per row, the sums over the frames of its mean's deviation
// from the frame's mean, and of its square.
struct LineSums {
  std::vector<double> column, row;  // running per-frame sums, reused
  std::vector<double> columnSum, columnSquares, rowSum, rowSquares;
  LineSums(int width, int height)
      : column(width),
        row(height),
        columnSum(width),
        columnSquares(width),
        rowSum(height),
        rowSquares(height) {}
};

template <typename Sample>
void addLines(const Sample* samples, int width, int height, double frameMean, LineSums& lines) {
  std::fill(lines.column.begin(), lines.column.end(), 0.0);
  double* column = lines.column.data();
  for (int y = 0; y < height; ++y) {
    const Sample* line = samples + static_cast<std::size_t>(y) * width;
    double total = 0;
    for (int x = 0; x < width; ++x) {
      const double v = line[x];
      column[x] += v;
      total += v;
    }
    const double d = total / width - frameMean;
    lines.rowSum[y] += d;
    lines.rowSquares[y] += d * d;
  }
  for (int x = 0; x < width; ++x) {
    const double d = column[x] / height - frameMean;
    lines.columnSum[x] += d;
    lines.columnSquares[x] += d * d;
  }
}

// The variances over `frames` frames, with frames - 1, from the sums.
std::vector<double> variances(const std::vector<double>& sum, const std::vector<double>& squares,
                              double frames) {
  std::vector<double> out(sum.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = frames > 1 ? std::max(0.0, (squares[i] - sum[i] * sum[i] / frames) / (frames - 1)) : 0;
  }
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

template <typename Sample>
Result<SequenceStats> readFrames(std::FILE* in, const NpyLayout& layout, const std::string& path) {
  SequenceStats stats;
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  PixelSums sums(pixels);
  LineSums lines(layout.width, layout.height);
  const std::size_t perRead = std::max<std::size_t>(1, kReadBytes / (pixels * sizeof(Sample)));
  std::vector<Sample> buffer(perRead * pixels);
  std::vector<FrameFigures> figures(perRead);
  for (long long done = 0; done < layout.present;) {
    const std::size_t want =
        std::min<std::size_t>(perRead, static_cast<std::size_t>(layout.present - done));
    errno = 0;
    if (std::fread(buffer.data(), sizeof(Sample) * pixels, want, in) != want) {
      return Error{"cannot read " + path + (errno ? std::string(": ") + std::strerror(errno) : "")};
    }
    const Sample* frames = buffer.data();
    if (done == 0) std::copy(frames, frames + pixels, sums.first.begin());
    addFrames(frames, want, pixels, sums, figures);
    for (std::size_t f = 0; f < want; ++f, ++done) {
      tallyExtremes(frames + f * pixels, pixels, done, layout.width, figures[f], stats);
      const double frameMean = figures[f].total / static_cast<double>(pixels);
      addLines(frames + f * pixels, layout.width, layout.height, frameMean, lines);
      if (done == 0) {
        stats.firstFrameMean = stats.lowestFrameMean = stats.highestFrameMean = frameMean;
      }
      stats.lastFrameMean = frameMean;
      stats.lowestFrameMean = std::min(stats.lowestFrameMean, frameMean);
      stats.highestFrameMean = std::max(stats.highestFrameMean, frameMean);
    }
  }
  const double n = static_cast<double>(layout.present);
  stats.frames = layout.present;
  stats.pixelMean.resize(pixels);
  stats.pixelNoise.resize(pixels);
  stats.unchanged.resize(pixels);
  stats.columnFlicker = variances(lines.columnSum, lines.columnSquares, n);
  stats.rowFlicker = variances(lines.rowSum, lines.rowSquares, n);
  double meanOfMeans = 0, meanOfVariances = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const double shift = sums.sum[i] / n;
    const double variance = std::max(0.0, sums.squares[i] / n - shift * shift);
    stats.pixelMean[i] = sums.first[i] + shift;
    stats.pixelNoise[i] = std::sqrt(variance);
    stats.unchanged[i] = sums.squares[i] == 0;
    meanOfMeans += stats.pixelMean[i];
    meanOfVariances += variance;
  }
  meanOfMeans /= static_cast<double>(pixels);
  meanOfVariances /= static_cast<double>(pixels);
  // Every sample's spread: within each pixel over time, and between pixels.
  double between = 0;
  for (const double m : stats.pixelMean) between += (m - meanOfMeans) * (m - meanOfMeans);
  stats.mean = meanOfMeans;
  stats.stddev = std::sqrt(meanOfVariances + between / static_cast<double>(pixels));
  return stats;
}

bool seekTo(std::FILE* in, long long offset) {
  // Past 2 GiB a long is too small on Windows: move there in steps.
  if (std::fseek(in, 0, SEEK_SET) != 0) return false;
  constexpr long kStep = 1L << 30;
  while (offset > 0) {
    const long step = offset > kStep ? kStep : static_cast<long>(offset);
    if (std::fseek(in, step, SEEK_CUR) != 0) return false;
    offset -= step;
  }
  return true;
}

}  // namespace

Result<SequenceStats> analyzeSequence(std::FILE* in, const NpyLayout& layout,
                                      const std::string& path) {
  if (!seekTo(in, layout.dataOffset)) return Error{"cannot read " + path};
  return layout.kind == SampleKind::temperature ? readFrames<std::int32_t>(in, layout, path)
                                                : readFrames<std::uint16_t>(in, layout, path);
}

Result<std::string> readSequenceBytes(std::FILE* in, const NpyLayout& layout, long long index,
                                      const std::string& path) {
  std::string bytes(static_cast<std::size_t>(layout.frameBytes), '\0');
  if (!seekTo(in, layout.dataOffset + index * layout.frameBytes) ||
      std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
    return Error{"cannot read " + path};
  }
  return bytes;
}

Result<Frame> readSequenceFrame(std::FILE* in, const NpyLayout& layout, long long index,
                                const std::string& path) {
  const Result<std::string> bytes = readSequenceBytes(in, layout, index, path);
  if (!bytes) return Error{bytes.error()};
  return Frame{layout.kind, layout.width, layout.height, decodeSamples(layout.kind, *bytes)};
}

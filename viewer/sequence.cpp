/*
 * Reads a recording of little-endian frames (32-bit signed or 16-bit unsigned) in one pass and
 * derives per-pixel means, noise and unchanged flags, together with the recording's mean, spread,
 * extremes and frame-mean drift. analyzeSequence seeks to the data and selects the sample type.
 * readFrames reads batches of whole frames and passes each to addFrame, which accumulates into
 * PixelSums and the extremes in stats; once the last frame is in, the totals are turned into
 * statistics. readSequenceFrame seeks to a single frame and widens its samples to 64 bits.
 */
#include "viewer/sequence.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Samples are read straight into native integers, so the host must be little-endian like the file.
static_assert(std::endian::native == std::endian::little,
              "NumPy's '<' samples are read as they lie in the file");

namespace {

// Sums of each pixel's difference from its first value: exact in integers,
// and the squares free of the cancellation that raw sums would suffer.
struct PixelSums {
  // first holds frame 0's values; sum and squares accumulate each later value's difference from
  // them. Squares are doubles because a 32-bit sample's difference squared can exceed the range of
  // int64.
  std::vector<std::int64_t> first, sum;
  std::vector<double> squares;
  explicit PixelSums(std::size_t pixels) : first(pixels), sum(pixels), squares(pixels) {}
};

template <typename Sample>
void addFrame(const Sample* samples, std::size_t pixels, long long index, int width,
              PixelSums& sums, SequenceStats& stats, double& frameMean) {
  std::int64_t total = 0;
  // low and high start from sample 0, so a frame must have at least one pixel.
  Sample low = samples[0], high = samples[0];
  // first is filled before differences are taken, so frame 0 contributes zero to sum and squares.
  if (index == 0) {
    for (std::size_t i = 0; i < pixels; ++i) sums.first[i] = samples[i];
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::int64_t value = samples[i];
    const std::int64_t d = value - sums.first[i];
    sums.sum[i] += d;
    sums.squares[i] += static_cast<double>(d) * static_cast<double>(d);
    total += value;
    low = std::min(low, samples[i]);
    high = std::max(high, samples[i]);
  }
  frameMean = static_cast<double>(total) / static_cast<double>(pixels);
  // The extremes' first positions and counts: only frames that reach them
  // are looked at again.
  const auto tally = [&](Extreme& e, Sample value, bool better) {
    // Later frames that neither beat nor equal the current extreme cost no further scans.
    if (index > 0 && !better && value != e.sample) return;
    // A new extreme resets the count and takes its first row-major position; with width 4 and
    // index 9 it becomes (1, 2). Ties keep the earlier position and only add to the count.
    if (index == 0 || better) {
      e.sample = value;
      e.count = 0;
      const std::size_t at = std::find(samples, samples + pixels, value) - samples;
      e.x = static_cast<int>(at % width);
      e.y = static_cast<int>(at / width);
    }
    e.count += std::count(samples, samples + pixels, value);
  };
  tally(stats.minimum, low, index > 0 && low < stats.minimum.sample);
  tally(stats.maximum, high, index > 0 && high > stats.maximum.sample);
}

template <typename Sample>
bool readFrames(std::FILE* in, const NpyLayout& layout, const std::string& path,
                SequenceStats& stats, std::string& error) {
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  PixelSums sums(pixels);
  // A few frames per read: large reads, one buffer for the whole file.
  const std::size_t perRead = std::max<std::size_t>(1, (1 << 20) / (pixels * sizeof(Sample)));
  std::vector<Sample> buffer(perRead * pixels);
  for (long long done = 0; done < layout.present;) {
    const std::size_t want =
        std::min<std::size_t>(perRead, static_cast<std::size_t>(layout.present - done));
    errno = 0;
    // A short read fails the analysis; errno is cleared first, so a reason is appended only when
    // the read set one, which plain end-of-file does not.
    if (std::fread(buffer.data(), sizeof(Sample) * pixels, want, in) != want) {
      error = "cannot read " + path + (errno ? std::string(": ") + std::strerror(errno) : "");
      return false;
    }
    for (std::size_t f = 0; f < want; ++f, ++done) {
      double frameMean = 0;
      addFrame(buffer.data() + f * pixels, pixels, done, layout.width, sums, stats, frameMean);
      // Frame 0 seeds the first, lowest and highest frame means before the min and max comparisons
      // run.
      if (done == 0) {
        stats.firstFrameMean = stats.lowestFrameMean = stats.highestFrameMean = frameMean;
      }
      stats.lastFrameMean = frameMean;
      stats.lowestFrameMean = std::min(stats.lowestFrameMean, frameMean);
      stats.highestFrameMean = std::max(stats.highestFrameMean, frameMean);
    }
  }
  // layout.present must be at least 1, or the divisions below are by zero.
  const double n = static_cast<double>(layout.present);
  stats.frames = layout.present;
  stats.pixelMean.resize(pixels);
  stats.pixelNoise.resize(pixels);
  stats.unchanged.resize(pixels);
  double meanOfMeans = 0, meanOfVariances = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    // The mean difference from the first value gives the pixel mean, and E[d²] − E[d]² gives the
    // variance, clamped at 0 against rounding. For the values 10, 12, 14 this gives shift 2,
    // variance 20/3 − 4 ≈ 2.67 and mean 12.
    const double shift = static_cast<double>(sums.sum[i]) / n;
    const double variance = std::max(0.0, sums.squares[i] / n - shift * shift);
    stats.pixelMean[i] = static_cast<double>(sums.first[i]) + shift;
    stats.pixelNoise[i] = std::sqrt(variance);
    // A pixel is unchanged only if every frame equals its first value.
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
  // Total variance is the mean within-pixel variance plus the population variance of the pixel
  // means.
  stats.stddev = std::sqrt(meanOfVariances + between / static_cast<double>(pixels));
  return true;
}

// Rewinds, then advances at most 1 GiB per fseek so that each step fits in a long; a 3 GiB offset
// takes three steps.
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

bool analyzeSequence(std::FILE* in, const NpyLayout& layout, const std::string& path,
                     SequenceStats& stats, std::string& error) {
  if (!seekTo(in, layout.dataOffset)) {
    error = "cannot read " + path;
    return false;
  }
  // A sampleBytes value of 4 selects int32; any other value is read as uint16.
  return layout.sampleBytes == 4 ? readFrames<std::int32_t>(in, layout, path, stats, error)
                                 : readFrames<std::uint16_t>(in, layout, path, stats, error);
}

// Seeks to dataOffset + index × frame size without checking the index, so a frame past the end
// shows up only as a short read.
bool readSequenceFrame(std::FILE* in, const NpyLayout& layout, long long index,
                       const std::string& path, Frame& frame, std::string& error) {
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  const long long frameBytes = static_cast<long long>(pixels) * layout.sampleBytes;
  std::string bytes(static_cast<std::size_t>(frameBytes), '\0');
  if (!seekTo(in, layout.dataOffset + index * frameBytes) ||
      std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
    error = "cannot read " + path;
    return false;
  }
  // The frame is replaced entirely, and each sample is copied out of the byte buffer with memcpy
  // so that no unaligned pointer is needed.
  frame = Frame{layout.kind, layout.width, layout.height, std::vector<std::int64_t>(pixels)};
  for (std::size_t i = 0; i < pixels; ++i) {
    if (layout.sampleBytes == 4) {
      std::int32_t v;
      std::memcpy(&v, bytes.data() + i * 4, 4);
      frame.samples[i] = v;
    } else {
      std::uint16_t v;
      std::memcpy(&v, bytes.data() + i * 2, 2);
      frame.samples[i] = v;
    }
  }
  return true;
}

// The pass over a recording in process: a recording long enough to be read in
// several chunks, its rows shared by two threads, against the figures taken
// the plain way, one definition at a time, for each type a file holds.

#include "viewer/read/chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace thermal_frame;

constexpr int kW = 32, kH = 24;
constexpr std::size_t kPixels = kW * kH;
// Over a megabyte of frames of each type: more than one read of them.
constexpr long long kFrames = 1000;

// A scene of a fixed pattern, a target that warms through the recording, a
// column that flickers, per-pixel noise from a fixed generator, and one
// stuck pixel.
template <typename Sample>
std::vector<Sample> recording() {
  std::vector<Sample> v(kFrames * kPixels);
  std::uint32_t state = 12345;
  const auto noise = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 28) - 8;  // -8 .. 7
  };
  for (long long k = 0; k < kFrames; ++k) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        double value = 2000 + 7 * x - 5 * y + static_cast<double>(k) / 20 + noise();
        if (x == 9) value += (k % 3) * 4;
        if (x == 3 && y == 17) value = 1500;
        if constexpr (std::is_floating_point_v<Sample>) value += 0.25;
        v[static_cast<std::size_t>(k) * kPixels + static_cast<std::size_t>(y) * kW + x] =
            static_cast<Sample>(std::is_floating_point_v<Sample> ? value : std::floor(value));
      }
    }
  }
  return v;
}

// Σ (dₖ₊₁ − dₖ)² / (2 (L − 1)) of a series.
double stepVariance(const std::vector<double>& d) {
  double sum = 0;
  for (std::size_t k = 1; k < d.size(); ++k) sum += (d[k] - d[k - 1]) * (d[k] - d[k - 1]);
  return sum / (2.0 * static_cast<double>(d.size() - 1));
}

template <typename Sample>
void expectThePlainFigures() {
  const std::vector<Sample> data = recording<Sample>();
  NpyLayout layout;
  layout.width = kW;
  layout.height = kH;
  layout.sequence = true;
  layout.claimed = layout.present = kFrames;
  std::size_t at = 0;
  const ChunkReader<Sample> reader = [&](Sample* into, std::size_t frames) -> Result<> {
    std::memcpy(into, data.data() + at, frames * kPixels * sizeof(Sample));
    at += frames * kPixels;
    return {};
  };
  const Result<SequenceStats> got = analyzeChunks(layout, reader);
  ASSERT_TRUE(got) << got.error();
  const SequenceStats& s = *got;
  ASSERT_EQ(at, data.size());  // every frame read once
  EXPECT_EQ(s.frames, kFrames);

  const auto sample = [&](long long k, std::size_t i) {
    return static_cast<double>(data[static_cast<std::size_t>(k) * kPixels + i]);
  };
  const auto near = [](double want) { return 1e-9 * std::max(1.0, std::abs(want)); };

  // Over every sample.
  double sum = 0;
  for (const Sample v : data) sum += static_cast<double>(v);
  const double mean = sum / static_cast<double>(data.size());
  double squares = 0;
  for (const Sample v : data)
    squares += (static_cast<double>(v) - mean) * (static_cast<double>(v) - mean);
  EXPECT_NEAR(s.mean, mean, near(mean));
  EXPECT_NEAR(s.stddev, std::sqrt(squares / static_cast<double>(data.size())), 1e-9);
  const auto [low, high] = std::minmax_element(data.begin(), data.end());
  for (const auto& [extreme, it] : {std::pair{s.minimum, low}, std::pair{s.maximum, high}}) {
    const auto first = static_cast<std::size_t>(it - data.begin()) % kPixels;
    EXPECT_EQ(extreme.sample, static_cast<double>(*it));
    EXPECT_EQ(extreme.x, static_cast<int>(first % kW));
    EXPECT_EQ(extreme.y, static_cast<int>(first / kW));
    EXPECT_EQ(extreme.count, std::count(data.begin(), data.end(), *it));
  }

  // Per pixel.
  double temporal = 0, repeats = 0;
  for (std::size_t i = 0; i < kPixels; ++i) {
    std::vector<double> series(kFrames);
    for (long long k = 0; k < kFrames; ++k) series[static_cast<std::size_t>(k)] = sample(k, i);
    double pixelSum = 0;
    for (const double v : series) pixelSum += v;
    const double pixelMean = pixelSum / kFrames;
    const double variance = stepVariance(series);
    temporal += variance;
    for (long long k = 1; k < kFrames; ++k) repeats += sample(k, i) == sample(k - 1, i);
    ASSERT_NEAR(s.pixelMean[i], pixelMean, near(pixelMean)) << "pixel " << i;
    ASSERT_NEAR(s.pixelNoise[i], std::sqrt(variance), 1e-9) << "pixel " << i;
    ASSERT_EQ(s.unchanged[i], variance == 0) << "pixel " << i;
  }
  EXPECT_TRUE(s.unchanged[17 * kW + 3]);
  EXPECT_NEAR(s.temporalVariance, temporal / kPixels, 1e-9);
  EXPECT_NEAR(s.repeatRate, (repeats + 1) / (kPixels * (kFrames - 1.0) + 2), 1e-12);

  // Per frame, and each line's mean less its frame's.
  std::vector<double> frameMeans(kFrames);
  std::vector<std::vector<double>> columns(kW, std::vector<double>(kFrames)),
      rows(kH, std::vector<double>(kFrames));
  for (long long k = 0; k < kFrames; ++k) {
    double total = 0;
    std::vector<double> column(kW), row(kH);
    for (std::size_t i = 0; i < kPixels; ++i) {
      total += sample(k, i);
      column[i % kW] += sample(k, i);
      row[i / kW] += sample(k, i);
    }
    const auto f = static_cast<std::size_t>(k);
    frameMeans[f] = total / kPixels;
    for (int x = 0; x < kW; ++x) columns[x][f] = column[x] / kH - frameMeans[f];
    for (int y = 0; y < kH; ++y) rows[y][f] = row[y] / kW - frameMeans[f];
  }
  EXPECT_NEAR(s.firstFrameMean, frameMeans.front(), 1e-9);
  EXPECT_NEAR(s.lastFrameMean, frameMeans.back(), 1e-9);
  EXPECT_NEAR(s.lowestFrameMean, *std::min_element(frameMeans.begin(), frameMeans.end()), 1e-9);
  EXPECT_NEAR(s.highestFrameMean, *std::max_element(frameMeans.begin(), frameMeans.end()), 1e-9);
  ASSERT_EQ(s.columnFlicker.size(), std::size_t{kW});
  ASSERT_EQ(s.rowFlicker.size(), std::size_t{kH});
  for (int x = 0; x < kW; ++x) EXPECT_NEAR(s.columnFlicker[x], stepVariance(columns[x]), 1e-9);
  for (int y = 0; y < kH; ++y) EXPECT_NEAR(s.rowFlicker[y], stepVariance(rows[y]), 1e-9);
  EXPECT_GT(s.columnFlicker[9], 10 * s.columnFlicker[10]);  // the flickering column shows
}

TEST(AnalyzeChunks, SixteenBitsGiveThePlainFigures) {
  expectThePlainFigures<std::uint16_t>();
}
TEST(AnalyzeChunks, ThirtyTwoBitsGiveThePlainFigures) {
  expectThePlainFigures<std::int32_t>();
}
TEST(AnalyzeChunks, CorrectedDoublesGiveThePlainFigures) {
  expectThePlainFigures<double>();
}

// Two steps whose squares a double rounds, and whose sum a fused
// multiply-add (rounding once where the plain loop rounds twice) would make
// one unit in its last place larger: each pixel's noise is the plain loop's
// to the last bit, whichever copy of the pass this processor runs. 33
// pixels a row: in vector registers and in the loop's scalar rest.
TEST(AnalyzeChunks, LargeStepsAddUpAsThePlainLoopAddsThem) {
  constexpr int w = 33, h = 2;
  constexpr std::size_t pixels = w * h;
  const std::vector<double> series = {0, 705288739, 705288739 - 658424893};
  std::vector<std::int32_t> data;
  for (const double v : series) data.insert(data.end(), pixels, static_cast<std::int32_t>(v));
  NpyLayout layout;
  layout.width = w;
  layout.height = h;
  layout.sequence = true;
  layout.claimed = layout.present = static_cast<long long>(series.size());
  std::size_t at = 0;
  const ChunkReader<std::int32_t> reader = [&](std::int32_t* into, std::size_t n) -> Result<> {
    std::memcpy(into, data.data() + at, n * pixels * sizeof(std::int32_t));
    at += n * pixels;
    return {};
  };
  const Result<SequenceStats> got = analyzeChunks(layout, reader);
  ASSERT_TRUE(got) << got.error();
  for (std::size_t i = 0; i < pixels; ++i) {
    EXPECT_EQ(got->pixelNoise[i], std::sqrt(stepVariance(series))) << "pixel " << i;
  }
}

TEST(AnalyzeChunks, AReadThatFailsEndsThePass) {
  NpyLayout layout;
  layout.width = kW;
  layout.height = kH;
  layout.sequence = true;
  layout.claimed = layout.present = kFrames;
  int calls = 0;
  const ChunkReader<std::uint16_t> reader = [&](std::uint16_t* into,
                                                std::size_t frames) -> Result<> {
    if (++calls == 2) return Error{"f.npy: read failed"};
    std::fill(into, into + frames * kPixels, std::uint16_t{1});
    return {};
  };
  const Result<SequenceStats> got = analyzeChunks(layout, reader);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "f.npy: read failed");
}

}  // namespace

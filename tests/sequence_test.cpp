// The pass over a recording in process: a recording long enough to be read in
// several chunks, its rows shared by two threads, against the figures taken
// the plain way, one definition at a time, for each type a file holds; and
// each copy of the pass's row kernel against the plain loop.

#include "frame/read/chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/analysis/row_sums.h"

namespace {

using namespace thermal_frame;

// The recordings the pass is checked on.
struct Shape {
  int width, height;
  long long frames;
};
// Many small frames, over a megabyte of them of each type: several reads of
// many frames each. Then frames of 700x400, a read each (over a megabyte
// for 32-bit samples and corrected ones): each chunk becomes the frame
// before the next without a copy.
constexpr Shape kShapes[] = {{32, 24, 1000}, {700, 400, 6}};
static_assert(700 * 400 * sizeof(std::int32_t) > kReadBytes);

// A scene of a fixed pattern, a target that warms through the recording, a
// column that flickers, per-pixel noise from a fixed generator, and one
// stuck pixel.
template <typename Sample>
std::vector<Sample> recording(const Shape& shape) {
  const int w = shape.width, h = shape.height;
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  std::vector<Sample> v(static_cast<std::size_t>(shape.frames) * pixels);
  std::uint32_t state = 12345;
  const auto noise = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 28) - 8;  // -8 .. 7
  };
  for (long long k = 0; k < shape.frames; ++k) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double value = 2000 + 7 * x - 5 * y + static_cast<double>(k) / 20 + noise();
        if (x == 9) value += (k % 3) * 4;
        if (x == 3 && y == 17) value = 1500;
        if constexpr (std::is_floating_point_v<Sample>) value += 0.25;
        v[static_cast<std::size_t>(k) * pixels + static_cast<std::size_t>(y) * w + x] =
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
void expectThePlainFigures(const Shape& shape) {
  const int width = shape.width, height = shape.height;
  const long long length = shape.frames;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const std::vector<Sample> data = recording<Sample>(shape);
  NpyLayout layout;
  layout.width = width;
  layout.height = height;
  layout.sequence = true;
  layout.claimed = layout.present = length;
  std::size_t at = 0;
  const ChunkReader<Sample> reader = [&](Sample* into, std::size_t frames) -> Result<> {
    std::memcpy(into, data.data() + at, frames * pixels * sizeof(Sample));
    at += frames * pixels;
    return {};
  };
  const Result<SequenceStats> got = analyzeChunks(layout, reader);
  ASSERT_TRUE(got) << got.error();
  const SequenceStats& s = *got;
  ASSERT_EQ(at, data.size());  // every frame read once
  EXPECT_EQ(s.frames, length);

  const auto sample = [&](long long k, std::size_t i) {
    return static_cast<double>(data[static_cast<std::size_t>(k) * pixels + i]);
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
    const auto first = static_cast<std::size_t>(it - data.begin()) % pixels;
    EXPECT_EQ(extreme.sample, static_cast<double>(*it));
    EXPECT_EQ(extreme.x, static_cast<int>(first % width));
    EXPECT_EQ(extreme.y, static_cast<int>(first / width));
    EXPECT_EQ(extreme.count, std::count(data.begin(), data.end(), *it));
  }

  // Per pixel.
  double temporal = 0, repeats = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::vector<double> series(length);
    for (long long k = 0; k < length; ++k) series[static_cast<std::size_t>(k)] = sample(k, i);
    double pixelSum = 0;
    for (const double v : series) pixelSum += v;
    const double pixelMean = pixelSum / length;
    const double variance = stepVariance(series);
    temporal += variance;
    for (long long k = 1; k < length; ++k) repeats += sample(k, i) == sample(k - 1, i);
    ASSERT_NEAR(s.pixelMean[i], pixelMean, near(pixelMean)) << "pixel " << i;
    ASSERT_NEAR(s.pixelNoise[i], std::sqrt(variance), 1e-9) << "pixel " << i;
    ASSERT_EQ(s.unchanged[i], variance == 0) << "pixel " << i;
  }
  EXPECT_TRUE(s.unchanged[17 * width + 3]);
  EXPECT_NEAR(s.temporalVariance, temporal / pixels, 1e-9);
  EXPECT_NEAR(s.repeatRate, (repeats + 1) / (pixels * (length - 1.0) + 2), 1e-12);

  // Per frame, and each line's mean less its frame's. In long doubles where
  // the hardware has them: a large frame's corrected samples would otherwise
  // round the plain sum further from the truth than the pass's.
  std::vector<double> frameMeans(length);
  std::vector<std::vector<double>> columns(width, std::vector<double>(length)),
      rows(height, std::vector<double>(length));
  for (long long k = 0; k < length; ++k) {
    long double total = 0;
    std::vector<long double> column(width), row(height);
    for (std::size_t i = 0; i < pixels; ++i) {
      total += sample(k, i);
      column[i % width] += sample(k, i);
      row[i / width] += sample(k, i);
    }
    const auto f = static_cast<std::size_t>(k);
    const long double frameMean = total / pixels;
    frameMeans[f] = static_cast<double>(frameMean);
    for (int x = 0; x < width; ++x) {
      columns[x][f] = static_cast<double>(column[x] / height - frameMean);
    }
    for (int y = 0; y < height; ++y) rows[y][f] = static_cast<double>(row[y] / width - frameMean);
  }
  EXPECT_NEAR(s.firstFrameMean, frameMeans.front(), 1e-9);
  EXPECT_NEAR(s.lastFrameMean, frameMeans.back(), 1e-9);
  EXPECT_NEAR(s.lowestFrameMean, *std::min_element(frameMeans.begin(), frameMeans.end()), 1e-9);
  EXPECT_NEAR(s.highestFrameMean, *std::max_element(frameMeans.begin(), frameMeans.end()), 1e-9);
  ASSERT_EQ(s.columnFlicker.size(), static_cast<std::size_t>(width));
  ASSERT_EQ(s.rowFlicker.size(), static_cast<std::size_t>(height));
  for (int x = 0; x < width; ++x) EXPECT_NEAR(s.columnFlicker[x], stepVariance(columns[x]), 1e-9);
  for (int y = 0; y < height; ++y) EXPECT_NEAR(s.rowFlicker[y], stepVariance(rows[y]), 1e-9);
  EXPECT_GT(s.columnFlicker[9], 10 * s.columnFlicker[10]);  // the flickering column shows
}

template <typename Sample>
void expectThePlainFiguresOfEachShape() {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + ", " +
                 std::to_string(shape.frames) + " frames");
    expectThePlainFigures<Sample>(shape);
  }
}

TEST(AnalyzeChunks, SixteenBitsGiveThePlainFigures) {
  expectThePlainFiguresOfEachShape<std::uint16_t>();
}
TEST(AnalyzeChunks, ThirtyTwoBitsGiveThePlainFigures) {
  expectThePlainFiguresOfEachShape<std::int32_t>();
}
TEST(AnalyzeChunks, CorrectedDoublesGiveThePlainFigures) {
  expectThePlainFiguresOfEachShape<double>();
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

// The row kernel's figures of one row, from the same starting sums.
struct RowResult {
  std::vector<double> sum, steps, columns;
  RowSums row;
  FrameFigures figures;
};

// The plain loop, pixel by pixel in order, as the row kernel defines its
// figures.
template <typename Sample>
RowResult plainRow(const std::vector<Sample>& samples, const std::vector<Sample>& prior,
                   const std::vector<Sample>& first, RowResult r) {
  for (std::size_t x = 0; x < samples.size(); ++x) {
    const double v = static_cast<double>(samples[x]);
    const double d = v - static_cast<double>(first[x]);
    const double step = v - static_cast<double>(prior[x]);
    r.sum[x] += d;
    r.steps[x] += step * step;
    r.columns[x] += v;
    r.row.total += v;
    r.row.squares += d * d;
    r.row.repeats += step == 0 ? 1 : 0;
    r.figures.lowest = std::min(r.figures.lowest, v);
    r.figures.highest = std::max(r.figures.highest, v);
  }
  return r;
}

std::uint64_t bitsOf(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

void expectSameBits(const std::vector<double>& got, const std::vector<double>& want,
                    const char* what) {
  for (std::size_t x = 0; x < want.size(); ++x) {
    EXPECT_EQ(bitsOf(got[x]), bitsOf(want[x]))
        << what << "[" << x << "]: " << got[x] << " against " << want[x];
  }
}

// Samples of a row, from `low` to `high`, a third of them repeats of the
// frame before's, from a fixed generator.
template <typename Sample>
struct RowFixture {
  std::vector<Sample> samples, prior, first;
  RowResult start;
  RowFixture(std::size_t n, double low, double high, std::uint32_t seed) {
    std::uint32_t state = seed;
    const auto next = [&] {
      state = state * 1664525u + 1013904223u;
      const double unit = static_cast<double>(state) / 4294967296.0;
      const double v = low + unit * (high - low);
      return static_cast<Sample>(std::is_floating_point_v<Sample> ? v : std::floor(v));
    };
    for (std::size_t x = 0; x < n; ++x) {
      first.push_back(next());
      prior.push_back(next());
      samples.push_back(x % 3 == 0 ? prior.back() : next());
      // Sums already under way: a row's figures add to them.
      start.sum.push_back(static_cast<double>(next()) / 3);
      start.steps.push_back(static_cast<double>(x) * 1.5);
      start.columns.push_back(static_cast<double>(next()) / 7);
    }
  }
};

// Every copy of the row kernel this processor runs against the plain loop,
// on rows of 1 to 70 pixels (the vector loops' lengths and their scalar
// rests). A file's samples whose squares add up exactly in a double (every
// 16-bit sample's; 32-bit ones whose differences stay below 2^23): every
// figure bit for bit. Larger 32-bit differences and corrected samples: the
// per-pixel sums, the repeats and the extremes bit for bit, the row's total
// and squares, which the copies add in their own orders, near the plain
// loop's (and a 32-bit row's total, a sum of whole numbers, exact).
template <typename Sample>
void expectEachVariantGivesThePlainRow(double low, double high, bool orderedSums) {
  for (const RowVariant variant : rowVariants()) {
    const AddRow<Sample> add = rowKernel<Sample>(variant);
    for (std::size_t n = 1; n <= 70; ++n) {
      SCOPED_TRACE(std::string(nameOf(variant)) + ", " + std::to_string(n) + " pixels");
      const RowFixture<Sample> row(n, low, high, static_cast<std::uint32_t>(n));
      const RowResult want = plainRow(row.samples, row.prior, row.first, row.start);
      RowResult got = row.start;
      got.row = add(row.samples.data(), row.prior.data(), n, row.first.data(), got.sum.data(),
                    got.steps.data(), got.columns.data(), got.figures);
      expectSameBits(got.sum, want.sum, "sum");
      expectSameBits(got.steps, want.steps, "steps");
      expectSameBits(got.columns, want.columns, "columns");
      EXPECT_EQ(bitsOf(got.row.repeats), bitsOf(want.row.repeats));
      EXPECT_EQ(bitsOf(got.figures.lowest), bitsOf(want.figures.lowest));
      EXPECT_EQ(bitsOf(got.figures.highest), bitsOf(want.figures.highest));
      if (orderedSums || std::is_integral_v<Sample>) {
        EXPECT_EQ(bitsOf(got.row.total), bitsOf(want.row.total));
      } else {
        EXPECT_NEAR(got.row.total, want.row.total, 1e-12 * std::abs(want.row.total));
      }
      if (orderedSums) {
        EXPECT_EQ(bitsOf(got.row.squares), bitsOf(want.row.squares));
      } else {
        EXPECT_NEAR(got.row.squares, want.row.squares, 1e-12 * want.row.squares);
      }
    }
  }
}

TEST(RowKernel, EachVariantGivesThePlainRow) {
  {
    SCOPED_TRACE("<u2");
    expectEachVariantGivesThePlainRow<std::uint16_t>(0, 65536, true);
  }
  {
    SCOPED_TRACE("<i4, differences below 2^23");
    expectEachVariantGivesThePlainRow<std::int32_t>(-(1 << 22), 1 << 22, true);
  }
  {
    SCOPED_TRACE("<i4, the type's whole range");
    expectEachVariantGivesThePlainRow<std::int32_t>(-2147483648.0, 2147483647.0, false);
  }
  {
    SCOPED_TRACE("corrected");
    expectEachVariantGivesThePlainRow<double>(-1e4, 3e4, false);
  }
}

// The copy the pass runs: the widest this processor has for a file's
// samples, and AVX2 at most for corrected ones.
TEST(RowKernel, ThePassRunsTheWidestCopyAndAVX2AtMostForCorrectedSamples) {
  const std::vector<RowVariant> runs = rowVariants();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), RowVariant::portable);
  EXPECT_EQ(passVariant<std::uint16_t>(), runs.back());
  EXPECT_EQ(passVariant<std::int32_t>(), runs.back());
  const bool avx2 = std::find(runs.begin(), runs.end(), RowVariant::avx2) != runs.end();
  EXPECT_EQ(passVariant<double>(), avx2 ? RowVariant::avx2 : RowVariant::portable);
  EXPECT_EQ(passKernel<std::uint16_t>(), rowKernel<std::uint16_t>(passVariant<std::uint16_t>()));
  EXPECT_EQ(passKernel<std::int32_t>(), rowKernel<std::int32_t>(passVariant<std::int32_t>()));
  EXPECT_EQ(passKernel<double>(), rowKernel<double>(passVariant<double>()));
}

TEST(AnalyzeChunks, AReadThatFailsEndsThePass) {
  constexpr int kW = 32, kH = 24;
  constexpr std::size_t kPixels = kW * kH;
  constexpr long long kFrames = 1000;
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

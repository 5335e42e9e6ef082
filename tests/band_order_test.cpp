// The pass in band order against the pass in frame order, in process: every
// figure bit for bit, on shapes that cut bands, chunks and threads awkwardly,
// with samples whose squares a double rounds; the bytes handed beside the
// bands hash as the whole file does; frames mapped from a real file.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/read/chunks.h"
#include "frame/read/content_hash.h"
#include "platform/files.h"

namespace {

using namespace thermal_frame;

struct Case {
  const char* name;
  int width, height;
  long long frames;
  BandPlan plan;  // chunkFrames in chunks of the frame order (0: the plan's own)
  bool large;     // samples across most of the type's range
};

// Frames of 32x24 16-bit samples: 682 to a chunk of the frame order.
// Frames of 700x400 32-bit samples: one to a chunk of the frame order.
constexpr Case kCases[] = {
    {"bands not dividing the height, chunks of two orders", 32, 24, 1500, {5, 2, 2}, false},
    {"one band, more threads than bands", 32, 24, 700, {24, 2, 1}, false},
    {"three threads, a band a row", 32, 24, 100, {1, 3, 1}, false},
    {"one row", 37, 1, 40, {1, 2, 1}, false},
    {"one column", 1, 53, 40, {4, 2, 1}, false},
    {"one frame", 31, 29, 1, {3, 2, 1}, false},
    {"three frames", 31, 29, 3, {7, 2, 1}, true},
    {"large frames, a chunk not dividing the recording", 700, 400, 7, {33, 2, 3}, true},
    {"the plan's own", 640, 512, 5, {}, false},
    {"the plan's own, large samples", 160, 120, 90, {}, true},
};

// Samples from a fixed generator: a pattern with noise, some repeats, and
// with `large` steps near the 32-bit type's limits (whose squares a double
// rounds, so that only the same order of addition gives the same sum).
template <typename Sample>
std::vector<Sample> recording(const Case& c) {
  const std::size_t pixels = static_cast<std::size_t>(c.width) * c.height;
  std::vector<Sample> v(static_cast<std::size_t>(c.frames) * pixels);
  std::uint64_t state = 88172645463325252ull;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::size_t pixel = i % pixels;
    if (i >= pixels && next() % 3 == 0) {
      v[i] = v[i - pixels];  // held from the frame before
    } else if (c.large && sizeof(Sample) == 4) {
      v[i] = static_cast<Sample>(static_cast<std::int64_t>(next() % 4294967295ull) - 2147483647);
    } else {
      v[i] = static_cast<Sample>(1000 + pixel % 97 * 40 + next() % (c.large ? 60000 : 16));
    }
  }
  return v;
}

std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

void expectSameFigures(const SequenceStats& got, const SequenceStats& want) {
  EXPECT_EQ(got.frames, want.frames);
  for (const auto& [g, w] : {std::pair{got.minimum, want.minimum}, {got.maximum, want.maximum}}) {
    EXPECT_EQ(bits(g.sample), bits(w.sample));
    EXPECT_EQ(g.x, w.x);
    EXPECT_EQ(g.y, w.y);
    EXPECT_EQ(g.count, w.count);
  }
  const std::pair<double, double> scalars[] = {{got.mean, want.mean},
                                               {got.stddev, want.stddev},
                                               {got.temporalVariance, want.temporalVariance},
                                               {got.repeatRate, want.repeatRate},
                                               {got.firstFrameMean, want.firstFrameMean},
                                               {got.lastFrameMean, want.lastFrameMean},
                                               {got.lowestFrameMean, want.lowestFrameMean},
                                               {got.highestFrameMean, want.highestFrameMean}};
  for (std::size_t k = 0; k < std::size(scalars); ++k) {
    EXPECT_EQ(bits(scalars[k].first), bits(scalars[k].second))
        << "figure " << k << ": " << scalars[k].first << " against " << scalars[k].second;
  }
  const std::pair<const std::vector<double>*, const std::vector<double>*> arrays[] = {
      {&got.pixelMean, &want.pixelMean},
      {&got.pixelNoise, &want.pixelNoise},
      {&got.columnFlicker, &want.columnFlicker},
      {&got.rowFlicker, &want.rowFlicker}};
  for (std::size_t k = 0; k < std::size(arrays); ++k) {
    ASSERT_EQ(arrays[k].first->size(), arrays[k].second->size()) << "array " << k;
    for (std::size_t i = 0; i < arrays[k].second->size(); ++i) {
      ASSERT_EQ(bits((*arrays[k].first)[i]), bits((*arrays[k].second)[i]))
          << "array " << k << " at " << i;
    }
  }
  EXPECT_EQ(got.unchanged, want.unchanged);
}

NpyLayout layoutOf(const Case& c, std::size_t sampleBytes) {
  NpyLayout layout;
  layout.kind = sampleBytes == 4 ? SampleKind::temperature : SampleKind::filteredRaw;
  layout.width = c.width;
  layout.height = c.height;
  layout.sequence = true;
  layout.claimed = layout.present = c.frames;
  layout.frameBytes = static_cast<long long>(sampleBytes) * c.width * c.height;
  return layout;
}

// The case's plan: its own, with chunks counted in the frame order's, or
// the one the pass would make.
BandPlan planOf(const Case& c, const NpyLayout& layout, std::size_t sampleBytes) {
  if (c.plan.chunkFrames == 0) return bandPlan(layout, sampleBytes, 0, kPassThreads);
  BandPlan plan = c.plan;
  const std::size_t frameBytes = static_cast<std::size_t>(layout.frameBytes);
  plan.chunkFrames *= std::max<std::size_t>(1, kReadBytes / frameBytes);
  return plan;
}

template <typename Sample>
void expectBandOrderOfEachCase() {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Sample> data = recording<Sample>(c);
    const std::size_t pixels = static_cast<std::size_t>(c.width) * c.height;
    const NpyLayout layout = layoutOf(c, sizeof(Sample));
    std::size_t at = 0;
    const Result<SequenceStats> frameOrder =
        analyzeChunks(layout, ChunkReader<Sample>([&](Sample* into, std::size_t n) -> Result<> {
                        std::memcpy(into, data.data() + at, n * pixels * sizeof(Sample));
                        at += n * pixels;
                        return {};
                      }));
    ASSERT_TRUE(frameOrder) << frameOrder.error();

    // The chunks straight from the recording in memory, as a mapping
    // shows them; the bytes beside the bands hashed in their order.
    const Sample* loaded = nullptr;
    long long expected = 0;
    FrameSource<Sample> source;
    source.load = [&](long long first, std::size_t) -> Result<> {
      EXPECT_EQ(first, expected);
      loaded = data.data() + static_cast<std::size_t>(first) * pixels;
      return {};
    };
    source.next = [&] { return loaded; };
    ContentHash beside, whole;
    const Result<SequenceStats> bandOrder =
        analyzeBands(layout, source, planOf(c, layout, sizeof(Sample)),
                     [&](const void* bytes, std::size_t size) {
                       beside.add(bytes, size);
                       expected += static_cast<long long>(size / (pixels * sizeof(Sample)));
                     });
    ASSERT_TRUE(bandOrder) << bandOrder.error();
    EXPECT_EQ(expected, c.frames);  // every frame handed beside the bands once
    whole.add(data.data(), data.size() * sizeof(Sample));
    EXPECT_EQ(beside.hex(), whole.hex());
    expectSameFigures(*bandOrder, *frameOrder);
  }
}

TEST(AnalyzeBands, SixteenBitsGiveTheFrameOrdersFigures) {
  expectBandOrderOfEachCase<std::uint16_t>();
}
TEST(AnalyzeBands, ThirtyTwoBitsGiveTheFrameOrdersFigures) {
  expectBandOrderOfEachCase<std::int32_t>();
}

// The plan keeps to the frame order's chunks (the squares' association), to
// the cache it is told of, and gives every thread bands to take.
TEST(AnalyzeBands, ThePlanFitsTheCacheAndTheFrameOrdersChunks) {
  struct PlanCase {
    int width, height;
    std::size_t sampleBytes, cacheBytes;
  };
  const PlanCase cases[] = {{640, 512, 2, 1 << 20},     {640, 512, 2, 0},   {160, 120, 4, 1 << 20},
                            {1280, 1024, 2, 512 << 10}, {1, 1, 2, 1 << 20}, {7, 3, 4, 0}};
  for (const PlanCase& p : cases) {
    SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height));
    const Case c{"", p.width, p.height, 1000, {}, false};
    const NpyLayout layout = layoutOf(c, p.sampleBytes);
    const BandPlan plan = bandPlan(layout, p.sampleBytes, p.cacheBytes, 2);
    const std::size_t orderFrames =
        std::max<std::size_t>(1, kReadBytes / static_cast<std::size_t>(layout.frameBytes));
    EXPECT_EQ(plan.chunkFrames % orderFrames, 0u);
    EXPECT_GE(plan.bandRows, 1);
    EXPECT_LE(plan.bandRows, std::max(1, (p.height + 1) / 2));
    const std::size_t cache = p.cacheBytes > 0 ? p.cacheBytes : 256 << 10;
    EXPECT_LE(static_cast<std::size_t>(plan.bandRows) * p.width * (16 + p.sampleBytes),
              std::max<std::size_t>(cache / 2, p.width * (16 + p.sampleBytes)));
  }
}

// A recording in a real file, its frames mapped from the data's offset
// (not on a page's bound), chunk by chunk: the figures of the frame order.
TEST(AnalyzeBands, FramesMappedFromAFile) {
  const Case c{"", 50, 41, 300, {6, 2, 2}, true};
  const std::vector<std::int32_t> data = recording<std::int32_t>(c);
  const std::size_t pixels = static_cast<std::size_t>(c.width) * c.height;
  NpyLayout layout = layoutOf(c, 4);
  layout.dataOffset = 128;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "band_order_test_mapped.bin";
  std::FILE* out = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::vector<char> header(static_cast<std::size_t>(layout.dataOffset), 'h');
  ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), out), header.size());
  ASSERT_EQ(std::fwrite(data.data(), sizeof(std::int32_t), data.size(), out), data.size());
  ASSERT_EQ(std::fclose(out), 0);

  std::FILE* in = std::fopen(path.string().c_str(), "rb");
  ASSERT_NE(in, nullptr);
  MappedBytes shown, mapped;
  FrameSource<std::int32_t> source;
  source.load = [&](long long first, std::size_t frames) -> Result<> {
    const int error = mapFileBytes(in, layout.dataOffset + first * layout.frameBytes,
                                   static_cast<std::size_t>(layout.frameBytes) * frames, mapped);
    if (error != 0) return Error{std::strerror(error)};
    return {};
  };
  source.next = [&] {
    unmapFileBytes(shown);
    std::swap(shown, mapped);
    return reinterpret_cast<const std::int32_t*>(shown.data);
  };
  const Result<SequenceStats> bandOrder = analyzeBands(layout, source, planOf(c, layout, 4));
  unmapFileBytes(shown);
  unmapFileBytes(mapped);
  std::fclose(in);
  std::filesystem::remove(path);
  ASSERT_TRUE(bandOrder) << bandOrder.error();

  std::size_t at = 0;
  const Result<SequenceStats> frameOrder = analyzeChunks(
      layout, ChunkReader<std::int32_t>([&](std::int32_t* into, std::size_t n) -> Result<> {
        std::memcpy(into, data.data() + at, n * pixels * sizeof(std::int32_t));
        at += n * pixels;
        return {};
      }));
  ASSERT_TRUE(frameOrder) << frameOrder.error();
  expectSameFigures(*bandOrder, *frameOrder);
}

}  // namespace

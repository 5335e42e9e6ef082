// The floor under thermal-frame's pass over a recording: for each sample
// only one addition into its pixel's sum (the least any figure per pixel
// takes), on one thread, in one of three ways. Frame order: reads of
// kReadBytes, every frame in turn over all the sums. Band order: the chunks
// and bands the pass takes (bandPlan, on one thread), each band's sums
// through every frame of a chunk, the chunk read into a buffer, or with
// --map mapped from the file, not copied. Measured from outside
// (frame_cost.sh).
// Usage: bare_pass [--bands [--map]] FILE

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "formats/npy.h"
#include "frame/read/chunks.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

using thermal_frame::kReadBytes;

// The sum of every sample in frame order; none when the file ends early.
template <typename Sample>
std::optional<double> frameOrderSum(std::FILE* in, const NpyLayout& layout) {
  const auto pixels = static_cast<std::size_t>(layout.width) * layout.height;
  std::vector<double> sum(pixels);
  std::vector<Sample> buffer(std::max<std::size_t>(kReadBytes / sizeof(Sample), pixels));
  const std::size_t perRead = buffer.size() / pixels;
  for (long long done = 0; done < layout.present;) {
    const auto frames =
        std::min<std::size_t>(perRead, static_cast<std::size_t>(layout.present - done));
    if (std::fread(buffer.data(), sizeof(Sample) * pixels, frames, in) != frames) return {};
    for (std::size_t f = 0; f < frames; ++f) {
      const Sample* frame = buffer.data() + f * pixels;
      for (std::size_t i = 0; i < pixels; ++i) sum[i] += frame[i];
    }
    done += static_cast<long long>(frames);
  }
  double total = 0;
  for (const double s : sum) total += s;
  return total;
}

// The sum of every sample in band order, the chunks read or mapped.
template <typename Sample>
std::optional<double> bandOrderSum(std::FILE* in, const NpyLayout& layout, bool map) {
  const auto width = static_cast<std::size_t>(layout.width);
  const std::size_t pixels = width * static_cast<std::size_t>(layout.height);
  const thermal_frame::BandPlan plan =
      thermal_frame::bandPlan(layout, sizeof(Sample), secondLevelCacheBytes(), 1);
  const auto frameBytes = static_cast<std::size_t>(layout.frameBytes);
  std::vector<double> sum(pixels);
  std::vector<Sample> buffer;
  MappedBytes view;
  for (long long done = 0; done < layout.present;) {
    const auto frames =
        std::min<std::size_t>(plan.chunkFrames, static_cast<std::size_t>(layout.present - done));
    const Sample* chunk = nullptr;
    if (map) {
      unmapFileBytes(view);
      if (mapFileBytes(in, layout.dataOffset + done * layout.frameBytes, frames * frameBytes,
                       view) != 0) {
        return {};
      }
      chunk = reinterpret_cast<const Sample*>(view.data);
    } else {
      buffer.resize(frames * pixels);
      if (std::fread(buffer.data(), frameBytes, frames, in) != frames) return {};
      chunk = buffer.data();
    }
    for (int top = 0; top < layout.height; top += plan.bandRows) {
      const std::size_t begin = static_cast<std::size_t>(top) * width;
      const std::size_t end =
          std::min(pixels, begin + static_cast<std::size_t>(plan.bandRows) * width);
      for (std::size_t f = 0; f < frames; ++f) {
        const Sample* frame = chunk + f * pixels;
        for (std::size_t i = begin; i < end; ++i) sum[i] += frame[i];
      }
    }
    done += static_cast<long long>(frames);
  }
  unmapFileBytes(view);
  double total = 0;
  for (const double s : sum) total += s;
  return total;
}

template <typename Sample>
std::optional<double> sumOf(std::FILE* in, const NpyLayout& layout, bool bands, bool map) {
  return bands ? bandOrderSum<Sample>(in, layout, map) : frameOrderSum<Sample>(in, layout);
}

}  // namespace

int main(int argc, char** argv) {
  bool bands = false, map = false;
  int at = 1;
  for (; at < argc - 1; ++at) {
    const std::string option = argv[at];
    if (option == "--bands") {
      bands = true;
    } else if (option == "--map" && bands) {
      map = true;
    } else {
      break;
    }
  }
  if (at != argc - 1) {
    std::fprintf(stderr, "usage: bare_pass [--bands [--map]] FILE\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[at], "rb");
  if (in == nullptr) return 1;
  const Result<NpyLayout> layout = readNpyHeader(in, regularFileSize(in), argv[at]);
  if (!layout || std::fseek(in, layout->dataOffset, SEEK_SET) != 0) return 1;
  std::setvbuf(in, nullptr, _IONBF, 0);
  const std::optional<double> total = layout->kind == SampleKind::temperature
                                          ? sumOf<std::int32_t>(in, *layout, bands, map)
                                          : sumOf<std::uint16_t>(in, *layout, bands, map);
  std::fclose(in);
  if (!total) return 1;
  std::printf("%.17g\n", *total);
  return 0;
}

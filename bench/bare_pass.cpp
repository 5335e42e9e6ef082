// The floor under thermal-frame's pass over a recording: the same reads
// (kReadBytes), and for each sample only one addition into its pixel's sum (the
// least any figure per pixel takes), on one thread. Measured from outside
// (frame_cost.sh).
// Usage: bare_pass FILE

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "formats/npy.h"
#include "frame/read/chunks.h"
#include "platform/files.h"

namespace {

using thermal_frame::kReadBytes;

// The sum of every sample; none when the file ends early.
template <typename Sample>
std::optional<double> sumOf(std::FILE* in, const NpyLayout& layout) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_pass FILE\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) return 1;
  const Result<NpyLayout> layout = readNpyHeader(in, regularFileSize(in), argv[1]);
  if (!layout || std::fseek(in, layout->dataOffset, SEEK_SET) != 0) return 1;
  std::setvbuf(in, nullptr, _IONBF, 0);
  const std::optional<double> total = layout->kind == SampleKind::temperature
                                          ? sumOf<std::int32_t>(in, *layout)
                                          : sumOf<std::uint16_t>(in, *layout);
  std::fclose(in);
  if (!total) return 1;
  std::printf("%.17g\n", *total);
  return 0;
}

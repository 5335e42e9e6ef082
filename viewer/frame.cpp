#include "viewer/frame.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

template <typename Sample>
void decode(const std::string& bytes, std::vector<std::int64_t>& samples) {
  samples.resize(bytes.size() / sizeof(Sample));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Little-endian whatever the host: assemble the bytes explicitly.
    std::uint64_t value = 0;
    for (std::size_t b = 0; b < sizeof(Sample); ++b) {
      value |= std::uint64_t{static_cast<unsigned char>(bytes[i * sizeof(Sample) + b])} << (8 * b);
    }
    samples[i] = static_cast<Sample>(value);
  }
}

FrameLoad failure(std::string error) {
  return {false, {}, std::move(error)};
}

}  // namespace

FrameLoad loadFrame(const std::string& path, const FrameKind* kind, int width, int height) {
  if (width <= 0 || height <= 0 || width * height != kFrameSamples) {
    return failure("width x height must be " + std::to_string(kFrameSamples) + ", not " +
                   std::to_string(width) + "x" + std::to_string(height));
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return failure("cannot read " + path + ": " + std::strerror(errno));
  std::string bytes;
  char chunk[8192];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return failure("cannot read " + path);

  const long size = static_cast<long>(bytes.size());
  FrameKind chosen;
  if (kind != nullptr) {
    chosen = *kind;
    const long expected =
        chosen == FrameKind::temperature ? kTemperatureDumpBytes : kFilteredDumpBytes;
    if (size != expected) {
      return failure(path + " is " + std::to_string(size) + " bytes; a " +
                     (chosen == FrameKind::temperature ? "temp" : "fraw") + " dump is " +
                     std::to_string(expected));
    }
  } else if (size == kTemperatureDumpBytes) {
    chosen = FrameKind::temperature;
  } else if (size == kFilteredDumpBytes) {
    chosen = FrameKind::filteredRaw;
  } else {
    return failure(path + " is " + std::to_string(size) +
                   " bytes, neither a temperature dump (76800) nor a filtered raw dump (38400)");
  }

  Frame frame{chosen, width, height, {}};
  if (chosen == FrameKind::temperature) {
    decode<std::int32_t>(bytes, frame.samples);
  } else {
    decode<std::uint16_t>(bytes, frame.samples);
  }
  return {true, std::move(frame), {}};
}

FrameStats frameStats(const Frame& frame) {
  const auto& s = frame.samples;
  FrameStats stats{{s[0], 0, 0, 0}, {s[0], 0, 0, 0}, 0, 0};
  double sum = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int x = static_cast<int>(i) % frame.width;
    const int y = static_cast<int>(i) / frame.width;
    if (s[i] < stats.minimum.sample) stats.minimum = {s[i], x, y, 0};
    if (s[i] > stats.maximum.sample) stats.maximum = {s[i], x, y, 0};
    sum += static_cast<double>(s[i]);
  }
  stats.mean = sum / static_cast<double>(s.size());
  double squares = 0;
  for (const std::int64_t v : s) {
    const double d = static_cast<double>(v) - stats.mean;
    squares += d * d;
    stats.minimum.count += v == stats.minimum.sample;
    stats.maximum.count += v == stats.maximum.sample;
  }
  stats.stddev = std::sqrt(squares / static_cast<double>(s.size()));
  return stats;
}

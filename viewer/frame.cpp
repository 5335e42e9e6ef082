/*
 * Reads a frame dump from a stream, checks its byte count against what the kind needs, and turns
 * little-endian samples into 64-bit integers; bytesOf writes them back the same way. When the
 * stream's size is known up front, loadFrame refuses a wrong size before reading. Otherwise it
 * reads one byte past the larger dump size, so an overlong stream is caught without reading all of
 * it. frameStats then finds the extremes with their first positions and counts, the mean and the
 * population spread.
 */
#include "viewer/frame.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace {

// Trailing bytes short of a whole sample are dropped by the division. Each value is assembled
// unsigned, then narrowed to Sample so an int32 dump's high bit gives a negative sample, e.g.
// bytes FF FF FF FF become -1.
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

// Reads at most `limit` bytes. The size of a regular file is known before
// reading and checked by the caller; a pipe or a device is read only as far
// as tells it apart from a valid dump, so no input costs more memory than one.
bool readAtMost(std::FILE* in, std::size_t limit, std::string& bytes) {
  char chunk[8192];
  while (bytes.size() < limit) {
    const std::size_t n = std::fread(chunk, 1, std::min(sizeof chunk, limit - bytes.size()), in);
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  return std::ferror(in) == 0;
}

std::string kindName(FrameKind kind) {
  return kind == FrameKind::temperature ? "temp" : "fraw";
}

}  // namespace

FrameLoad loadFrame(std::FILE* in, const std::string& path, const FrameKind* kind, int width,
                    int height) {
  if (width <= 0 || height <= 0 || width * height != kFrameSamples) {
    return failure("width x height must be " + std::to_string(kFrameSamples) + ", not " +
                   std::to_string(width) + "x" + std::to_string(height));
  }
  // Below zero, the size check waits until the bytes have been read.
  const long long known = regularFileSize(in);
  const auto expected = [&](FrameKind k) {
    return k == FrameKind::temperature ? kTemperatureDumpBytes : kFilteredDumpBytes;
  };
  const auto sizeText = [&](long long size) {
    // A stream read stops one byte past the larger dump size, so for a stream a count above it
    // means only "more than", not an exact size.
    return known >= 0 || size <= kTemperatureDumpBytes
               ? path + " is " + std::to_string(size) + " bytes"
               : path + " holds more than " + std::to_string(kTemperatureDumpBytes) + " bytes";
  };
  const auto wrongSize = [&](long long size) -> FrameLoad {
    if (kind != nullptr) {
      return failure(sizeText(size) + "; a " + kindName(*kind) + " dump is " +
                     std::to_string(expected(*kind)));
    }
    return failure(sizeText(size) +
                   ", neither a temperature dump (76800) nor a filtered raw dump (38400)");
  };
  const auto valid = [&](long long size) {
    return kind != nullptr ? size == expected(*kind)
                           : size == kTemperatureDumpBytes || size == kFilteredDumpBytes;
  };
  // A known wrong size is refused before any byte is read.
  if (known >= 0 && !valid(known)) return wrongSize(known);

  std::string bytes;
  // Cleared first so that a failed read reports its own cause; captured at once, before building
  // strings can change it.
  errno = 0;
  // One byte more than the largest valid dump: enough to tell an overlong stream from a 76800-byte
  // dump.
  const bool read = readAtMost(in, static_cast<std::size_t>(kTemperatureDumpBytes) + 1, bytes);
  const int error = errno;
  if (!read)
    return failure("cannot read " + path + (error ? ": " + std::string(std::strerror(error)) : ""));
  const auto size = static_cast<long long>(bytes.size());
  if (!valid(size)) return wrongSize(size);
  // With no forced kind, the size decides: 76800 bytes is a temperature dump; the only other size
  // valid accepts, 38400, is filtered raw.
  const FrameKind chosen = kind != nullptr                 ? *kind
                           : size == kTemperatureDumpBytes ? FrameKind::temperature
                                                           : FrameKind::filteredRaw;

  return {true, frameFromBytes(chosen, width, height, bytes), {}};
}

Frame frameFromBytes(FrameKind kind, int width, int height, const std::string& bytes) {
  Frame frame{kind, width, height, {}};
  if (kind == FrameKind::temperature) {
    decode<std::int32_t>(bytes, frame.samples);
  } else {
    decode<std::uint16_t>(bytes, frame.samples);
  }
  return frame;
}

// The inverse of decode: writes each sample's low 4 or 2 bytes, least significant first, so
// temperature -1 becomes FF FF FF FF.
std::string bytesOf(const Frame& frame) {
  const std::size_t size = frame.kind == FrameKind::temperature ? 4 : 2;
  std::string bytes(frame.samples.size() * size, '\0');
  for (std::size_t i = 0; i < frame.samples.size(); ++i) {
    const auto value = static_cast<std::uint64_t>(frame.samples[i]);
    for (std::size_t b = 0; b < size; ++b) {
      bytes[i * size + b] = static_cast<char>(value >> (8 * b));
    }
  }
  return bytes;
}

FrameStats frameStats(const Frame& frame) {
  const auto& s = frame.samples;
  // Needs at least one sample, since s[0] seeds both extremes; strict comparisons below keep the
  // first position in row order.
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
  // Counts come in a second pass, once both extremes are final.
  for (const std::int64_t v : s) {
    const double d = static_cast<double>(v) - stats.mean;
    squares += d * d;
    stats.minimum.count += v == stats.minimum.sample;
    stats.maximum.count += v == stats.maximum.sample;
  }
  // Divides by the count, not count - 1: the population standard deviation.
  stats.stddev = std::sqrt(squares / static_cast<double>(s.size()));
  return stats;
}

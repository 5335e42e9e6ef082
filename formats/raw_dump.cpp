/*
 * Converts one frame's samples between the bytes a dump or NumPy frame holds and doubles, picking
 * the sample width from the kind, and saves a dump by handing its bytes straight to
 * writeWholeFile.
 */
#include "formats/raw_dump.h"

#include <bit>

#include "platform/files.h"

static_assert(std::endian::native == std::endian::little,
              "dumps are little-endian: samples are saved as they lie in memory");

namespace {

template <typename Sample>
void decode(const std::string& bytes, std::vector<double>& samples) {
  // Trailing bytes short of a whole sample are dropped: 7 bytes of 2-byte samples give 3 samples.
  samples.resize(bytes.size() / sizeof(Sample));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Little-endian whatever the host: assemble the bytes explicitly.
    std::uint64_t value = 0;
    for (std::size_t b = 0; b < sizeof(Sample); ++b) {
      value |= std::uint64_t{static_cast<unsigned char>(bytes[i * sizeof(Sample) + b])} << (8 * b);
    }
    // Narrowing to Sample restores the sign: bytes FB FF FF FF make 0xFFFFFFFB, which as an int32
    // is -5.
    samples[i] = static_cast<Sample>(value);
  }
}

}  // namespace

int saveRawDump(const char* name, const void* samples, std::size_t bytes) {
  return writeWholeFile(name, samples, bytes);
}

std::vector<double> decodeSamples(SampleKind kind, const std::string& bytes) {
  std::vector<double> samples;
  if (kind == SampleKind::temperature) {
    decode<std::int32_t>(bytes, samples);
  } else {
    decode<std::uint16_t>(bytes, samples);
  }
  return samples;
}

std::string encodeSamples(SampleKind kind, const std::vector<double>& samples) {
  const auto size = static_cast<std::size_t>(formatOf(kind).bytes);
  std::string bytes(samples.size() * size, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Going through int64 keeps a negative sample two's-complement, so -5 writes FB FF FF FF as a
    // 4-byte sample.
    const auto value = static_cast<std::uint64_t>(static_cast<std::int64_t>(samples[i]));
    for (std::size_t b = 0; b < size; ++b)
      bytes[i * size + b] = static_cast<char>(value >> (8 * b));
  }
  return bytes;
}

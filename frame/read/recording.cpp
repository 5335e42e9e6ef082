#include "frame/read/recording.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/correction.h"
#include "formats/raw_dump.h"
#include "frame/read/content_hash.h"
#include "platform/system.h"

namespace thermal_frame {

namespace {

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

// The frames of a file of `Stored` samples corrected, in frame order. The
// correction works on whole frames (a masked pixel takes its
// neighbours from across the two threads' rows), so it runs on the thread
// that reads, before the chunk is shared, and so costs the pass what it
// costs that thread (docs/performance.md has the figures).
template <typename Stored>
Result<SequenceStats> analyzeCorrected(std::FILE* in, const NpyLayout& layout,
                                       const std::string& path, const Correction& correction,
                                       ContentHash* hash) {
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  const auto readInto = [in, &path, pixels, hash](Stored* into, std::size_t frames) -> Result<> {
    errno = 0;
    if (std::fread(into, sizeof(Stored) * pixels, frames, in) != frames) {
      return Error{"cannot read " + path + (errno ? std::string(": ") + std::strerror(errno) : "")};
    }
    // Hashed while the chunk is still in the cache.
    if (hash != nullptr) hash->add(into, sizeof(Stored) * pixels * frames);
    return {};
  };
  std::vector<Stored> stored;
  return analyzeChunks(
      layout, ChunkReader<double>([&](double* into, std::size_t frames) -> Result<> {
        stored.resize(std::max(stored.size(), frames * pixels));  // sized by the first chunk
        if (Result<> done = readInto(stored.data(), frames); !done) return done;
        for (std::size_t f = 0; f < frames; ++f) {
          correction.apply(stored.data() + f * pixels, into + f * pixels);
        }
        return {};
      }));
}

// The frames of a file of `Stored` samples in band order, a chunk at a time
// read into one of two buffers (the next chunk read while the last is added
// up), each chunk hashed on the reading thread beside the bands. Only the
// frames counted at the start are read: a file still being recorded grows
// past them. Read, not mapped: on the machines measured, a mapped page cost
// more on its first touch than the copy it saves (docs/performance.md).
template <typename Stored>
Result<SequenceStats> analyzeBanded(std::FILE* in, const NpyLayout& layout, const std::string& path,
                                    ContentHash* hash) {
  const BandPlan plan = bandPlan(layout, sizeof(Stored), secondLevelCacheBytes(), kPassThreads);
  const auto frameBytes = static_cast<std::size_t>(layout.frameBytes);
  std::vector<Stored> current, ready;
  FrameSource<Stored> source;
  source.load = [&](long long, std::size_t frames) -> Result<> {
    ready.resize(std::max(ready.size(), frames * frameBytes / sizeof(Stored)));
    errno = 0;
    if (std::fread(ready.data(), frameBytes, frames, in) != frames) {
      return Error{"cannot read " + path + (errno ? std::string(": ") + std::strerror(errno) : "")};
    }
    return {};
  };
  source.next = [&] {
    current.swap(ready);
    return current.data();
  };
  ChunkBytesJob alongside;
  if (hash != nullptr) {
    alongside = [hash](const void* data, std::size_t size) { hash->add(data, size); };
  }
  return analyzeBands(layout, source, plan, alongside);
}

}  // namespace

Result<SequenceStats> analyzeSequence(std::FILE* in, const NpyLayout& layout,
                                      const std::string& path, const Correction* correction,
                                      ContentHash* hash) {
  if (hash != nullptr) {
    // The header is read on the way to the frames.
    const Result<> header = addFileStart(in, layout.dataOffset, *hash, path);
    if (!header) return Error{header.error()};
  } else if (!seekTo(in, layout.dataOffset)) {
    return Error{"cannot read " + path};
  }
  const bool temperature = layout.kind == SampleKind::temperature;
  if (correction == nullptr) {
    return temperature ? analyzeBanded<std::int32_t>(in, layout, path, hash)
                       : analyzeBanded<std::uint16_t>(in, layout, path, hash);
  }
  return temperature ? analyzeCorrected<std::int32_t>(in, layout, path, *correction, hash)
                     : analyzeCorrected<std::uint16_t>(in, layout, path, *correction, hash);
}

std::optional<std::string> stillRecordedNote(const NpyLayout& layout, long long size,
                                             const std::string& path,
                                             std::optional<long long> frame) {
  if (!layout.sequence || layout.present < layout.claimed) return std::nullopt;
  // Every counted frame is whole here, so this product is within the size.
  const long long dataBytes = size - layout.dataOffset;
  if (dataBytes <= layout.claimed * layout.frameBytes) return std::nullopt;
  const long long inFile = dataBytes / layout.frameBytes;
  const std::string counted = std::to_string(layout.claimed);
  const std::string read = frame ? "frame " + std::to_string(*frame)
                           : layout.claimed == 1
                               ? "frame 0"
                               : "frames 0 to " + std::to_string(layout.claimed - 1);
  return path + " is still being recorded: read " + read + " of the " + counted +
         " its header holds" +
         (inFile > layout.claimed ? " (the file holds " + std::to_string(inFile) + " so far)" : "");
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

}  // namespace thermal_frame

#include "frame/read/dump.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/npy.h"
#include "formats/raw_dump.h"
#include "frame/read/content_hash.h"
#include "platform/files.h"

namespace thermal_frame {

namespace {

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

}  // namespace

Result<Frame> loadDump(std::FILE* in, const std::string& path, std::optional<SampleKind> kind,
                       int width, int height, ContentHash* hash) {
  constexpr long long kTemperatureDumpBytes = dumpBytes(SampleKind::temperature);
  constexpr long long kFilteredDumpBytes = dumpBytes(SampleKind::filteredRaw);
  if (width <= 0 || height <= 0 || width * height != kFrameSamples) {
    return Error{"width x height must be " + std::to_string(kFrameSamples) + ", not " +
                 std::to_string(width) + "x" + std::to_string(height)};
  }
  const long long known = regularFileSize(in);
  const auto expected = [](SampleKind k) { return dumpBytes(k); };
  const auto sizeText = [&](long long size) {
    return known >= 0 || size <= kTemperatureDumpBytes
               ? path + " is " + std::to_string(size) + " bytes"
               : path + " holds more than " + std::to_string(kTemperatureDumpBytes) + " bytes";
  };
  const auto wrongSize = [&](long long size) {
    if (kind) {
      return Error{sizeText(size) + "; a " + std::string(formatOf(*kind).word) + " dump is " +
                   std::to_string(expected(*kind))};
    }
    return Error{sizeText(size) + ", neither a temperature dump (" +
                 std::to_string(kTemperatureDumpBytes) + ") nor a filtered raw dump (" +
                 std::to_string(kFilteredDumpBytes) + ")"};
  };
  const auto valid = [&](long long size) {
    return kind ? size == expected(*kind)
                : size == kTemperatureDumpBytes || size == kFilteredDumpBytes;
  };
  if (known >= 0 && !valid(known)) return wrongSize(known);

  std::string bytes;
  errno = 0;
  const bool read = readAtMost(in, static_cast<std::size_t>(kTemperatureDumpBytes) + 1, bytes);
  const int error = errno;
  if (!read) {
    return Error{"cannot read " + path + (error ? ": " + std::string(std::strerror(error)) : "")};
  }
  // A NumPy file comes here only from a pipe or a device, which can't be
  // read twice: the frames a page holds and --frame K are read again once the
  // pass is over, and a recording's frames are counted from its size.
  if (looksLikeNpy(bytes)) {
    return Error{path +
                 ": a NumPy file is read from a regular file, not from a pipe (save it to "
                 "a file first)"};
  }
  const auto size = static_cast<long long>(bytes.size());
  if (!valid(size)) return wrongSize(size);
  if (hash != nullptr) hash->add(bytes.data(), bytes.size());
  const SampleKind chosen = kind                            ? *kind
                            : size == kTemperatureDumpBytes ? SampleKind::temperature
                                                            : SampleKind::filteredRaw;
  return Frame{chosen, width, height, decodeSamples(chosen, bytes)};
}

}  // namespace thermal_frame

#include "capture/dump.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

static_assert(std::endian::native == std::endian::little,
              "dumps are little-endian: samples are written as they lie in memory");

void writeDump(const char* name, const void* samples, std::size_t bytesPerSample,
               std::size_t count) {
  // A short write must never stand under the dump's name.
  const int error = writeWholeFile(name, samples, bytesPerSample * count);
  if (error != 0) {
    std::printf("  cannot save %s: %s\n", name, std::strerror(error));
    return;
  }
  std::printf("  saved %s\n", name);
}

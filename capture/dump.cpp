#include "capture/dump.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sdk/platform.h"

static_assert(std::endian::native == std::endian::little,
              "dumps are little-endian: samples are written as they lie in memory");

namespace {

char g_partName[256];

void reportFailure(const char* name, int error) {
  std::printf("  cannot save %s: %s\n", name, std::strerror(error));
}

// Writes the whole dump to `path`; yields 0 or the errno value of the failure.
int writeAll(const char* path, const void* samples, std::size_t bytesPerSample, std::size_t count) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return errno;
  errno = 0;
  int error = 0;
  if (std::fwrite(samples, bytesPerSample, count, file) != count) error = errno ? errno : EIO;
  // Closing flushes what the C library still holds, so it can fail too.
  errno = 0;
  if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
  return error;
}

}  // namespace

void writeDump(const char* name, const void* samples, std::size_t bytesPerSample,
               std::size_t count) {
  // A short write must never stand under the dump's name, so the samples go to
  // a name of their own and take the dump's name only when complete.
  const int size = std::snprintf(g_partName, sizeof g_partName, "%s.part", name);
  if (size <= 0 || size >= static_cast<int>(sizeof g_partName)) {
    reportFailure(name, ENAMETOOLONG);
    return;
  }
  int error = writeAll(g_partName, samples, bytesPerSample, count);
  if (error == 0) error = replaceFile(g_partName, name);
  if (error != 0) {
    std::remove(g_partName);
    reportFailure(name, error);
    return;
  }
  std::printf("  saved %s\n", name);
}

#include "capture/whole_file.h"

#include <cerrno>
#include <cstdio>

#include "sdk/platform.h"

namespace {

char g_partName[1024];

// Writes everything to `path`; yields 0 or the errno value of the failure.
int writeAll(const char* path, const void* data, std::size_t size, std::size_t count) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return errno;
  errno = 0;
  int error = 0;
  if (std::fwrite(data, size, count, file) != count) error = errno ? errno : EIO;
  // Closing flushes what the C library still holds, so it can fail too.
  errno = 0;
  if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
  return error;
}

}  // namespace

int writeWholeFile(const char* name, const void* data, std::size_t size, std::size_t count) {
  const int length = std::snprintf(g_partName, sizeof g_partName, "%s.part", name);
  if (length <= 0 || length >= static_cast<int>(sizeof g_partName)) return ENAMETOOLONG;
  int error = writeAll(g_partName, data, size, count);
  if (error == 0) error = replaceFile(g_partName, name);
  if (error != 0) std::remove(g_partName);
  return error;
}

/*
 * Saves a buffer of samples as a raw dump through saveRawDump and prints one line, either the
 * saved name or the errno text.
 */
#include "capture/dump.h"

#include <cstdio>
#include <cstring>

#include "formats/raw_dump.h"

void writeDump(const char* name, const void* samples, std::size_t bytesPerSample,
               std::size_t count) {
  const int error = saveRawDump(name, samples, bytesPerSample * count);
  if (error != 0) {
    std::printf("  cannot save %s: %s\n", name, std::strerror(error));
    return;
  }
  std::printf("  saved %s\n", name);
}

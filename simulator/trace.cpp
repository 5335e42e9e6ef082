#include "simulator/trace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/process.h"
#include "simulator/script.h"

namespace sim {

void logCall(const char* format, ...) {
  const char* path = script().logPath;
  if (path == nullptr) return;
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Opened per line: ThermalSDK and CoreSDKLib each have their own copy of this
  // code and share only the file.
  std::FILE* file = std::fopen(path, "ab");
  if (file == nullptr) return;
  std::fprintf(
      file, "%lld ",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

void writeMarker(const char* line) {
  writeRawToStandardOutput(line);
}

}  // namespace sim

// The floor under thermal-record's cost per frame: the same SDK, streaming at
// the same rate, and for each new frame only the same data call into a zeroed
// buffer and the same 76,800-byte write, polled with no waking, no checks
// and no timing table. Measured from outside (record_cost.sh).
// Usage: bare_record FRAMES OUT

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "sdk/sdk_api.h"

namespace {

std::atomic<std::uint32_t> g_announced{0};

extern "C" void onFrame(const void*, std::int32_t, std::int32_t) {
  g_announced.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_record FRAMES OUT\n");
    return 2;
  }
  const long frames = std::atol(argv[1]);
  const SdkLoad load = loadSdk();
  if (load.status != LoadStatus::loaded) return 1;
  GrowingFile out;
  char growing[4096];
  if (createGrowingFileBeside(argv[2], growing, sizeof growing, out) != 0 ||
      nameGrowingFile(growing, argv[2], true) != 0) {
    return 2;
  }
  std::vector<std::int32_t> buffer(kSdkBufferSamples);
  load.api.SetNewIRFrameDelegate(onFrame);
  load.api.Start();
  std::uint32_t seen = 0;
  for (long written = 0; written < frames;) {
    const std::uint32_t now = g_announced.load(std::memory_order_relaxed);
    if (now == seen) {
      sleepMilliseconds(1);
      continue;
    }
    seen = now;
    std::memset(buffer.data(), 0, buffer.size() * sizeof buffer[0]);
    load.api.MAG_GetTemperatureData_Raw(0, buffer.data(), 1, 1);
    if (appendToFile(out, buffer.data(), kFrameSamples * sizeof buffer[0]) != 0) return 3;
    ++written;
  }
  load.api.Stop();
  closeFile(out);
  return 0;
}

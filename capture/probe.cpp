#include "capture/probe.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "capture/dump.h"

namespace {

constexpr int kChannels = kChannelCount;

// Static: a frame is too large for the stack and the tool allocates nothing.
std::int32_t tempdata[kSdkBufferSamples];
std::uint16_t fraw[kSdkBufferSamples];

}  // namespace

void probeChannels(const SdkApi& api) {
  for (std::int32_t channel = 0; channel < kChannels; ++channel) {
    // Zeroed before every call, so that a sample left by an earlier call can't
    // pass for a frame.
    std::memset(tempdata, 0, sizeof tempdata);
    std::int32_t rc = api.MAG_GetTemperatureData_Raw(channel, tempdata, 1, 1);
    std::printf("chan %d: TempRaw rc=%d t[0]=%d t[500]=%d t[9600]=%d\n", channel, rc, tempdata[0],
                tempdata[500], tempdata[9600]);
    if (rc != 0 && tempdata[0] != 0) {
      writeDump(kTempDumpName, tempdata, sizeof tempdata[0], kFrameSamples);
      return;
    }

    std::memset(fraw, 0, sizeof fraw);
    rc = api.MAG_GetFilteredRaw(channel, fraw, kFrameSamples);
    std::printf("  FilteredRaw rc=%d f[0]=%d f[500]=%d\n", rc, static_cast<int>(fraw[0]),
                static_cast<int>(fraw[500]));
    if (rc != 0 && fraw[0] != 0) {
      writeDump(kFrawDumpName, fraw, sizeof fraw[0], kFrameSamples);
      return;
    }
  }
}

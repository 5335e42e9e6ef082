#include <cstdint>
#include <cstdio>

#include "sdk/sdk_api.h"

void startSdk(const SdkApi& api) {
  // Both lines must be out before the SDK runs and before what follows, so
  // that a hang inside Start or a stalled stream shows where the run stands.
  std::printf("Start()...\n");
  std::fflush(stdout);
  const std::uint8_t started = static_cast<std::uint8_t>(api.Start());
  std::printf("Start=%d\n", static_cast<int>(started));
  std::fflush(stdout);
}

// Asks each channel for one frame and saves the first non-empty one.
#pragma once

#include "sdk/sdk_api.h"

// The dump files a run may write, in the working directory.
constexpr const char* kTempDumpName = "official_tempraw.bin";
constexpr const char* kFrawDumpName = "official_fraw.bin";

void probeChannels(const SdkApi& api);

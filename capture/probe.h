// Asks each channel for one frame and saves the first non-empty one.
#pragma once

#include "sdk/sdk_api.h"

void probeChannels(const SdkApi& api);

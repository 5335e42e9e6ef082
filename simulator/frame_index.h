// Which frame the simulated camera's clock is at, as CoreSDKLib learns it
// from ThermalSDK, the other library in the same process.
#pragma once

#include <cstdint>

namespace sim {

// The clock's latest frame; 0 (the still scene) when ThermalSDK isn't loaded.
std::uint64_t currentFrameIndex();

}  // namespace sim

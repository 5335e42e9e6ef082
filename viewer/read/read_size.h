// How much of a recording one read takes.
#pragma once

#include <cstddef>

namespace thermal_frame {

// A read's size: large enough to cost few calls, small enough that the
// frames are still in the cache when the sums take them.
inline constexpr std::size_t kReadBytes = 1 << 20;

}  // namespace thermal_frame

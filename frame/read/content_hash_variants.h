// The content hash's loop, one function per instruction set; xxhash.h comes
// first in the files that include this.
#pragma once

#include <cstddef>

namespace thermal_frame {

// Adds `size` bytes to `state`, an XXH3 state, with AVX2 instructions.
void addAvx2(XXH3_state_t* state, const void* data, std::size_t size);

}  // namespace thermal_frame

// XXH3's loop in AVX2, compiled apart: xxHash picks its vector code when it is
// compiled, so this file alone is built for AVX2 and is called only where the
// processor has it. It includes nothing but xxHash, whose functions are all
// static here, so that no code built for AVX2 can stand in for another
// file's.

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "frame/read/content_hash_variants.h"

namespace thermal_frame {

void addAvx2(XXH3_state_t* state, const void* data, std::size_t size) {
  XXH3_128bits_update(state, data, size);
}

}  // namespace thermal_frame

// The name of a new file beside another, for writing it whole before it
// takes the other's place.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes "NAME.XXXXXX.part" into `out`, where NAME is `name` shortened where
// needed so that the last component stays within 255 bytes, and XXXXXX is
// picked by `seed`: a different seed, another name. `separators` are the
// characters that end a directory in a path. False when `out` is too small.
bool temporaryName(char* out, std::size_t size, const char* name, std::uint64_t seed,
                   const char* separators);

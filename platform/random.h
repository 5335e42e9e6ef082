// Random bytes from the system's own generator, fit for secrets.
#pragma once

#include <cstddef>

// Fills `size` bytes at `bytes`: 0, or the error number of the failure
// (getrandom on Linux, BCryptGenRandom on Windows).
int systemRandomBytes(void* bytes, std::size_t size);

/*
 * Fills a buffer from the system-preferred generator through BCryptGenRandom.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cerrno>
#include <limits>

#include "platform/random.h"

int systemRandomBytes(void* bytes, std::size_t size) {
  // The length is a ULONG, so a larger request is refused rather than cut.
  if (size > std::numeric_limits<ULONG>::max()) return EINVAL;
  const NTSTATUS status =
      BCryptGenRandom(nullptr, static_cast<PUCHAR>(bytes), static_cast<ULONG>(size),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Negative NTSTATUS values are failures; all become EIO.
  return status >= 0 ? 0 : EIO;
}

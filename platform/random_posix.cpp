#include <sys/random.h>

#include <cerrno>

#include "platform/random.h"

int systemRandomBytes(void* bytes, std::size_t size) {
  auto* at = static_cast<unsigned char*>(bytes);
  while (size > 0) {
    // Blocks only until the generator is first seeded, early in a boot.
    const ssize_t n = getrandom(at, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

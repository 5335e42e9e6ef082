#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool standardOutputWritten(std::string& why) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  const int error = errno;
  if (error == EPIPE) return true;
  why = error != 0 ? std::strerror(error) : "a write failed";
  return false;
}

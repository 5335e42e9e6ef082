#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

Result<> standardOutputWritten() {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return {};
  const int error = errno;
  if (error == EPIPE) return {};
  return Error{std::string("cannot write standard output: ") +
               (error != 0 ? std::strerror(error) : "a write failed")};
}

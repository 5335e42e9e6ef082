#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

Result<> standardOutputWritten() {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return {};
  // Failed without a reason (errno 0): said as a failed write all the same.
  return standardOutputResult(errno != 0 ? errno : -1);
}

Result<> standardOutputResult(int error) {
  if (error == 0 || error == EPIPE) return {};
  return Error{std::string("cannot write standard output: ") +
               (error > 0 ? std::strerror(error) : "a write failed")};
}

#include "platform/files.h"

// The same on every system: staged, then given its name.
int writeWholeFile(const char* name, const void* data, std::size_t size) {
  // On the stack: no heap (the capture tool allocates nothing), and every
  // call its own.
  StagedFile staged;
  const int error = stageWholeFile(name, data, size, staged);
  return error != 0 ? error : commitStagedFile(staged);
}

#include "platform/files.h"

// The same on every system: written in one piece through the system's staged
// file, then given its name.
int stageWholeFile(const char* name, const void* data, std::size_t size, StagedFile& staged) {
  int error = openStagedFile(name, staged);
  if (error == 0) error = appendStagedFile(staged, data, size);
  if (error == 0) error = closeStagedFile(staged);
  if (error != 0) discardStagedFile(staged);
  return error;
}

int writeWholeFile(const char* name, const void* data, std::size_t size) {
  // On the stack: no heap (the capture tool allocates nothing), and every
  // call its own.
  StagedFile staged;
  const int error = stageWholeFile(name, data, size, staged);
  return error != 0 ? error : commitStagedFile(staged);
}

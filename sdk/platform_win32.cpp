/*
 * Windows versions of the platform calls, thin wrappers over SetDllDirectoryA, LoadLibraryA,
 * GetProcAddress, Sleep and MoveFileExA.
 */
#include <errno.h>
#include <windows.h>

#include "sdk/platform.h"

void setLibraryDirectory(const char* directory) {
  SetDllDirectoryA(directory);
}

void* loadLibrary(const char* name) {
  return LoadLibraryA(name);
}

void* findSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void sleepMilliseconds(unsigned milliseconds) {
  Sleep(milliseconds);
}

int replaceFile(const char* from, const char* to) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been flushed to disk.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  // Callers report errno texts; these are the failures a rename can meet.
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      // Any other system error becomes EIO, so callers print a generic I/O text.
      return EIO;
  }
}

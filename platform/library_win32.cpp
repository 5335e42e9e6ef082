#include <windows.h>

#include "platform/library.h"

void setLibraryDirectory(const char* directory) {
  SetDllDirectoryA(directory);
}

void* loadLibrary(const char* name) {
  return LoadLibraryA(name);
}

void* findSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

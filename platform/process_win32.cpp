/*
 * Finds entry points of libraries already loaded, without loading them, and writes text straight
 * to the standard output handle, bypassing the C library's buffer.
 */
#include <windows.h>

#include <cstring>

#include "platform/process.h"

void* symbolOfLoadedLibrary(const char* fileName, const char* name) {
  // GetModuleHandleA takes no reference, so nothing needs freeing.
  const HMODULE library = GetModuleHandleA(fileName);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(library, name));
}

void writeRawToStandardOutput(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
            nullptr);
}

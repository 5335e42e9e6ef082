/*
 * Loads libraries with LoadLibraryA, which searches the directory set through SetDllDirectoryA.
 * The text of the last failure is kept in a static buffer that libraryLoadError returns.
 */
#include <stdio.h>
#include <windows.h>

#include "platform/library.h"

void setLibraryDirectory(const char* directory) {
  SetDllDirectoryA(directory);
}

namespace {

// Written only by a failed loadLibrary, so it keeps the last failure's text.
char g_loadError[512];

}  // namespace

void* loadLibrary(const char* name) {
  HMODULE library = LoadLibraryA(name);
  if (library == nullptr) {
    const DWORD error = GetLastError();
    const int length =
        snprintf(g_loadError, sizeof g_loadError, "error %lu: ", static_cast<unsigned long>(error));
    DWORD text =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, g_loadError + length, sizeof g_loadError - length, nullptr);
    // The system's text ends in a line end of its own.
    while (text > 0 &&
           (g_loadError[length + text - 1] == '\n' || g_loadError[length + text - 1] == '\r' ||
            g_loadError[length + text - 1] == ' ')) {
      g_loadError[length + --text] = '\0';
    }
    // When the system gives no text, the ": " after the code is cut, leaving "error N".
    if (text == 0) g_loadError[length - 2] = '\0';
  }
  return library;
}

const char* libraryLoadError() {
  return g_loadError;
}

void* findSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

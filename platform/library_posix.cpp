#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/library.h"

namespace {

char g_programPath[PATH_MAX];
char g_libraryPath[PATH_MAX];
char g_loadError[PATH_MAX * 2 + 64];

// The program's own directory, without the trailing slash; empty when unknown.
const char* programDirectory(int* length) {
  const ssize_t size = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
  *length = 0;
  if (size > 0) {
    g_programPath[size] = '\0';
    for (ssize_t i = size - 1; i >= 0; --i) {
      if (g_programPath[i] == '/') {
        *length = static_cast<int>(i);
        break;
      }
    }
  }
  return g_programPath;
}

}  // namespace

// The fixed directory is a Windows path; here loadLibrary's own search stands in for it.
void setLibraryDirectory(const char*) {}

// Searched as Windows searches after SetDllDirectoryA: the program's own directory
// first, then the SDK directory. The first file found is the one loaded, as there.
// dlopen only ever gets absolute paths, so neither the working directory nor
// LD_LIBRARY_PATH can bring in a library.
void* loadLibrary(const char* name) {
  int programLength = 0;
  const char* program = programDirectory(&programLength);
  const struct {
    const char* directory;
    int length;
  } searched[] = {
      {program, programLength},
      {kLibrarySearchDirectory, static_cast<int>(strlen(kLibrarySearchDirectory))},
  };
  for (const auto& place : searched) {
    if (place.length == 0 || place.directory[0] != '/') continue;
    const int size = snprintf(g_libraryPath, sizeof g_libraryPath, "%.*s/%s", place.length,
                              place.directory, name);
    if (size <= 0 || size >= static_cast<int>(sizeof g_libraryPath)) continue;
    if (access(g_libraryPath, F_OK) == 0) {
      void* library = dlopen(g_libraryPath, RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) {
        const char* why = dlerror();
        snprintf(g_loadError, sizeof g_loadError, "%s", why != nullptr ? why : "dlopen failed");
      }
      return library;
    }
  }
  // Every place searched, as the system would name the ones it looked in.
  int length = snprintf(g_loadError, sizeof g_loadError, "not found in");
  const char* separator = " ";
  for (const auto& place : searched) {
    if (place.length == 0 || place.directory[0] != '/' || length < 0 ||
        length >= static_cast<int>(sizeof g_loadError)) {
      continue;
    }
    length += snprintf(g_loadError + length, sizeof g_loadError - length, "%s%.*s", separator,
                       place.length, place.directory);
    separator = " or ";
  }
  return nullptr;
}

const char* libraryLoadError() {
  return g_loadError;
}

void* findSymbol(void* library, const char* name) {
  return dlsym(library, name);
}

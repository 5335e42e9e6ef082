// Loading a shared library at run time and finding its entry points.
#pragma once

// Where loadLibrary looks after the program's own directory on Linux (empty:
// there only). Each program defines it (add_sdk_program generates the
// definition), so that a program built without one does not link.
extern const char* const kLibrarySearchDirectory;

// Makes later loadLibrary calls search this directory. Where the directory
// can't exist (it is a Windows path) the platform keeps its own search.
void setLibraryDirectory(const char* directory);

// Loads a library by file name; null when it can't be loaded.
void* loadLibrary(const char* name);

// Why the last loadLibrary that yielded null failed, in the system's words
// (a file not found, a dependency missing, the wrong architecture).
const char* libraryLoadError();

// The address of the exported entry point with that exact name, or null.
void* findSymbol(void* library, const char* name);

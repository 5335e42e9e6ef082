// The only code that knows which system the tool runs on.
#pragma once

// Makes later loadLibrary calls search this directory. Where the directory
// can't exist (it is a Windows path) the platform keeps its own search.
void setLibraryDirectory(const char* directory);

// Loads a library by file name; null when it can't be loaded.
void* loadLibrary(const char* name);

// The address of the exported entry point with that exact name, or null.
void* findSymbol(void* library, const char* name);

// Suspends the calling thread for at least the given time.
void sleepMilliseconds(unsigned milliseconds);

// Puts the file `from` in place of `to`, replacing an existing `to` in one
// step. Yields 0, or an errno value saying why it could not.
int replaceFile(const char* from, const char* to);

// What the portable file code asks of each system (not for the programs).
#pragma once

#include "platform/files.h"

// The directory a name is in, and in `base` the name within it.
FileIdentity directoryOf(const char* path, const char** base);
// Whether two names within one directory are the same name.
bool sameName(const char* a, const char* b);

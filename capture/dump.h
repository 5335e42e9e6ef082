// Raw dump files: `count` samples of `bytesPerSample` bytes each, as they lie
// in memory (little-endian), with no header.
#pragma once

#include <cstddef>

// Replaces `name` in the working directory only once every byte is on disk;
// on failure an earlier file of that name is left as it was. Prints the saved
// line, or why the file could not be saved.
void writeDump(const char* name, const void* samples, std::size_t bytesPerSample,
               std::size_t count);

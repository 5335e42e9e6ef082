// Files as every program here writes and reads them: outputs that appear
// whole or not at all, and what can be known of a file before reading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes `size` bytes to `name`. A regular file, or a name not taken yet, gets
// them through a new file created beside it under a fresh name (never an
// existing entry, never through a link), synced to disk and then renamed over
// `name`; it keeps the permissions of the file it replaces, or gets those of a
// plain new file. Anything else already there (a device, a FIFO) is written
// into directly. Yields 0, or the errno value of the failure; then no new file
// is left behind and an earlier `name` stays as it was.
int writeWholeFile(const char* name, const void* data, std::size_t size);

// Writes `size` bytes to standard output, byte for byte (no line-end
// translation), and flushes it. Yields 0 or the errno value of the failure.
int writeStandardOutput(const void* data, std::size_t size);

// Which file a name stands for, so that two spellings of one file, a link to
// it or a second link to it compare equal.
struct FileIdentity {
  bool exists;
  std::uint64_t device;
  std::uint64_t index;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentity(const char* path);

// The size of an open regular file, or -1 for anything without one (a pipe,
// a device), which can only be read to its end to know.
long long regularFileSize(std::FILE* file);

// Whether two names stand for one file: the same file when both exist (links
// and other spellings included), else the same name in the same directory.
bool sameFile(const char* a, const char* b);

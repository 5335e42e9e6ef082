// Files as every program here writes and reads them: outputs that appear
// whole or not at all, and what can be known of a file before reading it.
// Every file made under a fresh name beside its target (staged, growing, or
// made to probe for room) is removed again when a signal that ends the
// process arrives before the file took its name or was removed; a signal
// the program ignores or handles itself stays as it was. Only a kill that
// can't be caught, or a fault of the program's own code (SIGSEGV and the
// like, which no program here handles), leaves such a file.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Writes `size` bytes to `name`. A regular file, or a name not taken yet, gets
// them through a new file created beside it under a fresh name (never an
// existing entry, never through a link), synced to disk and then renamed over
// `name`; it keeps the permissions of the file it replaces, or gets those of a
// plain new file. A link to a regular file stays a link: its target is what
// is replaced. Anything else already there (a device, a FIFO) is written
// into directly. Yields 0, or the errno value of the failure; then no new file
// is left behind and an earlier `name` stays as it was. Keeps nothing between
// calls and allocates nothing.
int writeWholeFile(const char* name, const void* data, std::size_t size);

// The longest path a staged file keeps, its end included.
constexpr std::size_t kPathCapacity = 4096;

// A whole file written as writeWholeFile writes one, but left under its new
// name beside its target until committed: several outputs can then replace
// their files together, once every one of them is written.
struct StagedFile {
  char temporary[kPathCapacity] = {};  // empty: nothing waits (a device written into at once)
  char target[kPathCapacity] = {};
  std::intptr_t handle = -1;  // while written in pieces: a descriptor, or a HANDLE
};

// Writes `size` bytes for `name` as writeWholeFile does, up to the rename.
// Yields 0, or the errno value of the failure (then nothing is left behind).
int stageWholeFile(const char* name, const void* data, std::size_t size, StagedFile& staged);
// The same for a file too large to hold whole, written in pieces: opened
// beside `name` as stageWholeFile creates it (a device is opened to be
// written into), each piece appended, then closed (synced first) before it
// is committed. Each yields 0 or the errno value of the failure; after one,
// discardStagedFile leaves nothing behind.
int openStagedFile(const char* name, StagedFile& staged);
int appendStagedFile(StagedFile& staged, const void* data, std::size_t size);
int closeStagedFile(StagedFile& staged);
// Gives the staged file its name, replacing what was there; yields 0 or the
// errno value of the failure (then the staged file is removed).
int commitStagedFile(StagedFile& staged);
// Removes a staged file that is not to be committed, closing it if open.
void discardStagedFile(StagedFile& staged);

// Whether a new file can be created beside `name` (its directory exists and
// takes new files): one is created there and removed again. A device or
// FIFO named by `name` is written into, not beside, and needs no room; a
// directory can't be replaced by a file (EISDIR). Yields 0 or the errno
// value of the failure.
int probeRoomBeside(const char* name);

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

// Whether `path` names the regular file that standard output or standard
// error is redirected to (`> log.txt`, or /dev/stdout then): an output
// written there by replacing the file would take the place of what the
// stream writes, and of what was there before.
bool isStandardStreamFile(const char* path);

// The size of an open regular file, or -1 for anything without one (a pipe,
// a device), which can only be read to its end to know.
long long regularFileSize(std::FILE* file);

// Whether two names stand for one file: the same file when both exist (links
// and other spellings included), else the same name in the same directory.
bool sameFile(const char* a, const char* b);

// A file written as it grows, such as a recording: each append goes straight
// to the system (no buffer of ours), so that after a failure exactly the
// bytes that were accepted are known.
struct GrowingFile {
  std::intptr_t handle = -1;
};

// Creates a new file beside `target`, "TARGET.XXXXXX.part" with a fresh
// XXXXXX, exclusively (never an existing entry, never through a link), and
// writes its name into `temporary` (`capacity` bytes). New files get the
// permissions of any new file. Yields 0 or the errno value of the failure.
int createGrowingFileBeside(const char* target, char* temporary, std::size_t capacity,
                            GrowingFile& file);
// Gives the growing file named `temporary`, open or not, the name `target`;
// writes through an open GrowingFile go on into it. With `replace`, an
// existing regular file or link of that name is replaced (a link itself,
// never followed); without it, any existing entry is refused with EEXIST.
// Yields 0 or the errno value of the failure.
int nameGrowingFile(const char* temporary, const char* target, bool replace);
// Appends every byte, or yields the errno value of the failure.
int appendToFile(const GrowingFile& file, const void* data, std::size_t size);
// Overwrites the start of the file, leaving later appends where they were.
int writeAtStart(const GrowingFile& file, const void* data, std::size_t size);
// Cuts the file to `size` bytes and appends from there.
int truncateFile(const GrowingFile& file, long long size);
// Makes everything written so far reach the disk.
int syncFile(const GrowingFile& file);
int closeFile(GrowingFile& file);
// Removes a name; yields 0 or the errno value of the failure.
int removeFile(const char* path);

// What a name stands for, without following a link: nothing, a regular file
// or a link (what a rename replaces), a directory, or anything else (a FIFO,
// a device).
enum class EntryKind { none, file, directory, other };
EntryKind entryKind(const char* path);

// Opens `path` for reading only when it is a regular file, without waiting on
// it (a FIFO or a device is never opened for good). Yields the file, or null
// with the errno value of the failure in `error` (EINVAL: not a regular file).
std::FILE* openRegularFile(const char* path, int& error);

// A read-only view of part of an open regular file, straight from the
// system's cache of the file: nothing is copied, and the pages are the
// system's, not the program's heap.
struct MappedBytes {
  const unsigned char* data = nullptr;  // the first byte asked for
  std::size_t size = 0;
  void* base = nullptr;  // where the view starts: aligned as the system wants
  std::size_t baseSize = 0;
};
// Maps `size` bytes of `file` from `offset` on (any offset; the view starts
// at the aligned offset below it). Yields 0 or the errno value of the
// failure. The bytes must lie within the file while they are read.
int mapFileBytes(std::FILE* file, long long offset, std::size_t size, MappedBytes& view);
// Ends a view mapFileBytes made; an empty one is left as it is.
void unmapFileBytes(MappedBytes& view);

// Why openRegularFile failed, in words.
inline const char* whyNotOpened(int error) {
  return error == EINVAL ? "not a regular file" : std::strerror(error);
}

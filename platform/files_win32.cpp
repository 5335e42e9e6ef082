/*
 * Implements the Windows side of the portable file code. Output is staged in a uniquely named
 * temporary file beside its target, written and flushed, then moved over the target with one
 * MoveFileExA call, or deleted on failure. Each temporary name stays in the staged-name table from
 * creation until it is renamed or removed, so a console event that ends the process can delete
 * leftovers. Devices such as NUL or a pipe are written into directly instead of staged. Growing
 * files use the same create-beside-then-name pattern but stay open for seeking, truncating and
 * syncing, and Windows error codes are turned into errno values.
 */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <cstdint>
#include <initializer_list>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/staged_names.h"
#include "platform/temporary_name.h"

namespace {

// Callers report errno texts; these are the failures a write and a rename meet.
int errnoOf(DWORD error) {
  // Any code not listed here becomes EIO.
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// Writes every byte, looping because WriteFile may write fewer bytes than asked. Returns 0, or the
// errno value of the first failed call.
int writeAll(HANDLE file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // WriteFile takes a DWORD count, so the data goes in chunks of at most 0x40000000 bytes: a 3
    // GiB buffer takes at least three calls.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr)) return errnoOf(GetLastError());
    bytes += written;
    size -= written;
  }
  return 0;
}

// Creates "NAME.XXXXXX.part" beside `name` with CREATE_NEW, which fails on any
// existing entry rather than open it.
// `share` is how others may use the file while it is open: a growing file is
// renamed while open, which takes FILE_SHARE_DELETE.
int createTemporary(const char* name, char* temporary, std::size_t capacity, DWORD share,
                    HANDLE* file) {
  // Shared by every call and bumped on each attempt, so two attempts within one tick of the
  // performance counter still get different seeds.
  static std::uint64_t counter = 0;
  // Only a clash with an existing entry moves on to another name; any other failure returns at
  // once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) ^
                               (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                               (++counter << 48);
    // A false result from temporaryName ends the attempts as ENAMETOOLONG.
    if (!temporaryName(temporary, capacity, name, seed, "/\\:")) return ENAMETOOLONG;
    *file = CreateFileA(temporary, GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (*file != INVALID_HANDLE_VALUE) {
      // Remembered only once the file exists, so the console handler never deletes an entry this
      // call did not create.
      rememberStagedName(temporary);
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return errnoOf(error);
  }
  // All 100 names met an existing entry.
  return EEXIST;
}

// Unlinks a staged file and forgets its name.
void removeStaged(const char* temporary) {
  // The name is forgotten whether or not the delete succeeded.
  DeleteFileA(temporary);
  forgetStagedName(temporary);
}

// Matches the int(const char*) callback that removeStagedNames takes: 0 on success, -1 otherwise.
int deleteName(const char* name) {
  return DeleteFileA(name) ? 0 : -1;
}

// A console event that ends the process (Ctrl+C, Ctrl+Break, the window
// closing) removes the staged files first; a program that asked for a stop
// request has its own handler, called before this one.
BOOL WINAPI removeStagedOnEvent(DWORD) {
  removeStagedNames(deleteName);
  // FALSE passes the event on to the next handler, so the process still ends after the files are
  // deleted.
  return FALSE;
}

HANDLE handleOf(const StagedFile& staged) {
  return reinterpret_cast<HANDLE>(staged.handle);
}

}  // namespace

// Adds removeStagedOnEvent to the process's console control handlers.
void removeStagedNamesOnSignals() {
  SetConsoleCtrlHandler(removeStagedOnEvent, TRUE);
}

// A device keeps its own handle and an empty `temporary`, which later tells close and commit that
// there is nothing to flush or rename. A disk file gets a fresh temporary beside it, and the
// target name is copied for commit.
int openStagedFile(const char* name, StagedFile& staged) {
  // Cleared first, so every early return leaves a state that discardStagedFile can handle.
  staged.temporary[0] = staged.target[0] = '\0';
  staged.handle = -1;
  // A device (NUL, CON, a named pipe) is written into, never replaced.
  const HANDLE device = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device != INVALID_HANDLE_VALUE) {
    // Only a non-disk type keeps the handle. An existing ordinary file is closed and staged
    // instead, so its contents change only at commit.
    if (GetFileType(device) != FILE_TYPE_DISK) {
      staged.handle = reinterpret_cast<std::intptr_t>(device);
      return 0;
    }
    CloseHandle(device);
  }
  // snprintf returns the full length it wanted, so a result of at least the buffer size means
  // `name` was cut.
  if (snprintf(staged.target, sizeof staged.target, "%s", name) >=
      static_cast<int>(sizeof staged.target)) {
    return ENAMETOOLONG;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  if (const int error = createTemporary(name, staged.temporary, sizeof staged.temporary,
                                        FILE_SHARE_DELETE, &file)) {
    // Cleared because createTemporary may have left a candidate name that belongs to an existing
    // entry, which a later discard must not delete.
    staged.temporary[0] = '\0';
    return error;
  }
  staged.handle = reinterpret_cast<std::intptr_t>(file);
  return 0;
}

int appendStagedFile(StagedFile& staged, const void* data, std::size_t size) {
  return writeAll(handleOf(staged), data, size);
}

// Flushes to disk only when a temporary exists, that is, for a staged disk file; a device handle
// is only closed. A flush error is reported even when closing succeeds.
int closeStagedFile(StagedFile& staged) {
  const HANDLE file = handleOf(staged);
  // Marked closed before the calls, so a later discard never closes the handle a second time, even
  // when CloseHandle fails.
  staged.handle = -1;
  int error = staged.temporary[0] != '\0' && !FlushFileBuffers(file) ? errnoOf(GetLastError()) : 0;
  if (!CloseHandle(file) && error == 0) error = errnoOf(GetLastError());
  return error;
}

// A device has nothing to rename. WRITE_THROUGH makes the move return only once it is on disk.
int commitStagedFile(StagedFile& staged) {
  if (staged.temporary[0] == '\0') return 0;
  if (!MoveFileExA(staged.temporary, staged.target,
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The error is read before discardStagedFile makes further system calls that could change the
    // last error.
    const int error = errnoOf(GetLastError());
    discardStagedFile(staged);
    return error;
  }
  forgetStagedName(staged.temporary);
  staged.temporary[0] = '\0';
  return 0;
}

// Works from any state that open, close or commit leaves. The handle is closed only if still open,
// and the temporary is deleted only if still named.
void discardStagedFile(StagedFile& staged) {
  if (staged.handle != -1) CloseHandle(handleOf(staged));
  staged.handle = -1;
  if (staged.temporary[0] != '\0') removeStaged(staged.temporary);
  staged.temporary[0] = '\0';
}

// Checks that a file could be staged beside `name`. Returns EISDIR for a directory and 0 for a
// device. Otherwise it actually creates and deletes a temporary there and returns that error.
int probeRoomBeside(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  // A device is written into, not beside.
  const HANDLE device = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device != INVALID_HANDLE_VALUE) {
    const bool disk = GetFileType(device) == FILE_TYPE_DISK;
    CloseHandle(device);
    if (!disk) return 0;
  }
  char temporary[MAX_PATH];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (const int error = createTemporary(name, temporary, sizeof temporary, 0, &file)) return error;
  CloseHandle(file);
  removeStaged(temporary);
  return 0;
}

int writeStandardOutput(const void* data, std::size_t size) {
  // Text already buffered is flushed first, so it goes out in text mode and ahead of the binary
  // bytes.
  if (fflush(stdout) != 0) return errno;
  // Binary for this write only: a PNG must not have its line ends translated,
  // and the report's lines keep the console's text mode.
  const int mode = _setmode(_fileno(stdout), _O_BINARY);
  const std::size_t written = fwrite(data, 1, size, stdout);
  int error = written == size ? 0 : (errno ? errno : EIO);
  if (fflush(stdout) != 0 && error == 0) error = errno ? errno : EIO;
  // _setmode returns the previous mode, or -1 on failure, in which case there is nothing to
  // restore.
  if (mode != -1) _setmode(_fileno(stdout), mode);
  // The failure is the caller's to handle: the stream's error state stays
  // clear for what is printed after.
  if (error != 0) clearerr(stdout);
  return error;
}

// Identifies a file or directory by volume serial number and 64-bit file index, so two paths
// naming one file give equal identities. Access 0 with every share mode opens it without reading
// and without blocking others. FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened.
FileIdentity fileIdentity(const char* path) {
  const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {false, 0, 0};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return {false, 0, 0};
  // The index joins the two halves: high 1 and low 5 give 0x100000005.
  return {true, info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// True when `path` is the same disk file as standard output or standard error. A console, pipe,
// missing or unqueryable stream is skipped.
bool isStandardStreamFile(const char* path) {
  const FileIdentity named = fileIdentity(path);
  if (!named.exists) return false;
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE stream = GetStdHandle(which);
    BY_HANDLE_FILE_INFORMATION info{};
    if (stream == INVALID_HANDLE_VALUE || stream == nullptr ||
        GetFileType(stream) != FILE_TYPE_DISK || !GetFileInformationByHandle(stream, &info)) {
      continue;
    }
    const std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (info.dwVolumeSerialNumber == named.device && index == named.index) return true;
  }
  return false;
}

// Returns -1 for anything that is not a disk file, such as a pipe or a console.
long long regularFileSize(std::FILE* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER size{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handle, &size)) {
    return -1;
  }
  return static_cast<long long>(size.QuadPart);
}

// The directory a name is in, and the name within it.
FileIdentity directoryOf(const char* path, const char** base) {
  *base = path;
  // Each '/', '\\' or ':' ends the directory part. For "C:out\\a.png", the base is "a.png" and the
  // directory is "C:out\\".
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\' || *c == ':') *base = c + 1;
  }
  // With no separator, the name is in the working directory.
  if (*base == path) return fileIdentity(".");
  char directory[MAX_PATH];
  const int length =
      snprintf(directory, sizeof directory, "%.*s", static_cast<int>(*base - path), path);
  // A directory part too long for MAX_PATH gives an identity whose `exists` is false.
  if (length < 0 || length >= static_cast<int>(sizeof directory)) return {false, 0, 0};
  return fileIdentity(directory);
}

bool sameName(const char* a, const char* b) {
  return lstrcmpiA(a, b) == 0;  // names differing only in case are one file here
}

namespace {

HANDLE handleOf(const GrowingFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

}  // namespace

// Others may read the file while it grows, and FILE_SHARE_DELETE lets nameGrowingFile rename it
// while open.
int createGrowingFileBeside(const char* target, char* temporary, std::size_t capacity,
                            GrowingFile& file) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const int error =
      createTemporary(target, temporary, capacity, FILE_SHARE_READ | FILE_SHARE_DELETE, &handle);
  if (error != 0) return error;
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  return 0;
}

// Without `replace`, the move fails when `target` exists, which errnoOf reports as EEXIST. With
// `replace`, a directory target is refused up front as EISDIR.
int nameGrowingFile(const char* temporary, const char* target, bool replace) {
  const DWORD attributes = GetFileAttributesA(target);
  if (replace && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  const DWORD flags = (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH;
  if (!MoveFileExA(temporary, target, flags)) return errnoOf(GetLastError());
  // Forgotten only after a successful move; on failure the temporary stays remembered, so an
  // ending console event still removes it.
  forgetStagedName(temporary);
  return 0;
}

int appendToFile(const GrowingFile& file, const void* data, std::size_t size) {
  return writeAll(handleOf(file), data, size);
}

// Overwrites the first bytes, then puts the file pointer back where it was, so later appends
// continue at the end.
int writeAtStart(const GrowingFile& file, const void* data, std::size_t size) {
  LARGE_INTEGER end{}, start{};
  // The first call moves by zero from the current position, only to read that position into `end`.
  if (!SetFilePointerEx(handleOf(file), start, &end, FILE_CURRENT) ||
      !SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN)) {
    return errnoOf(GetLastError());
  }
  const int error = writeAll(handleOf(file), data, size);
  // The position is restored even after a failed write; the write's error takes precedence.
  if (!SetFilePointerEx(handleOf(file), end, nullptr, FILE_BEGIN) && error == 0) {
    return errnoOf(GetLastError());
  }
  return error;
}

// Leaves the file pointer at `size`, so the next append writes from there.
int truncateFile(const GrowingFile& file, long long size) {
  LARGE_INTEGER at{};
  at.QuadPart = size;
  if (!SetFilePointerEx(handleOf(file), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handleOf(file))) {
    return errnoOf(GetLastError());
  }
  return 0;
}

int syncFile(const GrowingFile& file) {
  return FlushFileBuffers(handleOf(file)) ? 0 : errnoOf(GetLastError());
}

int closeFile(GrowingFile& file) {
  // A handle of -1 means already closed, so a second close returns 0.
  if (file.handle == -1) return 0;
  const bool closed = CloseHandle(handleOf(file));
  file.handle = -1;
  return closed ? 0 : errnoOf(GetLastError());
}

int removeFile(const char* path) {
  const int error = DeleteFileA(path) ? 0 : errnoOf(GetLastError());
  // Forgotten even when the delete fails.
  forgetStagedName(path);
  return error;
}

// Anything that is not a directory, devices included, counts as a file; unreadable attributes
// count as none.
EntryKind entryKind(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::none;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory : EntryKind::file;
}

// On failure, returns null with an errno value in `error`.
std::FILE* openRegularFile(const char* path, int& error) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    error = errno;
    return nullptr;
  }
  // A device or a pipe opened by name (NUL, CON, \\.\pipe\...) is no regular file.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
    std::fclose(file);
    error = EINVAL;
    return nullptr;
  }
  return file;
}

// Views must start on the allocation granularity, so the view starts at the multiple at or below
// `offset`, and `data` skips the lead. With granularity 65536 and offset 70000, the view starts at
// 65536, the lead is 4464, and 4464 + size bytes are mapped.
int mapFileBytes(std::FILE* file, long long offset, std::size_t size, MappedBytes& view) {
  view = {};
  if (offset < 0) return EINVAL;
  // Zero bytes map nothing and leave an empty view.
  if (size == 0) return 0;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const long long granularity = system.dwAllocationGranularity;
  const long long aligned = offset - offset % (granularity > 0 ? granularity : 65536);
  const std::size_t lead = static_cast<std::size_t>(offset - aligned);
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  // The view keeps the mapping object alive once it is made.
  const HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return EIO;
  const auto from = static_cast<unsigned long long>(aligned);
  // The 64-bit start is split into its high and low 32 bits.
  void* base = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(from >> 32),
                             static_cast<DWORD>(from & 0xffffffffu), lead + size);
  CloseHandle(mapping);
  if (base == nullptr) return ENOMEM;
  view.base = base;
  view.baseSize = lead + size;
  view.data = static_cast<const unsigned char*>(base) + lead;
  view.size = size;
  return 0;
}

void unmapFileBytes(MappedBytes& view) {
  // Unmaps from `base`, not `data`; an empty view is only reset.
  if (view.base != nullptr) UnmapViewOfFile(view.base);
  view = {};
}

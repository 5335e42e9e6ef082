#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/staged_names.h"
#include "platform/temporary_name.h"

namespace {

int writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int unlinkName(const char* name) {
  return unlink(name);
}

// Removes the staged files, then ends the process as the signal would have
// without this handler: the default action, once the handler returns.
void removeStagedAndEnd(int number) {
  const int saved = errno;
  removeStagedNames(unlinkName);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  raise(number);
  errno = saved;
}

// Every signal whose default action ends the process and that a handler can
// catch (SIGKILL and SIGSTOP can't be), but for the faults of the program's
// own code (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS): no program here
// handles a fault, which ends it where it happened, as the system reports it.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGABRT, SIGUSR1,   SIGUSR2, SIGPIPE,
    SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// A signal the program (or whoever started it) ignores or handles itself is
// left as it is: a stop request that finishes the work keeps its handler.
void removeStagedOn(int number) {
  struct sigaction current {};
  if (sigaction(number, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = removeStagedAndEnd;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

// Creates "NAME.XXXXXX.part" beside `name` with O_EXCL, which fails on any
// existing entry, a planted link included, rather than open it. Signals wait
// while the file is made and its name remembered for the handlers, so that
// none ends this thread between the two.
int createTemporary(const char* name, char* temporary, std::size_t capacity, int* fd) {
  static std::uint64_t counter = 0;
  sigset_t all{}, before{};
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                               (static_cast<std::uint64_t>(getpid()) << 32) ^ (++counter << 48);
    if (!temporaryName(temporary, capacity, name, seed, "/")) {
      error = ENAMETOOLONG;
      break;
    }
    *fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (*fd >= 0) {
      rememberStagedName(temporary);
      error = 0;
      break;
    }
    if (errno != EEXIST) {
      error = errno;
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

// Unlinks a staged file and forgets its name.
void removeStaged(const char* temporary) {
  unlink(temporary);
  forgetStagedName(temporary);
}

// After a rename, the directory entry itself must reach the disk too.
void syncDirectoryOf(const char* name) {
  char buffer[PATH_MAX];
  const char* slash = strrchr(name, '/');
  const char* directory = ".";
  if (slash == name) {
    directory = "/";
  } else if (slash != nullptr) {
    const int length =
        snprintf(buffer, sizeof buffer, "%.*s", static_cast<int>(slash - name), name);
    if (length < 0 || length >= static_cast<int>(sizeof buffer)) return;
    directory = buffer;
  }
  const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The file is already in place; a directory that can't be synced (some file
  // systems refuse) leaves nothing for the caller to undo.
  fsync(fd);
  close(fd);
}

}  // namespace

void removeStagedNamesOnSignals() {
  for (const int number : kEndingSignals) removeStagedOn(number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) removeStagedOn(number);
}

int openStagedFile(const char* name, StagedFile& staged) {
  staged.temporary[0] = staged.target[0] = '\0';
  staged.handle = -1;
  struct stat existing {};
  const bool exists = stat(name, &existing) == 0;
  // Devices and FIFOs are written into, never replaced; one that turns out
  // to be a regular file once open is replaced as one.
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && !S_ISREG(opened.st_mode)) {
      staged.handle = fd;
      return 0;
    }
    close(fd);
    if (stat(name, &existing) != 0) return errno;
  }
  // A link to a regular file stays a link: its target is the file replaced
  // (so that /dev/stdout redirected to a file is never itself replaced).
  struct stat link {};
  if (exists && lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
    if (realpath(name, staged.target) == nullptr) return errno;
  } else if (snprintf(staged.target, sizeof staged.target, "%s", name) >=
             static_cast<int>(sizeof staged.target)) {
    return ENAMETOOLONG;
  }

  int fd = -1;
  if (const int error =
          createTemporary(staged.target, staged.temporary, sizeof staged.temporary, &fd)) {
    staged.temporary[0] = '\0';
    return error;
  }
  staged.handle = fd;
  if (exists && S_ISREG(existing.st_mode) && fchmod(fd, existing.st_mode & 07777) != 0) {
    const int error = errno;
    discardStagedFile(staged);
    return error;
  }
  return 0;
}

int appendStagedFile(StagedFile& staged, const void* data, std::size_t size) {
  return writeAll(static_cast<int>(staged.handle), data, size);
}

int closeStagedFile(StagedFile& staged) {
  const int fd = static_cast<int>(staged.handle);
  staged.handle = -1;
  int error = staged.temporary[0] != '\0' && fsync(fd) != 0 ? errno : 0;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

int commitStagedFile(StagedFile& staged) {
  if (staged.temporary[0] == '\0') return 0;
  if (rename(staged.temporary, staged.target) != 0) {
    const int error = errno;
    discardStagedFile(staged);
    return error;
  }
  forgetStagedName(staged.temporary);
  staged.temporary[0] = '\0';
  syncDirectoryOf(staged.target);
  return 0;
}

void discardStagedFile(StagedFile& staged) {
  if (staged.handle >= 0) close(static_cast<int>(staged.handle));
  staged.handle = -1;
  if (staged.temporary[0] != '\0') removeStaged(staged.temporary);
  staged.temporary[0] = '\0';
}

int probeRoomBeside(const char* name) {
  struct stat existing {};
  if (stat(name, &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return S_ISDIR(existing.st_mode) ? EISDIR : 0;
  }
  char temporary[kPathCapacity];
  int fd = -1;
  if (const int error = createTemporary(name, temporary, sizeof temporary, &fd)) return error;
  close(fd);
  removeStaged(temporary);
  return 0;
}

int writeStandardOutput(const void* data, std::size_t size) {
  int error = fflush(stdout) != 0 ? errno : writeAll(STDOUT_FILENO, data, size);
  // The failure is the caller's to handle: the stream's error state stays
  // clear for what is printed after.
  if (error != 0) clearerr(stdout);
  return error;
}

bool isStandardStreamFile(const char* path) {
  struct stat named {};
  if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return false;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && S_ISREG(stream.st_mode) && stream.st_dev == named.st_dev &&
        stream.st_ino == named.st_ino) {
      return true;
    }
  }
  return false;
}

FileIdentity fileIdentity(const char* path) {
  struct stat s {};
  if (stat(path, &s) != 0) return {false, 0, 0};
  return {true, static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
}

long long regularFileSize(std::FILE* file) {
  struct stat s {};
  if (fstat(fileno(file), &s) != 0 || !S_ISREG(s.st_mode)) return -1;
  return static_cast<long long>(s.st_size);
}

// The directory a name is in, and the name within it.
FileIdentity directoryOf(const char* path, const char** base) {
  const char* slash = strrchr(path, '/');
  *base = slash != nullptr ? slash + 1 : path;
  if (slash == nullptr) return fileIdentity(".");
  if (slash == path) return fileIdentity("/");
  char directory[PATH_MAX];
  const int length =
      snprintf(directory, sizeof directory, "%.*s", static_cast<int>(slash - path), path);
  if (length < 0 || length >= static_cast<int>(sizeof directory)) return {false, 0, 0};
  return fileIdentity(directory);
}

bool sameName(const char* a, const char* b) {
  return strcmp(a, b) == 0;
}

int createGrowingFileBeside(const char* target, char* temporary, std::size_t capacity,
                            GrowingFile& file) {
  int fd = -1;
  if (const int error = createTemporary(target, temporary, capacity, &fd)) return error;
  file.handle = fd;
  return 0;
}

int nameGrowingFile(const char* temporary, const char* target, bool replace) {
  if (replace) {
    struct stat existing {};
    if (lstat(target, &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
      return S_ISDIR(existing.st_mode) ? EISDIR : EEXIST;
    }
    if (rename(temporary, target) != 0) return errno;
  } else if (renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) != 0) {
    // File systems without an exclusive rename get the same from a second
    // link, which never replaces an entry either.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(temporary, target) != 0) return errno;
    unlink(temporary);
  }
  forgetStagedName(temporary);
  syncDirectoryOf(target);
  return 0;
}

int appendToFile(const GrowingFile& file, const void* data, std::size_t size) {
  return writeAll(static_cast<int>(file.handle), data, size);
}

int writeAtStart(const GrowingFile& file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  off_t offset = 0;
  while (size > 0) {
    const ssize_t written = pwrite(static_cast<int>(file.handle), bytes, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    offset += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int truncateFile(const GrowingFile& file, long long size) {
  const int fd = static_cast<int>(file.handle);
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
  return lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0 ? errno : 0;
}

int syncFile(const GrowingFile& file) {
  return fsync(static_cast<int>(file.handle)) == 0 ? 0 : errno;
}

int closeFile(GrowingFile& file) {
  if (file.handle < 0) return 0;
  const int result = close(static_cast<int>(file.handle));
  file.handle = -1;
  return result == 0 ? 0 : errno;
}

int removeFile(const char* path) {
  const int error = unlink(path) == 0 ? 0 : errno;
  forgetStagedName(path);
  return error;
}

EntryKind entryKind(const char* path) {
  struct stat s {};
  if (lstat(path, &s) != 0) return EntryKind::none;
  if (S_ISREG(s.st_mode) || S_ISLNK(s.st_mode)) return EntryKind::file;
  return S_ISDIR(s.st_mode) ? EntryKind::directory : EntryKind::other;
}

std::FILE* openRegularFile(const char* path, int& error) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat s {};
  if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
    error = S_ISDIR(s.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    error = errno;
    close(fd);
  }
  return file;
}

int mapFileBytes(std::FILE* file, long long offset, std::size_t size, MappedBytes& view) {
  view = {};
  if (offset < 0) return EINVAL;
  const long page = sysconf(_SC_PAGESIZE);
  const long long aligned = offset - offset % (page > 0 ? page : 4096);
  const std::size_t lead = static_cast<std::size_t>(offset - aligned);
  if (size == 0) return 0;
  void* base = mmap(nullptr, lead + size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(file),
                    static_cast<off_t>(aligned));
  if (base == MAP_FAILED) return errno;
  view.base = base;
  view.baseSize = lead + size;
  view.data = static_cast<const unsigned char*>(base) + lead;
  view.size = size;
  return 0;
}

void unmapFileBytes(MappedBytes& view) {
  if (view.base != nullptr) munmap(view.base, view.baseSize);
  view = {};
}

#include <errno.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/system.h"

void sleepMilliseconds(unsigned milliseconds) {
  // An absolute deadline on the monotonic clock: a signal that interrupts the
  // sleep can't shorten it, and a change of the wall clock can't move it.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void ignoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

namespace {

void (*g_stopHandler)() = nullptr;

void onSignal(int) {
  if (g_stopHandler != nullptr) g_stopHandler();
}

}  // namespace

void onStopRequest(void (*handler)()) {
  g_stopHandler = handler;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// A signal's handler returns at once; nothing waits for the work to finish.
void stopRequestHandled() {}

bool standardErrorIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

void prepareHeapForLargeFrames() {
#if defined(__GLIBC__)
  // Blocks below the threshold come from the heap, which is trimmed only once
  // this much lies free at its top. 32 MiB is the most glibc takes; a frame
  // of doubles is 2.5 MiB at 640x512, 10 MiB at 1280x1024.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // The heap grown at once by enough for a large frame's arrays, and the
  // kernel asked to back it with huge pages where it will (transparent huge
  // pages in "madvise" mode): the arrays are then first touched 2 MiB at a
  // time, a few faults where 4 KiB pages took thousands. Address space only
  // until touched; freed at once, it stays the heap's top (below the trim
  // threshold) for the blocks that follow. Below the mmap threshold, so that
  // it comes from the heap.
  constexpr std::size_t kReserve = 24 << 20, kHugePage = 2 << 20;
  if (void* block = std::malloc(kReserve)) {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = (start + kReserve) & ~(kHugePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(block);
  }
#endif
}

std::size_t secondLevelCacheBytes() {
#if defined(_SC_LEVEL2_CACHE_SIZE)
  const long bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
#else
  return 0;
#endif
}

std::string hostName() {
  // POSIX bounds a host name at 255 bytes; a longer one may come back cut,
  // without its terminator.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

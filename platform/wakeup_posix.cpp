#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/wakeup.h"

namespace {

// The futex word is the count itself; only the raw system call is used, so
// the wake is safe in a signal handler.
long futex(std::atomic<std::uint32_t>& word, int op, std::uint32_t value, const timespec* timeout) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), op, value, timeout, nullptr,
                 0);
}

void wake(Wakeup& wakeup) {
  if (wakeup.sleeping.load() != 0) futex(wakeup.count, FUTEX_WAKE_PRIVATE, 1, nullptr);
}

}  // namespace

void initWakeup(Wakeup&) {}

void raiseWakeup(Wakeup& wakeup) {
  wakeup.count.fetch_add(1);
  wake(wakeup);
}

void nudgeWakeup(Wakeup& wakeup) {
  wake(wakeup);
}

void waitForWakeup(Wakeup& wakeup, std::uint32_t seen, unsigned timeoutMs) {
  // Announced before the count is looked at: a raise either sees the sleeper
  // or changes the count the kernel compares against.
  wakeup.sleeping.store(1);
  if (wakeup.count.load() == seen) {
    const timespec timeout{static_cast<time_t>(timeoutMs / 1000),
                           static_cast<long>(timeoutMs % 1000) * 1000000L};
    futex(wakeup.count, FUTEX_WAIT_PRIVATE, seen, &timeout);
  }
  wakeup.sleeping.store(0);
}

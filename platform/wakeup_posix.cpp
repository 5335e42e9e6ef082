#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/wakeup_system.h"

namespace {

// The futex word is the count itself; only the raw system call is used, so
// the wake is safe in a signal handler.
long futex(std::atomic<std::uint32_t>& word, int op, std::uint32_t value, const timespec* timeout) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), op, value, timeout, nullptr,
                 0);
}

}  // namespace

void initWakeup(Wakeup&) {}

void wakeSleeper(Wakeup& wakeup) {
  futex(wakeup.count, FUTEX_WAKE_PRIVATE, 1, nullptr);
}

void sleepWhileUnchanged(Wakeup& wakeup, std::uint32_t seen, unsigned timeoutMs) {
  const timespec timeout{static_cast<time_t>(timeoutMs / 1000),
                         static_cast<long>(timeoutMs % 1000) * 1000000L};
  futex(wakeup.count, FUTEX_WAIT_PRIVATE, seen, &timeout);
}

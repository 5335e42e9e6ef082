#include <windows.h>

#include "platform/wakeup.h"

namespace {

HANDLE eventOf(const Wakeup& wakeup) {
  return reinterpret_cast<HANDLE>(wakeup.event);
}

void wake(Wakeup& wakeup) {
  if (wakeup.sleeping.load() != 0) SetEvent(eventOf(wakeup));
}

}  // namespace

void initWakeup(Wakeup& wakeup) {
  // Auto-reset: one wait is released per wake, and a wake that comes before
  // the wait is kept for it.
  wakeup.event = reinterpret_cast<std::intptr_t>(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

void raiseWakeup(Wakeup& wakeup) {
  wakeup.count.fetch_add(1);
  wake(wakeup);
}

void nudgeWakeup(Wakeup& wakeup) {
  wake(wakeup);
}

void waitForWakeup(Wakeup& wakeup, std::uint32_t seen, unsigned timeoutMs) {
  wakeup.sleeping.store(1);
  if (wakeup.count.load() == seen) WaitForSingleObject(eventOf(wakeup), timeoutMs);
  wakeup.sleeping.store(0);
}

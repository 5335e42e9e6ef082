#include <windows.h>

#include "platform/wakeup_system.h"

namespace {

HANDLE eventOf(const Wakeup& wakeup) {
  return reinterpret_cast<HANDLE>(wakeup.event);
}

}  // namespace

void initWakeup(Wakeup& wakeup) {
  // Auto-reset: one wait is released per wake, and a wake that comes before
  // the wait is kept for it.
  wakeup.event = reinterpret_cast<std::intptr_t>(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

void wakeSleeper(Wakeup& wakeup) {
  SetEvent(eventOf(wakeup));
}

void sleepWhileUnchanged(Wakeup& wakeup, std::uint32_t, unsigned timeoutMs) {
  WaitForSingleObject(eventOf(wakeup), timeoutMs);
}

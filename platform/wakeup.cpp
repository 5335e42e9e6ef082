#include "platform/wakeup.h"

#include "platform/wakeup_system.h"

void raiseWakeup(Wakeup& wakeup) {
  wakeup.count.fetch_add(1);
  if (wakeup.sleeping.load() != 0) wakeSleeper(wakeup);
}

void nudgeWakeup(Wakeup& wakeup) {
  if (wakeup.sleeping.load() != 0) wakeSleeper(wakeup);
}

void waitForWakeup(Wakeup& wakeup, std::uint32_t seen, unsigned timeoutMs) {
  // Announced before the count is looked at: a raise either sees the sleeper
  // or changes the count the sleep compares against.
  wakeup.sleeping.store(1);
  if (wakeup.count.load() == seen) sleepWhileUnchanged(wakeup, seen, timeoutMs);
  wakeup.sleeping.store(0);
}

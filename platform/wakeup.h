// One thread waits for a count that others raise. Raising never blocks and is
// safe on any thread and in a signal handler; it costs a system call only
// while the waiter sleeps.
#pragma once

#include <atomic>
#include <cstdint>

struct Wakeup {
  std::atomic<std::uint32_t> count{0};
  std::atomic<std::uint32_t> sleeping{0};
  std::intptr_t event = 0;  // where the system needs an object to wait on
};

// Once, before any other use.
void initWakeup(Wakeup& wakeup);
// Raises the count by one and wakes the waiter.
void raiseWakeup(Wakeup& wakeup);
// Wakes the waiter without raising the count (to have it look at something else).
void nudgeWakeup(Wakeup& wakeup);
// Returns when the count is no longer `seen`, when nudged, or after
// `timeoutMs`, whichever comes first (or sooner: callers look again).
void waitForWakeup(Wakeup& wakeup, std::uint32_t seen, unsigned timeoutMs);

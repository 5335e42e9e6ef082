// What the portable wake-up code asks of each system (not for the programs).
#pragma once

#include "platform/wakeup.h"

// Wakes the sleeping waiter; safe in a signal handler.
void wakeSleeper(Wakeup& wakeup);
// Sleeps while the count is `seen`, until woken or `timeoutMs` passed.
void sleepWhileUnchanged(Wakeup& wakeup, std::uint32_t seen, unsigned timeoutMs);

/*
 * Decides, on a separate thread, when a run should be interrupted, polling every 10 ms until that
 * is due or until the run has ended.
 */
#include <chrono>
#include <thread>

#include "tests/tool_process.h"

bool interruptionDue(const RunOptions& options, const std::atomic<bool>& ended) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // With a predicate, the minute only caps how long it is polled.
  const auto due = options.interruptWhen
                       ? start + std::chrono::minutes(1)
                       : start + std::chrono::milliseconds(options.interruptAfterMs);
  while (!ended.load()) {
    if (Clock::now() >= due || (options.interruptWhen && options.interruptWhen())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

#include "platform/staged_names.h"

#include <atomic>
#include <cstring>

#include "platform/files.h"

namespace {

// A slot is filled while `free` is taken and `ready` not yet set; a handler
// reads only ready slots, whichever thread it interrupts.
enum : int { kFree, kFilling, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  char name[kPathCapacity];
};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

Slot g_slots[kStagedNames];
std::atomic<bool> g_removedOnSignals{false};

}  // namespace

bool rememberStagedName(const char* name) {
  if (!g_removedOnSignals.exchange(true)) removeStagedNamesOnSignals();
  if (std::strlen(name) >= kPathCapacity) return false;
  for (Slot& slot : g_slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    std::strcpy(slot.name, name);
    slot.state.store(kReady);
    return true;
  }
  return false;
}

void forgetStagedName(const char* name) {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == kReady && std::strcmp(slot.name, name) == 0) {
      slot.state.store(kFree);
      return;
    }
  }
}

void removeStagedNames(int (*remove)(const char*)) {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == kReady) remove(slot.name);
  }
}

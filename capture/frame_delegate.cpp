#include "capture/frame_delegate.h"

std::atomic<std::int32_t> g_frames{0};

// Runs on the SDK's streaming threads: one relaxed increment and nothing else,
// so the camera is never held up. Only the number is reported; no other data
// is published through it.
extern "C" void onIR(const void*, std::int32_t, std::int32_t) {
  g_frames.fetch_add(1, std::memory_order_relaxed);
}

// The frame delegate the SDK calls once per frame, and the count it keeps.
#pragma once

#include <atomic>
#include <cstdint>

// Raised by onIR on the SDK's threads, read once by the run.
extern std::atomic<std::int32_t> g_frames;

// extern "C" like the SDK's delegate type it is handed over as.
extern "C" void onIR(const void* frame, std::int32_t width, std::int32_t height);

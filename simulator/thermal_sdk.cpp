// ThermalSDK.dll: the frame stream. Frames are announced from threads of the
// simulator's own, as a camera driver would.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "sdk/sdk_contract.h"
#include "simulator/export.h"
#include "simulator/scene.h"
#include "simulator/script.h"
#include "simulator/trace.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<IRFrameDelegate> g_delegate{nullptr};

// The clock's latest frame: CoreSDKLib asks for it (see frame_index.h).
std::atomic<std::uint64_t> g_frameIndex{0};

struct Stream {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  bool running = false;
  std::vector<std::thread> threads;
};

// Never destroyed: a program may end without calling Stop, and the threads
// must not be torn down under it by static destructors.
Stream& stream() {
  static Stream& s = *new Stream;
  return s;
}

void announce(long long frames) {
  const std::int32_t* still = sim::sceneFrame(sim::script().view);
  for (long long i = 0; i < frames; ++i) {
    if (const IRFrameDelegate delegate = g_delegate.load()) {
      delegate(still, sim::kWidth, sim::kHeight);
    }
  }
}

// Splits `frames` over `threads` threads that announce at full speed.
[[maybe_unused]] void launch(std::vector<std::thread>& into, long long frames, int threads) {
  for (int t = 0; t < threads; ++t) {
    const long long share = frames / threads + (t < frames % threads ? 1 : 0);
    into.emplace_back(announce, share);
  }
}

// How far frame `index` of the clock comes early or late: the same on every run.
std::chrono::nanoseconds jitter(std::uint64_t index, int jitterUs) {
  if (jitterUs == 0) return {};
  std::uint64_t h = (index + 1) * 0x9e3779b97f4a7c15ULL;
  h ^= h >> 31;
  const auto spread =
      static_cast<std::int64_t>(h % (2ULL * static_cast<std::uint64_t>(jitterUs) + 1));
  return std::chrono::microseconds(spread - jitterUs);
}

// The camera's own clock: one new frame per period until Stop (or until it
// stalls), and the marker that shows the stream running. The frame's data is
// in place before the delegate hears of it, as a driver would have it.
[[maybe_unused]] void clockLoop(Clock::time_point started) {
  const sim::Script& script = sim::script();
  Stream& s = stream();
  const auto markerAt = started + std::chrono::milliseconds(1000);
  bool markerDue = script.markers;
  const auto period = script.fps > 0 ? std::chrono::nanoseconds(1'000'000'000 / script.fps)
                                     : std::chrono::nanoseconds::max();
  long long delivered = 0;
  const auto dueOf = [&](long long frame) -> Clock::time_point {
    if (script.fps == 0 || (script.stallAfter >= 0 && frame >= script.stallAfter)) {
      return Clock::time_point::max();
    }
    return started + std::chrono::duration_cast<Clock::duration>(period * (frame + 1)) +
           jitter(static_cast<std::uint64_t>(frame), script.jitterUs);
  };
  auto nextFrame = dueOf(0);
  std::unique_lock lock(s.mutex);
  while (!s.stopping) {
    const auto due = markerDue ? std::min(markerAt, nextFrame) : nextFrame;
    if (due == Clock::time_point::max()) {
      s.wake.wait(lock, [&] { return s.stopping; });
      break;
    }
    if (s.wake.wait_until(lock, due, [&] { return s.stopping; })) break;
    const auto now = Clock::now();
    if (markerDue && now >= markerAt) {
      sim::writeMarker("<sim:streaming>\n");
      markerDue = false;
    }
    if (now >= nextFrame) {
      lock.unlock();
      g_frameIndex.fetch_add(1);
      announce(1);
      lock.lock();
      nextFrame = dueOf(++delivered);
    }
  }
}

}  // namespace

// Not part of the SDK: how CoreSDKLib, a library of its own, learns which
// frame the clock is at.
SIM_EXPORT std::uint64_t thermal_sim_frame_index() {
  return g_frameIndex.load();
}

#ifndef OMIT_SetNewIRFrameDelegate
SIM_EXPORT std::int32_t SetNewIRFrameDelegate(IRFrameDelegate delegate) {
  sim::reportRefusal();
  sim::logCall("SetNewIRFrameDelegate");
  g_delegate.store(delegate);
  return 1;
}
static_assert(std::is_same_v<decltype(&SetNewIRFrameDelegate), SetNewIRFrameDelegateFn>);
#endif

#ifndef OMIT_Start
SIM_EXPORT std::int32_t Start() {
  const sim::Script& script = sim::script();
  sim::reportRefusal();
  sim::logCall("Start");
  if (script.markers) sim::writeMarker("<sim:start>\n");
  Stream& s = stream();
  {
    const std::lock_guard lock(s.mutex);
    if (!s.running) {
      std::vector<std::thread> inside;
      launch(inside, script.startFrames, script.startThreads);
      for (auto& thread : inside) thread.join();
      s.running = true;
      s.stopping = false;
      launch(s.threads, script.streamFrames, script.streamThreads);
      s.threads.emplace_back(clockLoop, Clock::now());
    }
  }
  sim::logCall("Start returned %d", static_cast<int>(script.startResult));
  return script.startResult;
}
static_assert(std::is_same_v<decltype(&Start), StartFn>);
#endif

#ifndef OMIT_Stop
SIM_EXPORT std::int32_t Stop() {
  sim::logCall("Stop");
  Stream& s = stream();
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(s.mutex);
    s.stopping = true;
    s.running = false;
    threads.swap(s.threads);
  }
  s.wake.notify_all();
  for (auto& thread : threads) thread.join();
  return 1;
}
static_assert(std::is_same_v<decltype(&Stop), StopFn>);
#endif

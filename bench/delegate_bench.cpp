// What one frame costs the SDK's streaming thread: onIR per call, called the
// way the SDK calls it (through a pointer), next to a bare relaxed increment
// of an atomic of the benchmark's own, in the same run, from 1 and 2 threads.
// A third row makes the same call to a function that only does the bare
// increment: on some processors the call itself costs as much as the locked
// add, and this row shows how much of onIR's time is the call.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "capture/frame_delegate.h"
#include "sdk/sdk_contract.h"

namespace {

std::atomic<std::int32_t> g_baseline{0};

void bareDelegate(const void*, std::int32_t, std::int32_t) {
  g_baseline.fetch_add(1, std::memory_order_relaxed);
}

// Volatile, so that the calls can't be inlined: the SDK only has the address.
IRFrameDelegate volatile g_delegate = onIR;
IRFrameDelegate volatile g_bareDelegate = bareDelegate;

// Calls `*target` the way the SDK calls its delegate.
void callThrough(benchmark::State& state, IRFrameDelegate volatile* target) {
  const IRFrameDelegate delegate = *target;
  for (auto _ : state) delegate(nullptr, kFrameWidth, kFrameHeight);
}

void bareIncrement(benchmark::State& state) {
  for (auto _ : state) g_baseline.fetch_add(1, std::memory_order_relaxed);
}

// Medians of five runs each, from 1 and 2 threads: the machines are shared and noisy.
void configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Threads(1)->Threads(2)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
}

BENCHMARK_CAPTURE(callThrough, onIR, &g_delegate)->Apply(configure);
BENCHMARK(bareIncrement)->Apply(configure);
BENCHMARK_CAPTURE(callThrough, bareDelegate, &g_bareDelegate)->Apply(configure);

// Keeps each benchmark's median time per call, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        nanoseconds[run.run_name.function_name + "/threads:" + std::to_string(run.threads)] =
            run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const char* threads : {"1", "2"}) {
    const std::string suffix = std::string("/threads:") + threads;
    const double delegate = reporter.nanoseconds["callThrough/onIR" + suffix];
    const double bare = reporter.nanoseconds["bareIncrement" + suffix];
    const double call = reporter.nanoseconds["callThrough/bareDelegate" + suffix];
    if (bare > 0 && call > 0) {
      std::printf(
          "threads=%s  onIR %.2f ns/call  bare fetch_add %.2f ns (ratio %.3f)"
          "  same call to a bare fetch_add %.2f ns (ratio %.3f)\n",
          threads, delegate, bare, delegate / bare, call, delegate / call);
    }
  }
  benchmark::Shutdown();
  return 0;
}

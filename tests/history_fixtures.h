// Runs to log, as thermal-frame would log them, for the history's tests and
// its writer program.
#pragma once

#include <string>

#include "history/records.h"

// A run of `camera` at `time` with limits (a verdict, failed figures), three
// inputs and `figures` figures whose values follow from `seed`.
inline history::RunRecord sampleRun(const std::string& camera, const std::string& station,
                                    const std::string& time, int seed, int figures = 4) {
  history::RunRecord run;
  run.time = time;
  run.camera = camera;
  run.station = station;
  run.version = "1.1.0";
  run.command = R"(["thermal-frame","cold.npy","--hot","hot.npy","--log","results.db"])";
  run.verdict = seed % 2 ? "FAIL" : "PASS";
  if (seed % 2) run.failed = {"netd.median", "defects.count"};
  run.limits = R"({"netd.median": {"max": 0.05}})";
  run.report = R"({"frames": 100, "seed": )" + std::to_string(seed) + "}";
  run.inputs = {
      {"input", "cold.npy", 1000000 + seed, 100, std::string(31, 'a') + char('0' + seed % 10)},
      {"hot", "hot.npy", 2000000 + seed, 100, std::string(31, 'b') + char('0' + seed % 10)},
      {"table", "nuc.npz", 3000000, 0, std::string(32, 'c')},
  };
  for (int i = 0; i < figures; ++i) {
    run.figures.emplace_back("figure." + std::to_string(i), seed + i / 8.0);
  }
  return run;
}

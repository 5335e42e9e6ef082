// Logs runs of one camera into a history, as a station's thermal-frame does,
// and prints a line once each is stored: several at once show that stations
// share one database; one killed while it logs, that a run is stored whole or
// not at all.
//
// Usage: history_writer DB CAMERA COUNT [FIGURES]
//   COUNT 0: until killed; FIGURES: figures a run (200)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/history.h"
#include "tests/history_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: history_writer DB CAMERA COUNT [FIGURES]\n");
    return 2;
  }
  const std::string camera = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  // Many figures by default: a kill lands inside a transaction more often
  // than not.
  const int figures = argc == 5 ? std::atoi(argv[4]) : 200;
  auto where = history::parseLocation(argv[1]);
  if (!where) {
    std::fprintf(stderr, "%s\n", where.error().c_str());
    return 2;
  }
  auto db = history::openForLogging(*where);
  if (!db) {
    std::fprintf(stderr, "%s\n", db.error().c_str());
    return 2;
  }
  for (long i = 0; count == 0 || i < count; ++i) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-14T%02ld:%02ld:%02ld.%03ldZ", i / 3600 % 24,
                  i / 60 % 60, i % 60, i % 1000);
    auto run = sampleRun(camera, "station-" + camera, time, static_cast<int>(i % 1000), figures);
    if (i % 3 == 2) {
      // A run without limits.
      run.verdict.reset();
      run.failed.clear();
      run.limits.reset();
    }
    auto id = history::logRun(**db, run);
    if (!id) {
      std::fprintf(stderr, "%s\n", id.error().c_str());
      return 1;
    }
    std::printf("logged run %lld\n", *id);
    std::fflush(stdout);
  }
  return 0;
}

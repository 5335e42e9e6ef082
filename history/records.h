// What the history keeps of a run, and what it hands back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace history {

// A file a run read: its role ("input", "hot", "table"), its name as given,
// its size, its frames and the XXH3-128 hash of its content (32 hex digits).
struct InputRecord {
  std::string role, name;
  long long bytes = 0, frames = 0;
  std::string hash;
};

// A run as it is logged.
struct RunRecord {
  std::string time;  // UTC, ISO 8601 with milliseconds: 2026-12-14T09:30:00.125Z
  std::string camera, station, version;
  std::string command;                 // the arguments as given, as a JSON array
  std::optional<std::string> verdict;  // "PASS" or "FAIL"; none without limits
  std::vector<std::string> failed;     // the figures that failed, as the limits name them
  std::optional<std::string> limits;   // the limits file's content
  std::string report;                  // the --json report
  std::vector<InputRecord> inputs;
  std::vector<std::pair<std::string, double>> figures;  // each number of the report by its path
};

// A logged run as the history reads it back.
struct RunRow {
  long long id = 0;
  std::string time, camera, station;
  std::optional<std::string> verdict;
  std::vector<std::string> failed;
};

// Which runs: each given field narrows them. `since` and `until` are times as
// stored, or the start of one, both included: a date YYYY-MM-DD as `since`
// means from the start of that day (UTC), as `until` through its end.
struct RunFilter {
  std::optional<std::string> camera, station, since, until;
};

// A figure of a run: `path` indexes the paths asked for.
struct FigureValue {
  long long run = 0;
  std::size_t path = 0;
  double value = 0;
};

}  // namespace history

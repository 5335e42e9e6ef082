/*
 * Names a recording's timing table and back by swapping the file ending, formats one row with
 * snprintf, and reads a table row by row, checking each before handing it to the caller's
 * callback.
 */
#include "formats/timing_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace {

// `path` with its ending `from` made `to`; none unless its name is more than
// that ending.
std::optional<std::string> swapEnding(const std::string& path, std::string_view from,
                                      std::string_view to) {
  const auto slash = path.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the name after the last slash or backslash counts: "dir/.npy" gives none, and
  // "dir/run.npy" gives "dir/run.csv".
  if (base.size() <= from.size() || !base.ends_with(from)) return std::nullopt;
  return path.substr(0, path.size() - from.size()) + std::string(to);
}

}  // namespace

std::optional<std::string> timingTablePathOf(const std::string& recording) {
  return swapEnding(recording, ".npy", ".csv");
}

std::optional<std::string> recordingPathOf(const std::string& table) {
  return swapEnding(table, ".csv", ".npy");
}

std::size_t timingRow(char* out, std::size_t size, std::uint64_t frame, double ms,
                      std::uint64_t announced) {
  const int length =
      std::snprintf(out, size, "%llu,%.3f,%llu\n", static_cast<unsigned long long>(frame), ms,
                    static_cast<unsigned long long>(announced));
  // A negative snprintf result, an encoding failure, yields 0.
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

Result<> readTimingTable(const std::string& path, long long frames,
                         const std::function<void(long long frame, double ms)>& row) {
  // Only a regular file: the user named the recording, not this table, and a
  // FIFO or a device here must not hold the run up.
  int error = 0;
  std::FILE* in = openRegularFile(path.c_str(), error);
  if (in == nullptr) {
    return Error{whyNotOpened(error)};
  }
  char line[256];
  std::string why;
  // Its line end may be either platform's.
  const std::string_view header = kTimingHeader.substr(0, kTimingHeader.size() - 1);
  if (std::fgets(line, sizeof line, in) == nullptr || !std::string_view(line).starts_with(header)) {
    why = "its first line is not frame,ms,announced";
  }
  long long rows = 0;
  double previous = 0;
  // Stopping at `frames` rows leaves any further rows unread.
  while (why.empty() && rows < frames && std::fgets(line, sizeof line, in) != nullptr) {
    char* end = nullptr;
    const long long index = std::strtoll(line, &end, 10);
    double ms = 0;
    // The announced column is not parsed; only the comma after ms is required.
    if (end != line && *end == ',') ms = std::strtod(end + 1, &end);
    // Each index must equal its position from 0, and ms must be finite and never fall: indexes 0,
    // 1, 1 fail with "row 3 is not a frame's row".
    if (index != rows || *end != ',' || !std::isfinite(ms) || (rows > 0 && ms < previous)) {
      why = "row " + std::to_string(rows + 1) + " is not a frame's row";
      break;
    }
    row(rows, ms);
    previous = ms;
    ++rows;
  }
  std::fclose(in);
  // A table of 2 rows for 3 frames fails with "it has 2 rows for 3 frames".
  if (why.empty() && rows != frames) {
    why = "it has " + std::to_string(rows) + " rows for " + std::to_string(frames) + " frames";
  }
  if (!why.empty()) return Error{why};
  return {};
}

// The timing table beside a recording: NAME.csv for NAME.npy, one row per
// recorded frame, "frame,ms,announced": its index, when it was read (ms
// since the stream started) and how many frames the SDK had announced by then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

constexpr std::string_view kTimingHeader = "frame,ms,announced\n";

// The table's name beside a recording named NAME.npy; none for a name that
// does not end in ".npy" after something.
std::optional<std::string> timingTablePathOf(const std::string& recording);
// The other way: NAME.npy for a table named NAME.csv.
std::optional<std::string> recordingPathOf(const std::string& table);

// One row, written into `out` (`size` bytes, 96 are plenty); yields its length.
std::size_t timingRow(char* out, std::size_t size, std::uint64_t frame, double ms,
                      std::uint64_t announced);

// Reads the table at `path` for a recording of `frames` frames: its first
// `frames` rows, each handed to `row` (index, ms). A table may hold more rows
// than the frames (a recording killed outright writes the row before the
// header's count); fewer rows, a malformed row, or a table that is not a
// regular file (a FIFO is never waited on) are failures, with the reason.
Result<> readTimingTable(const std::string& path, long long frames,
                         const std::function<void(long long frame, double ms)>& row);

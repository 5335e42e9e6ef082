// Files read beside the input: the correction table of --nuc and the warmer
// recording of --hot.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "formats/correction.h"
#include "formats/sample_kind.h"

namespace thermal_frame {

// Where a file is read: as the input, as --nuc's table, as --hot's recording.
enum class ReadAs { input, nuc, hot };

// A file its reader refused, said for what it is when that is known and
// belongs elsewhere: "room.csv is the timing table of room.npy, not a
// recording or a dump; give room.npy as the input". Else `refused`, the
// reader's own reason.
Error misplaced(ReadAs as, const std::string& path, const Error& refused);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading if it is a regular file, whose size tells how much
// to read (a FIFO must not hold the run up).
Result<OpenFile> openBeside(const std::string& path);

// The table at `path` (none when empty), read whole and checked against the
// frames of `input` it is to correct: `kind` samples, `width` x `height` (a
// table of the first format does not say their kind).
Result<std::optional<Correction>> loadCorrection(const std::string& path, SampleKind kind,
                                                 int width, int height, const std::string& input);

}  // namespace thermal_frame

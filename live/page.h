// The page the live view serves: a page without a frame in it, of the
// camera's frames, taking them from the server.
#pragma once

#include <string>

#include "cli/units.h"
#include "formats/correction.h"
#include "formats/sample_kind.h"

namespace live {

// The page of frames of `kind` samples, `width` x `height`. With a
// correction table (read from `tablePath`), the frames it shows are
// corrected, and the table's masked pixels marked.
std::string livePage(SampleKind kind, const Units& units, int width, int height,
                     const Correction* correction = nullptr, const std::string& tablePath = "");

}  // namespace live

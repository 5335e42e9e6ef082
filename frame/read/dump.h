// A dump read back: its samples, as the capture tool saved them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/result.h"
#include "formats/sample_kind.h"
#include "frame/analysis/frame.h"

namespace thermal_frame {

class ContentHash;

// Reads a dump from `in`, opened by the caller and named `path` in messages.
// `kind` forces the sample type; none picks it by the size. With `hash`, the
// bytes read are added to it.
Result<Frame> loadDump(std::FILE* in, const std::string& path, std::optional<SampleKind> kind,
                       int width, int height, ContentHash* hash = nullptr);

}  // namespace thermal_frame

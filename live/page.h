// The page the live view serves: a page without a frame in it, of the
// camera's frames, taking them from the server.
#pragma once

#include <string>

#include "cli/units.h"
#include "formats/sample_kind.h"

namespace live {

std::string livePage(SampleKind kind, const Units& units);

}  // namespace live

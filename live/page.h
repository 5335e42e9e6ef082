// The page the live view serves: thermal-frame's page, without a frame in it,
// taking its frames from the server.
#pragma once

#include <string>

#include "cli/units.h"
#include "formats/sample_kind.h"

namespace live {

std::string livePage(SampleKind kind, const Units& units);

}  // namespace live

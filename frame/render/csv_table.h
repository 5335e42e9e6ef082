// A plane of values as a CSV table: one line per row of pixels.
#pragma once

#include <string>

#include "frame/render/picture.h"

namespace thermal_frame {

std::string csvTable(const Plane& plane);

}  // namespace thermal_frame

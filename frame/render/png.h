// A picture as a PNG file.
#pragma once

#include <string>

#include "base/result.h"
#include "frame/render/picture.h"

namespace thermal_frame {

// The PNG file's contents.
Result<std::string> encodePng(const Picture& picture);

}  // namespace thermal_frame

// A plane of values as a CSV table: one line per row of pixels.
#pragma once

#include <string>

#include "viewer/render/picture.h"

std::string csvTable(const Plane& plane);

// The simulated camera's view: a still 160x120 room scene.
#pragma once

#include <cstdint>

#include "sdk/frame_format.h"

namespace sim {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;

// Temperature of pixel (x, y) in milli-degrees Celsius: a room at about 21 C
// with a cold window (6 to 9 C) and a radiator (41 to 45 C) on the left, a
// person (30 to 35 C) on the right and a hot mug (up to 62 C) on the table,
// soft-edged as through a lens, with a little fixed sensor noise.
std::int32_t sceneTemperature(int x, int y);

// The same pixel as the detector's filtered raw count: 1 count per 25 mK of
// absolute temperature (22 C reads as 11806).
std::uint16_t sceneFilteredRaw(int x, int y);

// The whole scene in temperatures, row by row, for the frame delegate.
const std::int32_t* sceneFrame();

}  // namespace sim

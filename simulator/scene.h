// The simulated camera's view: a 160x120 room scene, and the frames a live
// stream of it shows.
#pragma once

#include <cstdint>

#include "sdk/frame_format.h"

namespace sim {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;

// The sensor's faults: a pixel stuck at one reading whatever it sees, and a
// hot one that reads far above its neighbours.
constexpr int kStuckX = 100, kStuckY = 20;
constexpr std::int32_t kStuckReading = 12000;
constexpr int kHotX = 30, kHotY = 95;
constexpr std::int32_t kHotExcess = 25000;

// Temperature of pixel (x, y) in milli-degrees Celsius: a room at about 21 C
// with a cold window (6 to 9 C) and a radiator (41 to 45 C) on the left, a
// person (30 to 35 C) on the right and a hot mug (up to 62 C) on the table,
// soft-edged as through a lens, with a little fixed sensor noise (a fixed
// offset per pixel) and the two faulty pixels.
std::int32_t sceneTemperature(int x, int y);

// Frame `index` of a live stream, `seconds` after it began, into `out`
// (kFrameSamples temperatures). Frame 0 is the scene itself; every later one
// adds temporal noise (Gaussian, `noiseMk` mK standard deviation, the same
// for the same index on every run) and the slow change of a real room: the
// mug cools, the camera's housing warms the picture by up to half a degree.
// The stuck pixel never changes.
void liveTemperatures(std::uint64_t index, double seconds, int noiseMk, std::int32_t* out);

// A temperature as the detector's filtered raw count.
std::uint16_t filteredRawOf(std::int32_t temperature);

// The same pixel as the detector's filtered raw count: 1 count per 25 mK of
// absolute temperature (22 C reads as 11806).
std::uint16_t sceneFilteredRaw(int x, int y);

// The whole scene in temperatures, row by row, for the frame delegate.
const std::int32_t* sceneFrame();

}  // namespace sim

// The simulated camera's view: a 160x120 room scene or a uniform target, the
// sensor's fixed and flickering patterns and its faults, and the frames a live
// stream of it shows.
#pragma once

#include <cstdint>

#include "sdk/frame_format.h"

namespace sim {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;

// The sensor's faults, the same over both targets. Each sits where the room is
// smooth (at least 4 pixels from any edge, off the frame's border and off the
// samples the capture tool prints), so that a bench finds it against a calm
// background.
// A pixel stuck at one reading whatever it sees:
constexpr int kStuckX = 100, kStuckY = 20;
constexpr std::int32_t kStuckReading = 12000;
// A hot pixel that reads far above what it sees:
constexpr int kHotX = 30, kHotY = 95;
constexpr std::int32_t kHotExcess = 25000;
// A noisy pixel: its mean is right, its temporal noise kNoisyGain times the rest's:
constexpr int kNoisyX = 70, kNoisyY = 30;
constexpr int kNoisyGain = 10;
// A cold pixel:
constexpr int kColdX = 140, kColdY = 15;
constexpr std::int32_t kColdDeficit = 5000;
// A 2x2 cluster of hot pixels, (kClusterX, kClusterY) its top left:
constexpr int kClusterX = 80, kClusterY = 50;
constexpr int kClusterSize = 2;
constexpr std::int32_t kClusterExcess = 5000;
// A cold column. No column of the room is smooth from top to bottom (the
// table's edge spans the frame); this one crosses only that edge, with wall
// above it and table below.
constexpr int kColdColumn = 150;
constexpr std::int32_t kColumnDeficit = 2000;

enum class Target {
  room,  // the room scene below
  flat,  // a blackbody: every pixel at one temperature, steady over time
  edge,  // a slanted edge: a hot half-plane beside a cold one, for sharpness
};

// The edge target's two sides, in mK: a step of 20 K.
constexpr std::int32_t kEdgeColdMk = 20000, kEdgeHotMk = 40000;

// What the camera looks at and how its sensor departs from a perfect one. The
// defaults are the healthy camera in the room. Every offset is in mK.
struct View {
  Target target = Target::room;
  std::int32_t flatMk = 0;  // the flat target's temperature
  // The edge target: its line through the frame's centre, this many degrees
  // anticlockwise from the vertical as the picture shows it (the hot side on
  // its right at 0, above it at 90), and the
  // lens's blur, a Gaussian of this standard deviation in pixels.
  double edgeDegrees = 0;
  double blurPixels = 0;
  int fpnPixelMk = 0;       // standard deviation of a fixed offset per pixel
  int fpnColumnMk = 0;      // ... per column
  int fpnRowMk = 0;         // ... per row
  int flickerColumnMk = 0;  // standard deviation of an offset per column, new every frame
  int flickerRowMk = 0;     // ... per row
  bool faults = true;       // the faulty pixels and column above
  // Each pixel's own response in its filtered raw counts, as a detector's raw
  // counts have it before calibration: a fixed gain around 1 (standard
  // deviation in per cent) and a fixed offset around 0 (in counts). The
  // temperature channel stays corrected, as a camera's calibration keeps it.
  int gainSpreadPercent = 0;
  int offsetSpreadCounts = 0;

  bool operator==(const View&) const = default;
};

// Temperature of pixel (x, y) in milli-degrees Celsius, as the still frame
// shows it. The room is at about 21 C with a cold window (6 to 9 C) and a
// radiator (41 to 45 C) on the left, a person (30 to 35 C) on the right and a
// hot mug (up to 62 C) on the table, soft-edged as through a lens, with a
// little fixed sensor noise of its own (a fixed offset per pixel). Either
// target then gets the fixed patterns and the faults `view` asks for.
std::int32_t sceneTemperature(int x, int y, const View& view = {});

// Frame `index` of a live stream, `seconds` after it began, into `out`
// (kFrameSamples temperatures). Frame 0 is the still frame; every later one
// adds temporal noise (Gaussian, `noiseMk` mK standard deviation, the same
// for the same index and `seed` on every run, another for another seed) and
// the view's flicker, drawn the same way. The room also
// changes slowly, as a real one does: the mug cools, the camera's housing
// warms the picture by up to half a degree; the flat target stays put. The
// stuck pixel never changes.
void liveTemperatures(std::uint64_t index, double seconds, int noiseMk, int seed, const View& view,
                      std::int32_t* out);

// Pixel `pixel`'s temperature as the detector's filtered raw count: 1 count
// per 25 mK of absolute temperature (22 C reads as 11806), times the pixel's
// gain, plus its offset, when the view gives them a spread.
std::uint16_t filteredRawOf(std::int32_t temperature, int pixel, const View& view = {});

// The still frame's pixel as the detector's filtered raw count.
std::uint16_t sceneFilteredRaw(int x, int y, const View& view = {});

// The whole still frame in temperatures, row by row, for the frame delegate.
const std::int32_t* sceneFrame(const View& view = {});

}  // namespace sim

// What the simulated camera does, as a test scripts it from outside.
//
// THERMAL_SIM holds whitespace-separated KEY=VALUE entries; anything left out
// behaves like a healthy camera:
//
//   start=N          result of Start (default 1)
//   fps=N            frames per second of the camera's own clock, 0 to 10000 (default 25):
//                    each is a new frame, which the data calls return from then on
//   jitter=US        each frame of the clock comes up to US microseconds early or late
//                    (default 0), the same way on every run
//   stall_after=N    the clock delivers N frames, then none: a stream that stalls
//   noise=MK         temporal noise of each new frame, standard deviation in mK (default 40)
//   seed=N           which draws the temporal noise and the flicker take, 0 to 255
//                    (default 0): runs with different seeds have independent noise, as
//                    two recordings of a real camera have
//   start_frames=N   frames announced inside Start, split over start_threads=T (default 1);
//                    Start returns only once all of them were announced
//   stream_frames=N  frames announced at full speed right after Start returns, split over
//                    stream_threads=T (default 1)
//                    (These two announce the current frame again: they test counting.)
//   markers=1        raw lines on the stdout descriptor, past any C library buffer:
//                    "<sim:start>" as Start is entered, "<sim:streaming>" 1000 ms after
//                    Start returned (well inside the tool's 3000 ms wait, and
//                    long enough for a loaded machine to print and flush first)
//   extent=N         samples each data call writes, 1 to 20000 (default 19200)
//   channels=off     every channel answers 0 and writes nothing unless scripted
//   temp.C=RC:FILL   MAG_GetTemperatureData_Raw on channel C returns RC and writes FILL
//   fraw.C=RC:FILL   MAG_GetFilteredRaw likewise
//
// FILL is a base, then optional ",POS=VALUE" overrides of single samples. Bases:
// "scene" (the latest frame of the clock; before its first, the still scene),
// "none" (nothing written), "ramp" (sample i is i+1)
// or an integer written to every sample. Filtered samples keep the low 16 bits.
//
// The healthy camera: channel 0 yields the temperature scene and its filtered
// raw frame, channel 1 only the filtered raw frame, channels 2 to 4 nothing.
//
// What the camera looks at, and its sensor (see scene.h). Offsets are in mK, integers
// from 0 to 100000 (default 0), Gaussian, the same on every run; a set of column or row
// offsets has exactly zero mean and exactly the standard deviation asked for:
//
//   scene=room       the room scene (default)
//   scene=flat:MK    a blackbody: every pixel at MK milli-degrees Celsius (-273150 to
//                    1000000), no objects, no cooling mug, no warming housing
//   fpn_pixel=MK     a fixed offset per pixel, standard deviation MK, with no column
//                    or row pattern in it
//   fpn_column=MK    a fixed offset per column, standard deviation MK
//   fpn_row=MK       a fixed offset per row, standard deviation MK
//   flicker_column=MK  an offset per column, standard deviation MK, drawn afresh for
//                    each live frame (the same for the same frame index on every run)
//   flicker_row=MK   likewise per row
//   faults=off       no built-in faults; faults=on (default) has them on both scenes:
//                    a stuck pixel, a hot one (+25000 mK), a noisy one (temporal noise
//                    10 times the noise key, 400 mK by default, its mean right), a cold
//                    one (-5000 mK), a 2x2 hot cluster (+5000 mK each) and a cold column
//                    (-2000 mK), at the positions scene.h names
//   gain_spread=PERCENT    each pixel's fixed gain in its filtered raw counts,
//                    around 1 with this standard deviation (0 to 50, default 0)
//   offset_spread=COUNTS   each pixel's fixed offset there, around 0 (0 to 10000,
//                    default 0); the temperature channel stays corrected
//
// The fixed offsets and the faults are in the still scene and in every live frame
// alike; the flicker and the temporal noise only in live frames.
//
// THERMAL_SIM_LOG names a file that receives one line per SDK call.
#pragma once

#include <cstdint>

#include "sdk/frame_format.h"
#include "simulator/scene.h"

namespace sim {

constexpr int kChannels = kChannelCount;
constexpr int kCapacity = kSdkBufferSamples;
constexpr int kMaxOverrides = 8;

enum class Base { none, scene, ramp, constant };

struct Fill {
  std::int32_t rc = 0;
  Base base = Base::none;
  std::int32_t value = 0;
  int overrides = 0;
  int position[kMaxOverrides] = {};
  std::int32_t overrideValue[kMaxOverrides] = {};
};

struct Script {
  std::int32_t startResult = 1;
  int fps = 25;
  int jitterUs = 0;
  long long stallAfter = -1;  // frames of the clock; -1: never
  int noiseMk = 40;
  int seed = 0;
  long long startFrames = 0;
  int startThreads = 1;
  long long streamFrames = 0;
  int streamThreads = 1;
  bool markers = false;
  int extent = kFrameSamples;
  Fill temp[kChannels];
  Fill fraw[kChannels];
  View view;
  const char* logPath = nullptr;
};

// Read from the environment once, on first use.
const Script& script();

// The script that `text` (THERMAL_SIM's value; null for none) describes, with
// no log. A bad entry ends the process with a line on standard error, so that
// a test that got its script wrong can't pass on a healthy camera.
Script parseScript(const char* text);

}  // namespace sim

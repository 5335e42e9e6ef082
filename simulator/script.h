// What the simulated camera does, as a test scripts it from outside.
//
// THERMAL_SIM holds whitespace-separated KEY=VALUE entries; anything left out
// behaves like a healthy camera. keys() below is every key, with its values,
// its default and what it does (docs/simulator.md shows the same table).
//
// FILL is a base, then optional ",POS=VALUE" overrides of single samples. Bases:
// "scene" (the latest frame of the clock; before its first, the still scene),
// "none" (nothing written), "ramp" (sample i is i+1)
// or an integer written to every sample. Filtered samples keep the low 16 bits.
//
// The healthy camera: channel 0 yields the temperature scene and its filtered
// raw frame, channel 1 only the filtered raw frame, channels 2 to 4 nothing.
// What the camera looks at and its sensor: scene.h. The fixed offsets and
// the faults are in the still scene and in every live frame alike; the
// flicker and the temporal noise only in live frames.
//
// THERMAL_SIM_LOG names a file that receives one line per SDK call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // Why THERMAL_SIM was refused, with every key; empty when it was read.
  std::string refusal;
};

// One key of THERMAL_SIM.
struct Key {
  std::string_view name;       // "temp.C" stands for temp.0 to temp.4
  std::string_view form;       // what follows '=' in the key's summary: "N", "RC:FILL"
  long long low, high;         // the bounds of its number (of C for "temp.C"); none: equal
  std::string_view values;     // in words, for a key that is not one plain number
  std::string_view byDefault;  // what it is when not given
  std::string_view help;
  void (*setNumber)(Script&, long long);  // a plain number's key
  // Any other key: false when `value` is none of its values.
  bool (*setText)(Script&, std::string_view name, std::string_view value) = nullptr;
};

// Every key, in the order docs/simulator.md lists them.
const std::vector<Key>& keys();

// What a key takes, as the refusal and the docs say it: "0 to 10000".
std::string valuesOf(const Key& key);

// Read from the environment once, on first use.
const Script& script();

// The script that `text` (THERMAL_SIM's value; null for none) describes, with
// no log. A bad entry (a key not known, a value out of its bounds) gives a
// camera that can't be opened (Start returns 0, no frame comes, no channel
// answers) and says why in `refusal`: a test that got its script wrong can't
// pass on a healthy camera.
Script parseScript(const char* text);

// Writes the refusal, if any, as one line on standard error, once. Only
// ThermalSDK calls it, so that the two libraries don't both say it.
void reportRefusal();

}  // namespace sim

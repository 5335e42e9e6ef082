// CoreSDKLib.dll: frames on demand, per channel, as the script says.

#include <array>
#include <cstdint>
#include <type_traits>

#include "sdk/sdk_contract.h"
#include "simulator/export.h"
#include "simulator/frame_index.h"
#include "simulator/scene.h"
#include "simulator/script.h"
#include "simulator/trace.h"

namespace {

// The caller's buffer must arrive all zeros over its whole capacity; the log
// says whether it did, so a test can tell.
template <typename Sample>
const char* bufferState(const Sample* data) {
  // Reads sim::kCapacity samples, so the caller's buffer must be at least that large.
  for (int i = 0; i < sim::kCapacity; ++i) {
    if (data[i] != 0) return "dirty";
  }
  return "zeroed";
}

// The clock's latest frame, as the camera shows it now.
std::array<std::int32_t, kFrameSamples> liveFrame() {
  const sim::Script& script = sim::script();
  const std::uint64_t index = sim::currentFrameIndex();
  // seconds is the frame index over the frame rate; a script with no positive fps gives 0.
  const double seconds = script.fps > 0 ? static_cast<double>(index) / script.fps : 0.0;
  std::array<std::int32_t, kFrameSamples> frame;
  sim::liveTemperatures(index, seconds, script.noiseMk, script.seed, script.view, frame.data());
  return frame;
}

template <typename Sample, typename Convert>
void fill(Sample* data, const sim::Fill& fill, Convert convert) {
  // extent, from the script, sets how many samples the base writes. With Base::none the buffer
  // keeps what it held, apart from the overrides.
  const int extent = sim::script().extent;
  if (fill.base != sim::Base::none) {
    const auto frame =
        fill.base == sim::Base::scene ? liveFrame() : std::array<std::int32_t, kFrameSamples>{};
    for (int i = 0; i < extent; ++i) {
      switch (fill.base) {
        case sim::Base::scene:
          // The index wraps at one frame, so an extent past 19200 repeats the scene: sample 19205
          // takes pixel 5.
          data[i] = static_cast<Sample>(convert(frame[i % kFrameSamples], i % kFrameSamples));
          break;
        case sim::Base::ramp:
          // The ramp writes 1, 2, 3 and so on, so sample 0 is never 0.
          data[i] = static_cast<Sample>(i + 1);
          break;
        default:
          data[i] = static_cast<Sample>(fill.value);
          break;
      }
    }
  }
  // Overrides are applied last, so they win over any base, including none.
  for (int k = 0; k < fill.overrides; ++k) {
    data[fill.position[k]] = static_cast<Sample>(fill.overrideValue[k]);
  }
}

bool known(std::int32_t channel) {
  return channel >= 0 && channel < sim::kChannels;
}

}  // namespace

#ifndef OMIT_MAG_GetTemperatureData_Raw
SIM_EXPORT std::int32_t MAG_GetTemperatureData_Raw(std::int32_t channel, std::int32_t* data,
                                                   std::int32_t a, std::int32_t b) {
  sim::logCall("MAG_GetTemperatureData_Raw channel=%d a=%d b=%d buffer=%s",
               static_cast<int>(channel), static_cast<int>(a), static_cast<int>(b),
               bufferState(data));
  // An unknown channel is logged, then gets 0 with the buffer left untouched.
  if (!known(channel)) return 0;
  const sim::Fill& answer = sim::script().temp[channel];
  fill(data, answer, [](std::int32_t t, int) { return t; });
  // The scripted rc is returned whatever was filled, so a script can deliver data alongside a
  // failure code.
  return answer.rc;
}
static_assert(std::is_same_v<decltype(&MAG_GetTemperatureData_Raw), MAG_GetTemperatureData_RawFn>);
#endif

#ifndef OMIT_MAG_GetOutputBMPdataRGB24
// The tool only looks this one up; its shape here is the simulator's guess.
SIM_EXPORT std::int32_t MAG_GetOutputBMPdataRGB24(std::int32_t channel, std::uint8_t*,
                                                  std::int32_t) {
  // Only logs the call and returns 0, leaving any buffer unwritten.
  sim::logCall("MAG_GetOutputBMPdataRGB24 channel=%d", static_cast<int>(channel));
  return 0;
}
#endif

#ifndef OMIT_MAG_GetFilteredRaw
SIM_EXPORT std::int32_t MAG_GetFilteredRaw(std::int32_t channel, std::uint16_t* data,
                                           std::int32_t count) {
  sim::logCall("MAG_GetFilteredRaw channel=%d count=%d buffer=%s", static_cast<int>(channel),
               static_cast<int>(count), bufferState(data));
  if (!known(channel)) return 0;
  const sim::Fill& answer = sim::script().fraw[channel];
  fill(data, answer,
       [](std::int32_t t, int pixel) { return sim::filteredRawOf(t, pixel, sim::script().view); });
  return answer.rc;
}
static_assert(std::is_same_v<decltype(&MAG_GetFilteredRaw), MAG_GetFilteredRawFn>);
#endif

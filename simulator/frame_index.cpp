#include "simulator/frame_index.h"

#include <atomic>

#include "platform/process.h"
#include "sdk/sdk_contract.h"

namespace sim {
namespace {

using FrameIndexFn = std::uint64_t (*)();

FrameIndexFn find() {
  return reinterpret_cast<FrameIndexFn>(
      symbolOfLoadedLibrary(kThermalLibrary, "thermal_sim_frame_index"));
}

}  // namespace

std::uint64_t currentFrameIndex() {
  // Looked up on each call: ThermalSDK may be loaded after CoreSDKLib.
  static std::atomic<FrameIndexFn> index{nullptr};
  FrameIndexFn known = index.load();
  if (known == nullptr) index.store(known = find());
  return known != nullptr ? known() : 0;
}

}  // namespace sim

#include "simulator/frame_index.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#endif

namespace sim {
namespace {

using FrameIndexFn = std::uint64_t (*)();

#ifdef _WIN32
FrameIndexFn find() {
  const HMODULE thermal = GetModuleHandleA("ThermalSDK.dll");
  if (thermal == nullptr) return nullptr;
  return reinterpret_cast<FrameIndexFn>(
      reinterpret_cast<void*>(GetProcAddress(thermal, "thermal_sim_frame_index")));
}
#else
// The libraries are loaded with RTLD_LOCAL, so the symbol is asked of the
// very object that is loaded, found by its file name.
FrameIndexFn find() {
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const char* name = info->dlpi_name;
        const char* slash = name != nullptr ? std::strrchr(name, '/') : nullptr;
        if (slash != nullptr && std::strcmp(slash + 1, "ThermalSDK.dll") == 0) {
          *static_cast<std::string*>(found) = name;
          return 1;
        }
        return 0;
      },
      &path);
  if (path.empty()) return nullptr;
  void* thermal = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (thermal == nullptr) return nullptr;
  return reinterpret_cast<FrameIndexFn>(dlsym(thermal, "thermal_sim_frame_index"));
}
#endif

}  // namespace

std::uint64_t currentFrameIndex() {
  // Looked up on each call: ThermalSDK may be loaded after CoreSDKLib.
  static std::atomic<FrameIndexFn> index{nullptr};
  FrameIndexFn known = index.load();
  if (known == nullptr) index.store(known = find());
  return known != nullptr ? known() : 0;
}

}  // namespace sim

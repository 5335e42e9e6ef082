/*
 * Loads the SDK's two libraries from a fixed directory and resolves their entry points into an
 * SdkApi. It prints one line with the library addresses and one with four entry addresses. A
 * missing library returns before any lookup. A missing entry point among the five the run calls is
 * printed by name and marks the status, but every other lookup still happens. Load errors are
 * copied into static buffers, so the pointers returned in SdkLoad stay valid after later loads.
 */
#include <cstdint>
#include <cstdio>

#include "platform/library.h"
#include "sdk/hex_address.h"
#include "sdk/sdk_api.h"

namespace {

constexpr const char* kLibraryDirectory =
    "C:\\Project\\ZAR160U\\IR_Camera_SDK-1.0.1\\windows\\windows\\app";

template <typename Fn>
Fn entryPoint(void* library, const char* name) {
  return reinterpret_cast<Fn>(findSymbol(library, name));
}

// Copies of the reasons: each load overwrites the platform's own.
char g_thermalLoadError[512];
char g_coreLoadError[512];

// reason stays null on success; on failure it points at why, which holds the system's text.
void* load(const char* name, char (&why)[512], const char** reason) {
  void* library = loadLibrary(name);
  *reason = nullptr;
  if (library == nullptr) {
    // The "%s" format copies the text as is, truncated to 511 characters.
    std::snprintf(why, sizeof why, "%s", libraryLoadError());
    *reason = why;
  }
  return library;
}

template <typename Pointer>
HexAddress hex(Pointer address) {
  return hexAddress(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace

SdkLoad loadSdk() {
  SdkLoad result{LoadStatus::loaded, {}, nullptr, nullptr};
  SdkApi& api = result.api;

  setLibraryDirectory(kLibraryDirectory);
  api.thermalLib = load(kThermalLibrary, g_thermalLoadError, &result.thermalLoadError);
  api.coreLib = load(kCoreLibrary, g_coreLoadError, &result.coreLoadError);
  // Printed before the check; a library that failed to load shows as 16 zeros.
  std::printf("ThermalSDK=%s CoreSDKLib=%s\n", hex(api.thermalLib).text, hex(api.coreLib).text);
  if (api.thermalLib == nullptr || api.coreLib == nullptr) {
    result.status = LoadStatus::libraryMissing;
    return result;
  }

  api.Start = entryPoint<StartFn>(api.thermalLib, "Start");
  api.Stop = entryPoint<StopFn>(api.thermalLib, "Stop");
  api.SetNewIRFrameDelegate =
      entryPoint<SetNewIRFrameDelegateFn>(api.thermalLib, "SetNewIRFrameDelegate");
  api.MAG_GetTemperatureData_Raw =
      entryPoint<MAG_GetTemperatureData_RawFn>(api.coreLib, "MAG_GetTemperatureData_Raw");
  // Kept as a bare pointer without a cast, since it is only reported.
  api.MAG_GetOutputBMPdataRGB24 = findSymbol(api.coreLib, "MAG_GetOutputBMPdataRGB24");
  api.MAG_GetFilteredRaw = entryPoint<MAG_GetFilteredRawFn>(api.coreLib, "MAG_GetFilteredRaw");
  std::printf("Start=%s TempRaw=%s BMP24=%s FilteredRaw=%s\n", hex(api.Start).text,
              hex(api.MAG_GetTemperatureData_Raw).text, hex(api.MAG_GetOutputBMPdataRGB24).text,
              hex(api.MAG_GetFilteredRaw).text);

  // The run calls these five without a second look, so each must be there.
  const struct {
    bool present;
    const char* name;
    const char* library;
  } called[] = {
      {api.Start != nullptr, "Start", kThermalLibrary},
      {api.Stop != nullptr, "Stop", kThermalLibrary},
      {api.SetNewIRFrameDelegate != nullptr, "SetNewIRFrameDelegate", kThermalLibrary},
      {api.MAG_GetTemperatureData_Raw != nullptr, "MAG_GetTemperatureData_Raw", kCoreLibrary},
      {api.MAG_GetFilteredRaw != nullptr, "MAG_GetFilteredRaw", kCoreLibrary},
  };
  // The loop does not stop at the first absence, so every missing name gets its own line.
  for (const auto& entry : called) {
    if (!entry.present) {
      std::printf("%s not found in %s\n", entry.name, entry.library);
      result.status = LoadStatus::entryPointMissing;
    }
  }
  return result;
}

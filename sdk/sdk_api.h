// Finding the camera SDK at run time.
#pragma once

#include "sdk/sdk_contract.h"

struct SdkApi {
  void* thermalLib;
  void* coreLib;
  StartFn Start;
  StopFn Stop;
  SetNewIRFrameDelegateFn SetNewIRFrameDelegate;
  MAG_GetTemperatureData_RawFn MAG_GetTemperatureData_Raw;
  void* MAG_GetOutputBMPdataRGB24;  // looked up and reported, never called
  MAG_GetFilteredRawFn MAG_GetFilteredRaw;
};

enum class LoadStatus {
  loaded,
  libraryMissing,     // a library could not be loaded; nothing was looked up
  entryPointMissing,  // an entry point the run calls is absent
};

struct SdkLoad {
  LoadStatus status;
  SdkApi api;
  // Why a library could not be loaded, in the system's words; null for one
  // that was. Not printed by loadSdk: the tool's report stays as it is.
  const char* thermalLoadError;
  const char* coreLoadError;
};

// Loads both libraries once, resolves the entry points and prints the report
// lines. The libraries stay loaded until the process ends, whatever the outcome.
SdkLoad loadSdk();

// Calls Start, with the lines that frame it: "Start()..." before and
// "Start=N" after (the low byte of its result), each flushed at once.
void startSdk(const SdkApi& api);

// The camera SDK's entry points as the tool calls them. The simulated SDK
// includes this header too, so both sides agree on every shape.
#pragma once

#include <cstdint>

#include "sdk/frame_format.h"

// The SDK is a set of 64-bit Windows DLLs; its calling convention and the
// shapes below are known for that ABI only.
static_assert(sizeof(void*) == 8, "the camera SDK is 64-bit");

// The SDK's two libraries, by the file names the tool loads and the
// simulator is built as.
inline constexpr const char* kThermalLibrary = "ThermalSDK.dll";
inline constexpr const char* kCoreLibrary = "CoreSDKLib.dll";

extern "C" {

// Called by the SDK once per new frame, on a thread of its own. The frame
// pointer and size are valid only during the call.
using IRFrameDelegate = void (*)(const void* frame, std::int32_t width, std::int32_t height);

// ThermalSDK.dll: the frame stream.
using SetNewIRFrameDelegateFn = std::int32_t (*)(IRFrameDelegate delegate);
using StartFn = std::int32_t (*)();
using StopFn = std::int32_t (*)();

// CoreSDKLib.dll: frames on demand. Both return non-zero for success.
using MAG_GetTemperatureData_RawFn = std::int32_t (*)(std::int32_t channel, std::int32_t* data,
                                                      std::int32_t a, std::int32_t b);
using MAG_GetFilteredRawFn = std::int32_t (*)(std::int32_t channel, std::uint16_t* data,
                                              std::int32_t count);
}

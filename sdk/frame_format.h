// The shape of a frame as the camera SDK delivers it. Everything that holds,
// writes or reads a frame (the tools, the simulated SDK, thermal-frame, the
// tests) takes these from here.
#pragma once

constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;
constexpr int kFrameSamples = kFrameWidth * kFrameHeight;  // 19200, what a frame is

// Channels are numbered from 0; the camera has this many.
constexpr int kChannelCount = 5;

// What a caller's buffer holds: the SDK may write up to this many samples.
constexpr int kSdkBufferSamples = 20000;

// The header of a NumPy file (format 1.0) holding a sequence of frames.
#pragma once

#include <array>
#include <cstdint>

// Always this long, whatever the count: the header is rewritten in place as a
// recording grows, and the data starts at a multiple of 64 bytes.
constexpr std::size_t kNpyHeaderBytes = 128;

// The header of `frames` frames of height x width samples of dtype `descr`
// ("<i4", "<u2"), in C order.
std::array<char, kNpyHeaderBytes> npyHeader(const char* descr, std::uint64_t frames, int height,
                                            int width);

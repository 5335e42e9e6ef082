// The frames a page holds, read from the input only as the page is written,
// and which they are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "formats/npy.h"
#include "viewer/analysis/frame.h"

namespace thermal_frame {

class Correction;

// How the page holds its frames and where it gets them: each read when it
// is written, so that a page of thousands of frames is never whole in
// memory.
struct PageFrames {
  std::string dtype;      // their samples' NumPy dtype: "<u2", "<i4", or "<f8" once corrected
  double base = 0;        // added to every sample (temperatures within 16 bits of their lowest)
  std::size_t bytes = 0;  // a frame's
  // The page's frame k (of `held`), `bytes` long.
  std::function<Result<std::string>(std::size_t k)> read;
};

// Which `most` frames of `count` a page holds: all, or evenly spaced from the
// first to the last.
std::vector<long long> heldFrames(long long count, long long most);

// A page of one frame, already read (and corrected, when `corrected`).
PageFrames framePage(const Frame& frame, bool corrected);

// A page of the `held` frames of a recording whose samples lie from `lowest`
// to `highest` (corrected ones, with a correction): each read again from
// `input`, kept open for it, as the page is written.
PageFrames recordingPage(std::shared_ptr<std::FILE> input, const NpyLayout& layout,
                         const std::string& path, const Correction* correction,
                         std::vector<long long> held, double lowest, double highest);

}  // namespace thermal_frame

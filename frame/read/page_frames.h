// The frames a page holds, read from the input only as the page is written,
// and which they are.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "formats/npy.h"
#include "frame/analysis/frame.h"
#include "page/html_page.h"

class Correction;

namespace thermal_frame {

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

/*
 * Picks which frames of a recording a page shows and how their samples are stored in it, then
 * gives the page a read function that yields one frame's bytes per call. pageFormat picks the
 * stored form from the sample kind, whether a correction runs and the range of the samples. The
 * two pageBytes overloads produce bytes in that form: one from decoded samples, one straight from
 * the file's bytes. framePage encodes its single frame once, up front. recordingPage keeps the
 * file and a copy of the correction inside its reader, so frames are read only when asked for.
 */
#include "frame/read/page_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "formats/correction.h"
#include "formats/raw_dump.h"
#include "frame/read/recording.h"

namespace thermal_frame {

std::vector<long long> heldFrames(long long count, long long most) {
  std::vector<long long> held;
  // In the spaced branch, k*(count-1)/(most-1) is rounded, so the first and last frames are always
  // held: count 10, most 4 gives 0, 3, 6, 9.
  if (count <= most) {
    for (long long i = 0; i < count; ++i) held.push_back(i);
  } else if (most == 1) {
    held.push_back(0);
  } else {
    for (long long k = 0; k < most; ++k) {
      held.push_back(static_cast<long long>(
          std::llround(static_cast<double>(k) * static_cast<double>(count - 1) /
                       static_cast<double>(most - 1))));
    }
  }
  return held;
}

namespace {

// How the page holds frames of `kind` whose samples lie from `lowest` to
// `highest`: as doubles once corrected; temperatures within 16 bits of their
// lowest as 16 bits above it (half the bytes); else as the file holds them.
PageFrames pageFormat(SampleKind kind, bool corrected, double lowest, double highest,
                      std::size_t pixels) {
  PageFrames page;
  if (corrected) {
    page.dtype = "<f8";
    page.bytes = pixels * sizeof(double);
  } else if (kind == SampleKind::temperature && highest - lowest <= 65535) {
    page.dtype = formatOf(SampleKind::filteredRaw).descr;
    page.base = lowest;
    page.bytes = pixels * 2;
  } else {
    page.dtype = formatOf(kind).descr;
    page.bytes = pixels * static_cast<std::size_t>(formatOf(kind).bytes);
  }
  return page;
}

// A frame's bytes in the page, as `page` holds them.
std::string pageBytes(const PageFrames& page, const Frame& frame) {
  if (page.dtype == "<f8") {
    return std::string(reinterpret_cast<const char*>(frame.samples.data()),
                       frame.samples.size() * sizeof(double));
  }
  // A base of 0 also covers temperatures whose lowest is 0, because subtracting 0 below would
  // change nothing.
  if (page.base == 0) return encodeSamples(*sampleKindOfDescr(page.dtype), frame.samples);
  std::vector<double> above(frame.samples.size());
  for (std::size_t i = 0; i < above.size(); ++i) above[i] = frame.samples[i] - page.base;
  return encodeSamples(SampleKind::filteredRaw, above);
}

// The same from a frame's bytes as the file holds them, without making
// numbers of them: a long page's frames go out as fast as they are read.
std::string pageBytes(const PageFrames& page, SampleKind kind, std::string bytes) {
  // Samples in the file's own form pass through untouched; otherwise the page holds temperatures
  // as 16-bit offsets, read here as 4-byte little-endian values.
  if (page.dtype == formatOf(kind).descr) return bytes;
  // Temperatures as 16 bits above the lowest.
  const auto base = static_cast<std::int64_t>(page.base);
  std::string out(bytes.size() / 2, '\0');
  for (std::size_t i = 0, o = 0; i + 4 <= bytes.size(); i += 4, o += 2) {
    // The top byte is widened to 32 unsigned bits before its shift, so it never shifts into an
    // int's sign bit. The cast to int32 then brings back negative values.
    const std::int32_t value = static_cast<std::int32_t>(
        static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8 |
        static_cast<unsigned char>(bytes[i + 2]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24);
    // For example, 29500 with base 29000 gives 500, written as bytes 0xf4, 0x01. The range check
    // in pageFormat keeps this within 16 bits when lowest and highest bound the samples.
    const auto above = static_cast<std::uint16_t>(value - base);
    out[o] = static_cast<char>(above & 0xff);
    out[o + 1] = static_cast<char>(above >> 8);
  }
  return out;
}

}  // namespace

PageFrames framePage(const Frame& frame, bool corrected) {
  double lowest = 0, highest = 0;
  // An empty frame leaves both ends at 0.
  if (!frame.samples.empty()) {
    const auto [low, high] = std::minmax_element(frame.samples.begin(), frame.samples.end());
    lowest = *low;
    highest = *high;
  }
  PageFrames page = pageFormat(frame.kind, corrected, lowest, highest, frame.samples.size());
  // The bytes are encoded once and shared, so the reader ignores its index and each call copies
  // the same bytes.
  const auto bytes = std::make_shared<const std::string>(pageBytes(page, frame));
  page.read = [bytes](std::size_t) -> Result<std::string> { return *bytes; };
  return page;
}

PageFrames recordingPage(std::shared_ptr<std::FILE> input, const NpyLayout& layout,
                         const std::string& path, const Correction* correction,
                         std::vector<long long> held, double lowest, double highest) {
  PageFrames page =
      pageFormat(layout.kind, correction != nullptr, lowest, highest,
                 static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height));
  // The correction is copied, so the reader does not depend on the caller's pointer outliving the
  // page.
  const auto table =
      correction != nullptr ? std::make_shared<const Correction>(*correction) : nullptr;
  page.read = [input = std::move(input), layout, table, held = std::move(held), path,
               format = page](std::size_t k) -> Result<std::string> {
    if (!table) {
      Result<std::string> bytes = readSequenceBytes(input.get(), layout, held[k], path);
      if (!bytes) return Error{bytes.error()};
      return pageBytes(format, layout.kind, std::move(*bytes));
    }
    Result<Frame> frame = readSequenceFrame(input.get(), layout, held[k], path);
    if (!frame) return Error{frame.error()};
    // The correction is applied in place: input and output are the same buffer.
    table->apply(frame->samples.data(), frame->samples.data());
    return pageBytes(format, *frame);
  };
  return page;
}

}  // namespace thermal_frame

// What the tests of thermal-frame share: the small hand-made dumps and
// recordings they run it on, running it, and reading back what it wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "page/colormap.h"
#include "sdk/frame_format.h"
#include "tests/tool_process.h"

namespace frame_fixtures {

inline constexpr int kWidth = kFrameWidth, kHeight = kFrameHeight;

#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif

// 1000 everywhere but two cold pixels, (7, 3) first, and one hot one at (9, 100).
inline std::int64_t knownSample(int x, int y) {
  if ((x == 7 && y == 3) || (x == 20 && y == 50)) return 400;
  if (x == 9 && y == 100) return 1600;
  return 1000;
}

template <typename Sample>
std::string dumpOf(std::int64_t (*sample)(int, int)) {
  std::string bytes;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const auto value = static_cast<Sample>(sample(i % kWidth, i / kWidth));
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof raw);
  }
  return bytes;
}

// 63547 everywhere but the 32-bit extremes at (0, 0) and (1, 0).
inline std::int64_t wideSample(int x, int y) {
  if (x == 0 && y == 0) return 2147483647;
  if (x == 1 && y == 0) return -2147483648LL;
  return 63547;
}

// A saturated sensor: every sample the largest filtered count.
inline std::int64_t saturatedSample(int, int) {
  return 65535;
}

// A fresh working directory holding the known frame as both kinds of dump,
// the wide one and the saturated one.
inline fs::path workspace(const std::string& name) {
  const fs::path work = testProgramDirectory() / "runs" / "frame" / name;
  fs::remove_all(work);
  fs::create_directories(work);
  std::ofstream(work / "temp.bin", std::ios::binary) << dumpOf<std::int32_t>(knownSample);
  std::ofstream(work / "fraw.bin", std::ios::binary) << dumpOf<std::uint16_t>(knownSample);
  std::ofstream(work / "wide.bin", std::ios::binary) << dumpOf<std::int32_t>(wideSample);
  std::ofstream(work / "flat.bin", std::ios::binary) << dumpOf<std::uint16_t>(saturatedSample);
  return work;
}

inline std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline ToolRun thermalFrame(const fs::path& work, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
  return runTool(testProgramDirectory() / FRAME_PROGRAM, work, args, options);
}

inline std::string lines(std::initializer_list<const char*> list) {
  std::string text;
  for (const char* line : list) text += std::string(line) + kLineEnd;
  return text;
}

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The picture a PNG file holds, as 8-bit RGB; empty when it does not decode.
Image decodePng(const fs::path& path);

// Where text stands in the label rows beneath the bar, between columns x0 and x1.
inline bool hasText(const Image& image, int top, int x0, int x1) {
  for (int y = top; y < image.height; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (image.at(x, y) == Rgb{0, 0, 0}) return true;
    }
  }
  return false;
}

// Output with the platform's line ends made "\n".
inline std::string lf(std::string text) {
  std::erase(text, '\r');
  return text;
}

// A NumPy file (format 1.0) of the header's dict `dict` and the bytes `data`.
inline void writeNpyText(const fs::path& path, std::string dict, const std::string& data) {
  dict.resize((10 + dict.size() + 1 + 63) / 64 * 64 - 10 - 1, ' ');
  dict += '\n';
  std::ofstream(path, std::ios::binary)
      << std::string("\x93NUMPY\x01\x00", 8) << char(dict.size() & 0xff) << char(dict.size() >> 8)
      << dict << data;
}

// A NumPy file as thermal-record writes one: format 1.0, a 128-byte header
// claiming `claimed` frames, then the frames' samples.
template <typename Sample>
void writeNpy(const fs::path& path, const std::vector<std::vector<Sample>>& frames,
              long long claimed, const std::string& descr, const std::string& order = "False") {
  std::string dict = "{'descr': '" + descr + "', 'fortran_order': " + order + ", 'shape': (" +
                     std::to_string(claimed) + ", " + std::to_string(kHeight) + ", " +
                     std::to_string(kWidth) + "), }";
  dict.resize(128 - 10 - 1, ' ');
  dict += '\n';
  std::string bytes = std::string("\x93NUMPY\x01\x00", 8) + char(dict.size() & 0xff) +
                      char(dict.size() >> 8) + dict;
  for (const auto& frame : frames) {
    bytes.append(reinterpret_cast<const char*>(frame.data()), frame.size() * sizeof(Sample));
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// Four frames whose every pixel alternates 998, 1002 (a noise of exactly 2),
// but a stuck pixel at (10, 20) and a hot one at (30, 40), 500 above.
inline std::vector<std::vector<std::int32_t>> knownRecording() {
  std::vector<std::vector<std::int32_t>> frames;
  for (int k = 0; k < 4; ++k) {
    std::vector<std::int32_t> frame(kWidth * kHeight, k % 2 ? 1002 : 998);
    frame[20 * kWidth + 10] = 1000;
    frame[40 * kWidth + 30] += 500;
    frames.push_back(frame);
  }
  return frames;
}

// Read 0, 40, 80 and 200 ms after the stream began: one gap.
inline const char* const kKnownTiming =
    "frame,ms,announced\n0,0.000,1\n1,40.000,2\n2,80.000,3\n3,200.000,6\n";

inline fs::path recordingWorkspace(const std::string& name) {
  const fs::path work = workspace(name);
  writeNpy(work / "rec.npy", knownRecording(), 4, "<i4");
  std::ofstream(work / "rec.csv", std::ios::binary) << kKnownTiming;
  return work;
}

}  // namespace frame_fixtures

// thermal-frame run as its users run it, on small hand-made dumps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "tests/tool_process.h"
#include "viewer/colormap.h"
#include "viewer/picture.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

// 1000 everywhere but two cold pixels, (7, 3) first, and one hot one at (9, 100).
std::int64_t knownSample(int x, int y) {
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

// A fresh working directory holding the known frame as both kinds of dump.
fs::path workspace(const std::string& name) {
  const fs::path work = testProgramDirectory() / "runs" / "viewer" / name;
  fs::remove_all(work);
  fs::create_directories(work);
  std::ofstream(work / "temp.bin", std::ios::binary) << dumpOf<std::int32_t>(knownSample);
  std::ofstream(work / "fraw.bin", std::ios::binary) << dumpOf<std::uint16_t>(knownSample);
  return work;
}

ToolRun viewer(const fs::path& work, const std::vector<std::string>& args) {
  return runTool(testProgramDirectory() / VIEWER_PROGRAM, work, args);
}

std::string lines(std::initializer_list<const char*> list) {
  std::string text;
  for (const char* line : list) text += std::string(line) + kLineEnd;
  return text;
}

TEST(ThermalFrame, ReportsExtremesWithPositionsAndCounts) {
  const fs::path work = workspace("report");
  const struct {
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {{"temp.bin"},
       lines({"file     temp.bin", "kind     temperature (signed 32-bit), 160x120",
              "minimum  400 at (7, 3), 2 samples", "maximum  1600 at (9, 100), 1 sample",
              "mean     999.969", "std dev  7.49993"})},
      {{"fraw.bin", "--scale", "0.5", "--offset=-10", "--unit", "K"},
       lines({"file     fraw.bin", "kind     filtered raw (unsigned 16-bit), 160x120",
              "minimum  190 K at (7, 3), 2 samples", "maximum  790 K at (9, 100), 1 sample",
              "mean     489.984 K", "std dev  3.74997 K"})},
      // The same bytes read as the other kind with another geometry.
      {{"fraw.bin", "--kind", "fraw", "--width", "320", "--height", "60"},
       lines({"file     fraw.bin", "kind     filtered raw (unsigned 16-bit), 320x60",
              "minimum  400 at (167, 1), 2 samples", "maximum  1600 at (9, 50), 1 sample",
              "mean     999.969", "std dev  7.49993"})},
  };
  for (const auto& c : cases) {
    const ToolRun run = viewer(work, c.args);
    EXPECT_EQ(run.status, 0) << c.args[0];
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, "");
  }
}

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Image decodePng(const fs::path& path) {
  const std::string bytes = readFile(path);
  Image image;
  int channels = 0;
  unsigned char* pixels = stbi_load_from_memory(
      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
      &image.width, &image.height, &channels, 3);
  if (pixels != nullptr) {
    image.rgb.assign(pixels, pixels + static_cast<std::size_t>(image.width) * image.height * 3);
    stbi_image_free(pixels);
  }
  return image;
}

TEST(ThermalFrame, PictureShowsTheRangeInTheColourMapAndTheBar) {
  const fs::path work = workspace("png");
  const Frame frame{FrameKind::temperature, kWidth, kHeight, {}};
  const struct {
    std::vector<std::string> args;
    Colormap map;
    int zoom;
    double coldest, hottest, background;  // places in the colour range
  } cases[] = {
      {{"--colormap", "gray", "--zoom", "1"}, Colormap::gray, 1, 0.0, 1.0, 0.5},
      {{}, Colormap::inferno, 4, 0.0, 1.0, 0.5},
      {{"--colormap", "iron", "--zoom", "3", "--range", "0:2000"},
       Colormap::iron,
       3,
       0.2,
       0.8,
       0.5},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"temp.bin", "--png", "frame.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = viewer(work, args);
    ASSERT_EQ(run.status, 0) << run.err;

    const Image image = decodePng(work / "frame.png");
    const PictureLayout layout = pictureLayout(frame, c.zoom);
    ASSERT_EQ(image.width, layout.frameWidth);
    ASSERT_GT(image.height, layout.barTop + layout.barHeight);
    const auto pixel = [&](int x, int y) {
      return image.at(x * c.zoom + c.zoom / 2, y * c.zoom + c.zoom / 2);
    };
    EXPECT_EQ(pixel(7, 3), colourAt(c.map, c.coldest));
    EXPECT_EQ(pixel(9, 100), colourAt(c.map, c.hottest));
    EXPECT_EQ(pixel(0, 0), colourAt(c.map, c.background));
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), colourAt(c.map, c.background));
    const int barMiddle = layout.barTop + layout.barHeight / 2;
    EXPECT_EQ(image.at(0, barMiddle), colourAt(c.map, 0));
    EXPECT_EQ(image.at(layout.frameWidth - 1, barMiddle), colourAt(c.map, 1));
    // Beneath the bar's ends stand their values, in black on white.
    const auto hasText = [&](int x0, int x1) {
      for (int y = layout.labelTop; y < image.height; ++y) {
        for (int x = x0; x < x1; ++x) {
          if (image.at(x, y) == Rgb{0, 0, 0}) return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(hasText(0, layout.frameWidth / 3));
    EXPECT_TRUE(hasText(layout.frameWidth * 2 / 3, layout.frameWidth));
  }
}

TEST(ThermalFrame, TableHoldsARowPerLineInUserUnits) {
  const fs::path work = workspace("csv");
  ASSERT_EQ(viewer(work, {"temp.bin", "--csv", "frame.csv", "--scale", "0.001"}).status, 0);
  std::istringstream csv(readFile(work / "frame.csv"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(csv, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 120u);
  EXPECT_TRUE(rows[3].starts_with("1,1,1,1,1,1,1,0.4,1,")) << rows[3];
  EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), ','), kWidth - 1);
}

TEST(ThermalFrame, BadInputIsRefusedWithoutOutput) {
  const fs::path work = workspace("refused");
  std::ofstream(work / "odd.bin", std::ios::binary) << "too short";
  const std::string noFile = std::strerror(ENOENT);
  const struct {
    std::vector<std::string> args;
    std::string message;
    bool reported = false;  // the frame was good: its report stands before the failure
  } cases[] = {
      {{"missing.bin", "--png", "out.png"}, "cannot read missing.bin: " + noFile},
      {{"odd.bin", "--png", "out.png"},
       "odd.bin is 9 bytes, neither a temperature dump (76800) nor a filtered raw dump (38400)"},
      {{"temp.bin", "--kind", "fraw", "--png", "out.png"},
       "temp.bin is 76800 bytes; a fraw dump is 38400"},
      {{"temp.bin", "--width", "100", "--png", "out.png"},
       "width x height must be 19200, not 100x120"},
      {{"temp.bin", "--png", "no-such-folder/out.png"},
       "cannot write no-such-folder/out.png: " + noFile,
       true},
      {{"temp.bin", "--csv", "no-such-folder/out.csv"},
       "cannot write no-such-folder/out.csv: " + noFile,
       true},
      {{"temp.bin", "--zoom", "0", "--png", "out.png"},
       "--zoom takes a whole number from 1 to 32, not '0'"},
      {{"temp.bin", "--range", "40:15", "--png", "out.png"}, "--range needs LO below HI"},
      {{"temp.bin", "--colour", "gray"}, "unknown option --colour (see --help)"},
      {{"--png", "out.png"}, "no FILE given (see --help)"},
  };
  for (const auto& c : cases) {
    const ToolRun run = viewer(work, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd);
    EXPECT_EQ(run.out.empty(), !c.reported) << run.out;
    for (const auto& entry : fs::directory_iterator(work)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "temp.bin" || name == "fraw.bin" || name == "odd.bin")
          << "left: " << name;
    }
  }
}

TEST(ThermalFrame, HelpPrintsTheUsage) {
  const ToolRun run = viewer(workspace("help"), {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("usage: thermal-frame FILE [options]")) << run.out;
}

}  // namespace

// thermal-frame on one dump: its report, its picture and the labels beneath
// the bar, its CSV table, and the usage and version.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "page/colormap.h"
#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

// Where a picture of a 160x120 frame puts its parts, written out as measured
// on pictures the program drew: the enlarged frame at the top left, a white
// gap, the colour bar, half a gap, then the labels, a line at a time.
struct Layout {
  int zoom;
  int frameWidth, frameHeight;
  int barTop, barHeight;
  int labelTop, lineHeight;
  int height;  // the whole picture, its labels on one line
};
constexpr Layout kZoom1{1, 160, 120, 124, 6, 132, 12, 144};
constexpr Layout kZoom3{3, 480, 360, 366, 9, 378, 12, 390};
constexpr Layout kZoom4{4, 640, 480, 488, 12, 504, 24, 528};

TEST(ThermalFrame, ReportsExtremesWithPositionsAndCounts) {
  const fs::path work = workspace("report");
  const struct {
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {{"temp.bin"},
       lines({"file     temp.bin", "kind     temperature (signed 32-bit), 160x120",
              "minimum  400 at (7, 3), 2 samples", "maximum  1600 at (9, 100), 1 sample",
              "mean     999.96875", "std dev  7.499934896"})},
      {{"fraw.bin", "--scale", "0.5", "--offset=-10", "--unit", "K"},
       lines({"file     fraw.bin", "kind     filtered raw (unsigned 16-bit), 160x120",
              "minimum  190 K at (7, 3), 2 samples", "maximum  790 K at (9, 100), 1 sample",
              "mean     489.984375 K", "std dev  3.749967448 K"})},
      // Every 32-bit sample exactly; scaled, no noise of the scaling.
      {{"wide.bin"},
       lines({"file     wide.bin", "kind     temperature (signed 32-bit), 160x120",
              "minimum  -2147483648 at (1, 0), 1 sample", "maximum  2147483647 at (0, 0), 1 sample",
              "mean     63540.38047", "std dev  21917663.21"})},
      {{"wide.bin", "--scale", "0.001", "--unit",
        "\xc2\xb0"
        "C"},
       lines({"file     wide.bin", "kind     temperature (signed 32-bit), 160x120",
              "minimum  -2147483.648 \xc2\xb0"
              "C at (1, 0), 1 sample",
              "maximum  2147483.647 \xc2\xb0"
              "C at (0, 0), 1 sample",
              "mean     63.54038047 \xc2\xb0"
              "C",
              "std dev  21917.66321 \xc2\xb0"
              "C"})},
      // The same bytes read as the other kind with another geometry.
      {{"fraw.bin", "--kind", "fraw", "--width", "320", "--height", "60"},
       lines({"file     fraw.bin", "kind     filtered raw (unsigned 16-bit), 320x60",
              "minimum  400 at (167, 1), 2 samples", "maximum  1600 at (9, 50), 1 sample",
              "mean     999.96875", "std dev  7.499934896"})},
  };
  for (const auto& c : cases) {
    const ToolRun run = thermalFrame(work, c.args);
    EXPECT_EQ(run.status, 0) << c.args[0];
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, "");
  }
}

TEST(ThermalFrame, PictureShowsTheRangeInTheColourMapAndTheBar) {
  const fs::path work = workspace("png");
  // The palettes' own colours, written out: a reversed or all-black palette
  // must not pass.
  constexpr Rgb kGrayMiddle{128, 128, 128}, kInfernoMiddle{186, 54, 85}, kIronMiddle{213, 50, 70};
  constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};
  constexpr Rgb kInfernoCold{0, 0, 4}, kInfernoHot{252, 255, 164};
  const struct {
    std::vector<std::string> args;
    Layout layout;
    Rgb coldEnd, hotEnd, middle;
    bool rangeGiven;  // then the frame's extremes lie inside the bar
  } cases[] = {
      {{"--colormap", "gray", "--zoom", "1"}, kZoom1, kBlack, kWhite, kGrayMiddle, false},
      {{}, kZoom4, kInfernoCold, kInfernoHot, kInfernoMiddle, false},
      {{"--colormap", "iron", "--zoom", "3", "--range", "0:2000"},
       kZoom3,
       kBlack,
       kWhite,
       kIronMiddle,
       true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"temp.bin", "--png", "frame.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = thermalFrame(work, args);
    ASSERT_EQ(run.status, 0) << run.err;

    const Image image = decodePng(work / "frame.png");
    const Layout& layout = c.layout;
    ASSERT_EQ(image.width, layout.frameWidth);
    ASSERT_GT(image.height, layout.barTop + layout.barHeight);
    EXPECT_EQ(image.height, layout.height);
    const auto pixel = [&](int x, int y) {
      return image.at(x * layout.zoom + layout.zoom / 2, y * layout.zoom + layout.zoom / 2);
    };
    const Rgb coldest = pixel(7, 3), hottest = pixel(9, 100);
    EXPECT_NE(coldest, hottest);
    if (!c.rangeGiven) {
      EXPECT_EQ(coldest, c.coldEnd);
      EXPECT_EQ(hottest, c.hotEnd);
    }
    // 1000 lies in the middle of 400..1600 and of 0..2000.
    EXPECT_EQ(pixel(0, 0), c.middle);
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), c.middle);
    const int barMiddle = layout.barTop + layout.barHeight / 2;
    EXPECT_EQ(image.at(0, barMiddle), c.coldEnd);
    EXPECT_EQ(image.at(layout.frameWidth - 1, barMiddle), c.hotEnd);
    // The frame and the bar fill their rows, with white gaps between.
    EXPECT_EQ(image.at(0, layout.frameHeight - 1), c.middle);
    EXPECT_EQ(image.at(0, layout.frameHeight), kWhite);
    EXPECT_EQ(image.at(0, layout.barTop - 1), kWhite);
    EXPECT_EQ(image.at(0, layout.barTop), c.coldEnd);
    EXPECT_EQ(image.at(0, layout.barTop + layout.barHeight - 1), c.coldEnd);
    EXPECT_EQ(image.at(0, layout.barTop + layout.barHeight), kWhite);
    EXPECT_EQ(image.at(0, layout.labelTop - 1), kWhite);
    // Beneath the bar's ends stand their values, in black on white.
    EXPECT_TRUE(hasText(image, layout.labelTop, 0, layout.frameWidth / 3));
    EXPECT_TRUE(hasText(image, layout.labelTop, layout.frameWidth * 2 / 3, layout.frameWidth));
  }
}

// A uniform frame has no range: a saturated sensor must not look cold. It is
// drawn in the palette's middle colour, with a bar of that colour and the one
// value beneath its middle.
// Without --zoom the picture is enlarged 4 times, less for a wide frame, so
// that it stays within 1280 pixels wide; --zoom is taken as given.
TEST(ThermalFrame, PictureWithoutZoomStaysWithin1280PixelsWide) {
  const fs::path work = workspace("default-zoom");
  // The same bytes, 160x120 samples, in other geometries.
  const struct {
    std::string width, height, zoom;
    int pictureWidth;
  } cases[] = {{"160", "120", "", 640}, {"320", "60", "", 1280},  {"400", "48", "", 1200},
               {"640", "30", "", 1280}, {"1280", "15", "", 1280}, {"1920", "10", "", 1920},
               {"640", "30", "3", 1920}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"fraw.bin", "--kind", "fraw",  "--width", c.width,
                                     "--height", c.height, "--png", "wide.png"};
    if (!c.zoom.empty()) args.insert(args.end(), {"--zoom", c.zoom});
    ASSERT_EQ(thermalFrame(work, args).status, 0) << c.width;
    EXPECT_EQ(decodePng(work / "wide.png").width, c.pictureWidth) << c.width << " " << c.zoom;
  }
}

TEST(ThermalFrame, UniformFrameIsDrawnInTheMiddleColourWithOneLabel) {
  const fs::path work = workspace("uniform");
  ASSERT_EQ(thermalFrame(work, {"flat.bin", "--png", "flat.png", "--colormap", "gray"}).status, 0);
  const Image image = decodePng(work / "flat.png");
  const Layout& layout = kZoom4;
  const Rgb middle{128, 128, 128};
  EXPECT_EQ(image.at(0, 0), middle);
  EXPECT_EQ(image.at(layout.frameWidth - 1, layout.frameHeight - 1), middle);
  const int barMiddle = layout.barTop + layout.barHeight / 2;
  EXPECT_EQ(image.at(0, barMiddle), middle);
  EXPECT_EQ(image.at(layout.frameWidth - 1, barMiddle), middle);
  EXPECT_FALSE(hasText(image, layout.labelTop, 0, layout.frameWidth / 4));
  EXPECT_TRUE(hasText(image, layout.labelTop, layout.frameWidth / 3, layout.frameWidth * 2 / 3));
  EXPECT_FALSE(hasText(image, layout.labelTop, layout.frameWidth * 3 / 4, layout.frameWidth));
}

// Labels hold what users type: a degree sign, other characters the font
// lacks, control characters. Under the sanitizers an index past the font's
// table ends the run.
TEST(ThermalFrame, LabelsTakeAnyUnitText) {
  const fs::path work = workspace("labels");
  const std::string units[] = {
      "\xc2\xb0"
      "C",
      "\xb0"
      "F",
      "\t\x7f", "\xe2\x84\x83", "K"};
  for (const std::string& unit : units) {
    for (const Layout& layout : {kZoom1, kZoom4}) {
      const ToolRun run =
          thermalFrame(work, {"temp.bin", "--png", "frame.png", "--unit", unit, "--scale", "0.001",
                              "--zoom", std::to_string(layout.zoom)});
      ASSERT_EQ(run.status, 0) << run.err;
      const Image image = decodePng(work / "frame.png");
      EXPECT_TRUE(hasText(image, layout.labelTop, 0, layout.frameWidth / 3));
      EXPECT_TRUE(hasText(image, layout.labelTop, layout.frameWidth * 2 / 3, layout.frameWidth));
    }
  }
  // The report's lines show a unit's control characters escaped, as names'.
  const ToolRun report = thermalFrame(work, {"temp.bin", "--unit", "\t\x7f\n"});
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(std::count(report.out.begin(), report.out.end(), '\t'), 0) << report.out;
  EXPECT_NE(lf(report.out).find(" \\x09\\x7f\\x0a\n"), std::string::npos) << report.out;
  // Two labels too wide for one line at zoom 1 take a line each, rather than
  // print over each other: the low one alone on the first, the high one
  // beneath it.
  ASSERT_EQ(
      thermalFrame(work, {"wide.bin", "--png", "wide.png", "--unit", "millikelvin", "--zoom", "1"})
          .status,
      0);
  const Image image = decodePng(work / "wide.png");
  const Layout& layout = kZoom1;
  const int secondLine = layout.labelTop + layout.lineHeight;
  ASSERT_GT(image.height, secondLine);
  Image firstLine = image;
  firstLine.height = secondLine;
  EXPECT_TRUE(hasText(firstLine, layout.labelTop, 0, 20));
  EXPECT_FALSE(hasText(firstLine, layout.labelTop, kWidth - 20, kWidth));
  EXPECT_TRUE(hasText(image, secondLine, kWidth - 20, kWidth));
}

// The low label, "400" with its unit, written out where it stands at zoom 4:
// a label ends where its text ends, with a ring only for a degree sign.
TEST(ThermalFrame, LowLabelEndsWhereItsTextEnds) {
  const fs::path work = workspace("label-ends");
  const struct {
    std::string unit;
    int right;  // the rightmost column of the label's text
  } cases[] = {{"", 31},
               {"C", 55},
               {"\xc2\xb0"
                "C",
                65}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"temp.bin", "--png", "frame.png"};
    if (!c.unit.empty()) args.insert(args.end(), {"--unit", c.unit});
    ASSERT_EQ(thermalFrame(work, args).status, 0) << c.unit;
    const Image image = decodePng(work / "frame.png");
    ASSERT_EQ(image.height, 528);
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 480; y < image.height; ++y) {
      for (int x = 0; x < image.width / 3; ++x) {
        if (image.at(x, y) != Rgb{0, 0, 0}) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ(left, 0) << c.unit;
    EXPECT_EQ(right, c.right) << c.unit;
    EXPECT_EQ(top, 504) << c.unit;
    EXPECT_EQ(bottom, 517) << c.unit;
  }
}

TEST(ThermalFrame, TableHoldsARowPerLineInUserUnits) {
  const fs::path work = workspace("csv");
  ASSERT_EQ(thermalFrame(work, {"temp.bin", "--csv", "frame.csv", "--scale", "0.001"}).status, 0);
  std::istringstream csv(readFile(work / "frame.csv"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(csv, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 120u);
  EXPECT_TRUE(rows[3].starts_with("1,1,1,1,1,1,1,0.4,1,")) << rows[3];
  EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), ','), kWidth - 1);
}

TEST(ThermalFrame, HelpPrintsTheUsageAndVersionTheVersion) {
  ToolRun run;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"temp.bin", "--png", "out.png", "-h"}}) {
    run = thermalFrame(workspace("help"), args);
    EXPECT_EQ(run.status, 0) << args.back();
    EXPECT_TRUE(run.out.starts_with("usage: thermal-frame FILE [options]")) << run.out;
  }
  run = thermalFrame(workspace("version"), {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("thermal-frame ") + THERMAL_VERSION + kLineEnd);
}

}  // namespace

// thermal-frame run as its users run it, on small hand-made dumps.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "tests/tool_process.h"
#include "viewer/colormap.h"
#include "viewer/picture.h"

namespace {

constexpr int kWidth = kFrameWidth, kHeight = kFrameHeight;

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

// 63547 everywhere but the 32-bit extremes at (0, 0) and (1, 0).
std::int64_t wideSample(int x, int y) {
  if (x == 0 && y == 0) return 2147483647;
  if (x == 1 && y == 0) return -2147483648LL;
  return 63547;
}

// A saturated sensor: every sample the largest filtered count.
std::int64_t saturatedSample(int, int) {
  return 65535;
}

// A fresh working directory holding the known frame as both kinds of dump,
// the wide one and the saturated one.
fs::path workspace(const std::string& name) {
  const fs::path work = testProgramDirectory() / "runs" / "viewer" / name;
  fs::remove_all(work);
  fs::create_directories(work);
  std::ofstream(work / "temp.bin", std::ios::binary) << dumpOf<std::int32_t>(knownSample);
  std::ofstream(work / "fraw.bin", std::ios::binary) << dumpOf<std::uint16_t>(knownSample);
  std::ofstream(work / "wide.bin", std::ios::binary) << dumpOf<std::int32_t>(wideSample);
  std::ofstream(work / "flat.bin", std::ios::binary) << dumpOf<std::uint16_t>(saturatedSample);
  return work;
}

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ToolRun viewer(const fs::path& work, const std::vector<std::string>& args,
               const RunOptions& options = {}) {
  return runTool(testProgramDirectory() / VIEWER_PROGRAM, work, args, options);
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

// Where text stands in the label rows beneath the bar, between columns x0 and x1.
bool hasText(const Image& image, int top, int x0, int x1) {
  for (int y = top; y < image.height; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (image.at(x, y) == Rgb{0, 0, 0}) return true;
    }
  }
  return false;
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
    int zoom;
    Rgb coldEnd, hotEnd, middle;
    bool rangeGiven;  // then the frame's extremes lie inside the bar
  } cases[] = {
      {{"--colormap", "gray", "--zoom", "1"}, 1, kBlack, kWhite, kGrayMiddle, false},
      {{}, 4, kInfernoCold, kInfernoHot, kInfernoMiddle, false},
      {{"--colormap", "iron", "--zoom", "3", "--range", "0:2000"},
       3,
       kBlack,
       kWhite,
       kIronMiddle,
       true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"temp.bin", "--png", "frame.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = viewer(work, args);
    ASSERT_EQ(run.status, 0) << run.err;

    const Image image = decodePng(work / "frame.png");
    const PictureLayout layout = pictureLayout(kWidth, kHeight, c.zoom);
    ASSERT_EQ(image.width, layout.frameWidth);
    ASSERT_GT(image.height, layout.barTop + layout.barHeight);
    const auto pixel = [&](int x, int y) {
      return image.at(x * c.zoom + c.zoom / 2, y * c.zoom + c.zoom / 2);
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
    // Beneath the bar's ends stand their values, in black on white.
    EXPECT_TRUE(hasText(image, layout.labelTop, 0, layout.frameWidth / 3));
    EXPECT_TRUE(hasText(image, layout.labelTop, layout.frameWidth * 2 / 3, layout.frameWidth));
  }
}

// A uniform frame has no range: a saturated sensor must not look cold. It is
// drawn in the palette's middle colour, with a bar of that colour and the one
// value beneath its middle.
TEST(ThermalFrame, UniformFrameIsDrawnInTheMiddleColourWithOneLabel) {
  const fs::path work = workspace("uniform");
  ASSERT_EQ(viewer(work, {"flat.bin", "--png", "flat.png", "--colormap", "gray"}).status, 0);
  const Image image = decodePng(work / "flat.png");
  const PictureLayout layout = pictureLayout(kWidth, kHeight, 4);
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
    for (const char* zoom : {"1", "4"}) {
      const ToolRun run = viewer(work, {"temp.bin", "--png", "frame.png", "--unit", unit, "--scale",
                                        "0.001", "--zoom", zoom});
      ASSERT_EQ(run.status, 0) << run.err;
      const Image image = decodePng(work / "frame.png");
      const int z = std::stoi(zoom);
      const PictureLayout layout = pictureLayout(kWidth, kHeight, z);
      EXPECT_TRUE(hasText(image, layout.labelTop, 0, layout.frameWidth / 3));
      EXPECT_TRUE(hasText(image, layout.labelTop, layout.frameWidth * 2 / 3, layout.frameWidth));
    }
  }
  // Two labels too wide for one line at zoom 1 take a line each, rather than
  // print over each other: the low one alone on the first, the high one
  // beneath it.
  ASSERT_EQ(viewer(work, {"wide.bin", "--png", "wide.png", "--unit", "millikelvin", "--zoom", "1"})
                .status,
            0);
  const Image image = decodePng(work / "wide.png");
  const PictureLayout layout = pictureLayout(kWidth, kHeight, 1);
  const int secondLine = layout.labelTop + 12;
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
    ASSERT_EQ(viewer(work, args).status, 0) << c.unit;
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
  ASSERT_EQ(viewer(work, {"temp.bin", "--csv", "frame.csv", "--scale", "0.001"}).status, 0);
  std::istringstream csv(readFile(work / "frame.csv"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(csv, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 120u);
  EXPECT_TRUE(rows[3].starts_with("1,1,1,1,1,1,1,0.4,1,")) << rows[3];
  EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), ','), kWidth - 1);
}

#ifdef _WIN32
constexpr bool kPosix = false;
#else
constexpr bool kPosix = true;
#endif

TEST(ThermalFrame, BadInputIsRefusedWithoutOutput) {
  const fs::path work = workspace("refused");
  std::ofstream(work / "odd.bin", std::ios::binary) << "too short";
  // 3 GB that cost no disk: refused from its size, never read.
  std::ofstream(work / "huge.bin", std::ios::binary).close();
  fs::resize_file(work / "huge.bin", 3'000'000'000ULL);
  fs::create_hard_link(work / "temp.bin", work / "alias.bin");
  const std::set<std::string> laidOut = namesIn(work);
  const std::string noFile = std::strerror(ENOENT);
  const std::string neither =
      ", neither a temperature dump (76800) nor a filtered raw dump (38400)";
  const struct {
    std::vector<std::string> args;
    std::string message;
    bool reported = false;  // the frame was good: its report stands before the failure
    bool posixOnly = false;
  } cases[] = {
      {{"missing.bin", "--png", "out.png"}, "cannot read missing.bin: " + noFile},
      {{"odd.bin", "--png", "out.png"}, "odd.bin is 9 bytes" + neither},
      {{"huge.bin", "--png", "out.png"}, "huge.bin is 3000000000 bytes" + neither},
      // Endless input is read only as far as it takes to refuse it.
      {{"/dev/zero", "--csv", "out.csv"},
       "/dev/zero holds more than 76800 bytes" + neither,
       false,
       true},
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
      // Option values that are options, or nothing.
      {{"temp.bin", "--png", "--zoom", "4"}, "--png needs a value, not the option '--zoom'"},
      {{"temp.bin", "--png="}, "--png needs a value"},
      {{"temp.bin", "--csv"}, "--csv needs a value"},
      {{"temp.bin", "--bogus"}, "unknown option --bogus (see --help)"},
      {{"temp.bin", "--help=yes"}, "--help takes no value"},
      {{"--", "temp.bin", "--png"}, "one FILE only; '--png' is a second"},
      // Values beyond what a double holds.
      {{"temp.bin", "--scale", "1e308", "--csv", "out.csv"},
       "--scale and --offset take samples of this frame beyond the numbers a value can hold"},
      {{"temp.bin", "--width", "19200", "--height", "1", "--zoom", "32", "--png", "out.png"},
       "a picture of 614400x32 pixels is over 16384 a side; lower --zoom"},
      // An output that is the input, or two outputs that are one file,
      // however they are spelled.
      {{"temp.bin", "--png", "./temp.bin"}, "--png ./temp.bin is the input file"},
      {{"alias.bin", "--csv", "temp.bin"}, "--csv temp.bin is the input file"},
      {{"temp.bin", "--png", "out.png", "--csv", "./out.png"},
       "--png and --csv name the same file, ./out.png"},
      {{"temp.bin", "--png", "-", "--csv", "-"},
       "--png and --csv can't both go to standard output"},
      {{"temp.bin", "--html", "./temp.bin"}, "--html ./temp.bin is the input file"},
      {{"temp.bin", "--csv", "page.html", "--html", "page.html"},
       "--csv and --html name the same file, page.html"},
      {{"temp.bin", "--html", "-"},
       "--html takes a file name; the page is not written to standard output"},
      {{"temp.bin", "--html", "page.html", "--html-frames", "0"},
       "--html-frames takes a whole number from 1 to 100000, not '0'"},
      {{"temp.bin", "--html", "no-such-folder/page.html"},
       "cannot write no-such-folder/page.html: " + noFile,
       true},
      // Names reach the terminal escaped.
      {{"bad\x1b[2J.bin"}, "cannot read bad\\x1b[2J.bin: " + noFile, false, true},
  };
  for (const auto& c : cases) {
    if (c.posixOnly && !kPosix) continue;
    const ToolRun run = viewer(work, c.args, {.memoryLimit = 256LL << 20});
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd);
    EXPECT_EQ(run.out.empty(), !c.reported) << run.out;
    EXPECT_EQ(namesIn(work), laidOut) << c.message;
    EXPECT_EQ(readFile(work / "temp.bin"), dumpOf<std::int32_t>(knownSample));
  }
}

// Outputs go where they are told, and only there: standard output, a FIFO
// (written into, not replaced), long names, through no planted link, keeping
// the permissions of the file they replace.
TEST(ThermalFrame, OutputsGoWhereTheyAreTold) {
  const fs::path work = workspace("outputs");

  ToolRun run = viewer(work, {"temp.bin", "--csv", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kHeight);
  EXPECT_TRUE(run.out.starts_with("1000,1000,")) << run.out.substr(0, 40);
  EXPECT_TRUE(run.err.starts_with("file     temp.bin")) << run.err;

  // A reader that stops early (`| head -1`) is no failure.
  run = viewer(work, {"temp.bin", "--csv", "-"}, {.firstLineOnly = true});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 6) << run.err;

  run = viewer(work, {"temp.bin", "--png", "-", "--zoom", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ofstream(work / "piped.png", std::ios::binary) << run.out;
  EXPECT_EQ(decodePng(work / "piped.png").width, kWidth);

  // The longest name a directory takes.
  const std::string longName = std::string(251, 'n') + ".csv";
  run = viewer(work, {"temp.bin", "--csv", longName});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string table = readFile(work / longName);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), kHeight);
  fs::remove(work / longName);
  fs::remove(work / "piped.png");

#ifdef _WIN32
  // The null device is written into, not replaced by a file of that name.
  run = viewer(work, {"temp.bin", "--csv", "NUL"});
  EXPECT_EQ(run.status, 0) << run.err;
#endif

  // An earlier output is replaced, and a user's own file named as the old
  // temporary name survives.
  std::ofstream(work / "frame.csv") << "earlier";
  std::ofstream(work / "frame.csv.part") << "the user's own";
  run = viewer(work, {"temp.bin", "--csv", "frame.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(readFile(work / "frame.csv").starts_with("1000,")) << readFile(work / "frame.csv");
  EXPECT_EQ(readFile(work / "frame.csv.part"), "the user's own");
  EXPECT_EQ(namesIn(work), (std::set<std::string>{"temp.bin", "fraw.bin", "wide.bin", "flat.bin",
                                                  "frame.csv", "frame.csv.part"}));
}

#ifndef _WIN32
TEST(ThermalFrame, OutputsNeverFollowPlantedLinksNorReplaceSpecialFiles) {
  const fs::path work = workspace("posix-outputs");
  const fs::path victim = work.parent_path() / "posix-outputs-victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, work / "frame.png.part");
  fs::create_symlink(work.parent_path() / "posix-outputs-nowhere", work / "frame.csv.part");
  ToolRun run = viewer(work, {"temp.bin", "--png", "frame.png", "--csv", "frame.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_FALSE(fs::exists(work.parent_path() / "posix-outputs-nowhere"));
  EXPECT_EQ(decodePng(work / "frame.png").width, kWidth * 4);

  // Permissions: those of the replaced file, else 0666 less the umask.
  fs::permissions(work / "frame.csv", fs::perms::owner_read | fs::perms::owner_write);
  run = viewer(work, {"temp.bin", "--csv", "frame.csv", "--png", "new.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::status(work / "frame.csv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(work / "new.png").permissions(), fs::perms(0666 & ~mask));

  // A FIFO is written into, and stays a FIFO.
  ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(work / "fifo"); });
  run = viewer(work, {"temp.bin", "--csv", "fifo"});
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_fifo(work / "fifo"));
  EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), kHeight);

  // A link to a regular file stays a link; its target takes the output (as
  // /dev/stdout does when standard output is redirected to a file).
  std::ofstream(work / "target.csv") << "earlier";
  fs::create_symlink("target.csv", work / "link.csv");
  run = viewer(work, {"temp.bin", "--csv", "link.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(work / "link.csv"));
  EXPECT_TRUE(readFile(work / "target.csv").starts_with("1000,")) << readFile(work / "target.csv");

  // A dump read from a FIFO: opened once, read from its start.
  ASSERT_EQ(mkfifo((work / "in-fifo").c_str(), 0600), 0);
  std::thread writer(
      [&] { std::ofstream(work / "in-fifo", std::ios::binary) << readFile(work / "temp.bin"); });
  run = viewer(work, {"in-fifo"});
  writer.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("minimum  400 at (7, 3), 2 samples"), std::string::npos) << run.out;

  // Paths beyond the old 1024-byte buffer.
  fs::path deep = work;
  for (int i = 0; i < 6; ++i) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  const std::string deepName = (deep / "frame.csv").string().substr(work.string().size() + 1);
  run = viewer(work, {"temp.bin", "--csv", deepName});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(deep / "frame.csv"));
}
#endif

TEST(ThermalFrame, HelpPrintsTheUsageAndVersionTheVersion) {
  ToolRun run = viewer(workspace("help"), {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("usage: thermal-frame FILE [options]")) << run.out;
  run = viewer(workspace("version"), {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("thermal-frame ") + THERMAL_VERSION + kLineEnd);
}

}  // namespace

namespace {

// Output with the platform's line ends made "\n".
std::string lf(std::string text) {
  std::erase(text, '\r');
  return text;
}

// A NumPy file (format 1.0) of the header's dict `dict` and the bytes `data`.
void writeNpyText(const fs::path& path, std::string dict, const std::string& data) {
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
std::vector<std::vector<std::int32_t>> knownRecording() {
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
const char* const kKnownTiming =
    "frame,ms,announced\n0,0.000,1\n1,40.000,2\n2,80.000,3\n3,200.000,6\n";

fs::path recordingWorkspace(const std::string& name) {
  const fs::path work = workspace(name);
  writeNpy(work / "rec.npy", knownRecording(), 4, "<i4");
  std::ofstream(work / "rec.csv", std::ios::binary) << kKnownTiming;
  return work;
}

TEST(ThermalFrameRecording, ReportsNoiseDriftSuspectsAndTiming) {
  const fs::path work = recordingWorkspace("recording");
  const std::string head =
      "file     rec.npy\nkind     temperature (signed 32-bit), 160x120, 4 frames\n"
      "minimum  998 at (0, 0), 38396 samples\nmaximum  1502 at (30, 40), 2 samples\n"
      "mean     1000.026042\nstd dev  4.125523825\n"
      "noise    median 2, mean 1.999895833\n"
      "drift    first 998.0261458, last 1002.025938, largest change 3.999791667\n"
      "suspects 2: (10, 20) stuck, (30, 40) outlier\n";
  ToolRun run = viewer(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string text = run.out;
  for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
  EXPECT_EQ(text,
            head + "timing   15 frames/s, interval min 40 ms, median 40 ms, max 120 ms, 1 gap\n");

  run = viewer(work, {"rec.npy", "--json", "--scale", "0.5", "--unit", "K"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lf(run.out),
            "{\"file\":\"rec.npy\",\"kind\":\"temperature\",\"width\":160,\"height\":120,"
            "\"frames\":4,\"unit\":\"K\",\"minimum\":{\"value\":499.0,\"x\":0,\"y\":0,\"count\":"
            "38396},\"maximum\":{\"value\":751.0,\"x\":30,\"y\":40,\"count\":2},\"mean\":"
            "500.0130208,\"stddev\":2.062761913,\"noise\":{\"median\":1.0,\"mean\":0.9999479167},"
            "\"drift\":{\"first\":499.0130729,\"last\":501.0129688,\"largest_change\":"
            "1.999895833},\"suspect_pixels\":{\"count\":2,\"first\":[{\"x\":10,\"y\":20,\"why\":"
            "\"stuck\"},{\"x\":30,\"y\":40,\"why\":\"outlier\"}]},\"timing\":{\"fps\":15.0,"
            "\"interval_ms\":{\"min\":40.0,\"median\":40.0,\"max\":120.0},\"gaps\":1}}\n");

  // A timing table that doesn't fit is left out, and said so; the rest stands.
  std::ofstream(work / "rec.csv", std::ios::binary) << "frame,ms,announced\n0,0.000,1\n";
  run = viewer(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("thermal-frame: timing left out: rec.csv: it has 1 rows for 4 "
                                 "frames") +
                         kLineEnd);
  std::ofstream(work / "rec.csv", std::ios::binary) << "frame,ms,announced\n0,zero,1\n";
  run = viewer(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("thermal-frame: timing left out: rec.csv: row 1 is not a "
                                 "frame's row") +
                         kLineEnd);
  EXPECT_NE(lf(run.out).find("timing   none"), std::string::npos);
}

// --frame K: everything is about that frame, as for a dump; --show picks what
// the picture and the table show of the whole recording.
TEST(ThermalFrameRecording, OneFrameOrThePixelsMeanOrNoise) {
  const fs::path work = recordingWorkspace("frames");
  ToolRun run = viewer(work, {"rec.npy", "--frame", "1", "--csv", "frame.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      lf(run.out).find("kind     temperature (signed 32-bit), 160x120\nminimum  1000 at (10, 20)"),
      std::string::npos)
      << run.out;
  EXPECT_TRUE(readFile(work / "frame.csv").starts_with("1002,1002,"))
      << readFile(work / "frame.csv");

  const struct {
    const char* show;
    std::string firstRow;  // begins with
    std::string row40;     // row 40, its first 32 values
  } cases[] = {
      {"mean", "1000,1000,",
       "1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,"
       "1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,"
       "1000,1000,1500,1000,"},
      {"noise", "2,2,", "2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,"},
  };
  for (const auto& c : cases) {
    run = viewer(work, {"rec.npy", "--show", c.show, "--csv", "show.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream csv(readFile(work / "show.csv"));
    std::vector<std::string> rows;
    for (std::string row; std::getline(csv, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kHeight));
    EXPECT_TRUE(rows[0].starts_with(c.firstRow)) << rows[0].substr(0, 40);
    EXPECT_TRUE(rows[40].starts_with(c.row40)) << rows[40].substr(0, 160);
  }
  // The stuck pixel is the one without noise.
  EXPECT_TRUE(readFile(work / "show.csv").find(",0,") != std::string::npos);
}

// A page holds at most --html-frames frames, evenly spaced, says which, and
// says how big it is. (What it does in a browser: html_page_test.py.)
TEST(ThermalFrameRecording, PageHoldsFramesEvenlySpacedAndSaysItsSize) {
  const fs::path work = recordingWorkspace("page");
  const ToolRun run = viewer(work, {"rec.npy", "--html", "page.html", "--html-frames", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = readFile(work / "page.html");
  EXPECT_NE(page.find("This page holds 2 of the 4 frames, evenly spaced from frame 0 to frame 3"),
            std::string::npos);
  EXPECT_NE(page.find("\"held\":[0,3]"), std::string::npos);
  EXPECT_NE(page.find("This page is " + std::to_string(page.size()) + " bytes."),
            std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos) << "the page must need no network";
}

TEST(ThermalFrameRecording, ARecordingCutShortIsReadAsFarAsItGoes) {
  const fs::path work = workspace("cut-short");
  writeNpy(work / "rec.npy", knownRecording(), 6, "<i4");
  const ToolRun run = viewer(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("thermal-frame: rec.npy holds 4 of the 6 frames its header "
                                 "claims") +
                         kLineEnd);
  EXPECT_NE(lf(run.out).find(", 4 frames\n"), std::string::npos) << run.out;
}

TEST(ThermalFrameRecording, BadRecordingsAreRefused) {
  const fs::path work = recordingWorkspace("bad-recordings");
  writeNpy(work / "empty.npy", std::vector<std::vector<std::int32_t>>{}, 0, "<i4");
  writeNpy(work / "double.npy", knownRecording(), 4, "<f8");
  writeNpy(work / "fortran.npy", knownRecording(), 4, "<i4", "True");
  std::ofstream(work / "garbled.npy", std::ios::binary)
      << std::string("\x93NUMPY\x01\x00\x10\x00{'descr': <i4 \n", 26) + std::string(100, 'x');
  const std::set<std::string> laidOut = namesIn(work);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"rec.npy", "--frame", "4"},
       "--frame 4 is past the last frame of rec.npy (4 frames, from 0)"},
      {{"rec.npy", "--show", "frame"}, "--show frame needs --frame K"},
      {{"rec.npy", "--show", "noise", "--frame", "1"},
       "--show noise is of the whole recording; --frame picks one frame"},
      {{"temp.bin", "--show", "noise"},
       "--show noise needs a recording of several frames, not one frame"},
      {{"temp.bin", "--frame", "0"}, "--frame picks a frame of a recording; temp.bin is one frame"},
      {{"empty.npy"}, "empty.npy holds no frame"},
      {{"double.npy"},
       "double.npy: dtype '<f8' is not read; <i4 (temperatures) or <u2 (filtered raw) are"},
      {{"fortran.npy"}, "fortran.npy: Fortran order is not read; save the array in C order"},
      {{"garbled.npy"}, "garbled.npy: NumPy header does not parse"},
      {{"rec.npy", "--kind", "fraw"}, "rec.npy holds temp samples, not --kind fraw"},
      // The timing table is read too: no output may take its place.
      {{"rec.npy", "--csv", "rec.csv"}, "--csv rec.csv is the timing table of rec.npy"},
      {{"rec.npy", "--png", "./rec.csv"}, "--png ./rec.csv is the timing table of rec.npy"},
      {{"rec.npy", "--html", "rec.csv"}, "--html rec.csv is the timing table of rec.npy"},
  };
  for (const auto& c : cases) {
    const ToolRun run = viewer(work, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(namesIn(work), laidOut);
  }
}

// Headers made to break a reader: sizes whose products overflow, keys that
// NumPy would read otherwise than a reader that kept the first of two.
TEST(ThermalFrameRecording, CraftedHeadersAreRefused) {
  const fs::path work = workspace("crafted");
  const std::string data(4 * 19200, '\x01');
  const auto dict = [](const std::string& shape, const std::string& more = "") {
    return "{'descr': '<i4', 'fortran_order': False, 'shape': " + shape + ", " + more + "}";
  };
  const auto tooLarge = [](const std::string& width, const std::string& height) {
    return "h.npy: a frame of " + width + "x" + height + " pixels is not read (at most 4194304)";
  };
  const struct {
    std::string dict;
    std::string message;
  } cases[] = {
      {dict("(1, 4294967296, 4294967296)"), tooLarge("4294967296", "4294967296")},
      {dict("(1, 274177, 67280421310721)"), tooLarge("67280421310721", "274177")},
      {dict("(1, 4503599627372544, 4503599627372544)"),
       tooLarge("4503599627372544", "4503599627372544")},
      {dict("(4503599627372544, 4503599627372544)"),
       tooLarge("4503599627372544", "4503599627372544")},
      {dict("(1, 120, 99999999999999999999)"), "h.npy: NumPy header does not parse"},
      // Python keeps the last of a repeated key.
      {dict("(1, 120, 160)", "'descr': '<f4', "), "h.npy: NumPy header repeats the key 'descr'"},
      {"{'descr': '<i4', 'fortran_order': True, 'shape': (1, 120, 160), 'fortran_order': False}",
       "h.npy: NumPy header repeats the key 'fortran_order'"},
      {dict("(1, 120, 160)", "'shape': (1, 160, 120), "),
       "h.npy: NumPy header repeats the key 'shape'"},
      // NumPy takes these three keys and no others.
      {dict("(1, 120, 160)", "'extra': 1, "), "h.npy: NumPy header does not parse"},
      {"{'descr': '<i4', 'shape': (1, 120, 160), }", "h.npy: NumPy header does not parse"},
      {dict("(1, 120, 160)") + " x", "h.npy: NumPy header does not parse"},
  };
  for (const auto& c : cases) {
    writeNpyText(work / "h.npy", c.dict, data);
    const ToolRun run = viewer(work, {"h.npy"});
    EXPECT_EQ(run.status, 2) << c.dict;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd) << c.dict;
    EXPECT_EQ(run.out, "");
  }
}

// Rules that look at a pixel's neighbours hold for every geometry, from one
// pixel up, and so do the picture, the table and the page.
TEST(ThermalFrameRecording, EveryGeometryFromOnePixel) {
  const fs::path work = workspace("geometries");
  const struct {
    int frames, height, width;
  } cases[] = {{1, 1, 1}, {3, 1, 1}, {3, 1, 2}, {3, 2, 1}, {2, 3, 1}, {2, 2, 2}, {3, 1, 5}};
  for (const auto& c : cases) {
    std::string data;
    for (int i = 0; i < c.frames * c.height * c.width; ++i) {
      const std::int32_t sample = 1000 + (i * 7919) % 13;
      data.append(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
    writeNpyText(work / "g.npy",
                 "{'descr': '<i4', 'fortran_order': False, 'shape': (" + std::to_string(c.frames) +
                     ", " + std::to_string(c.height) + ", " + std::to_string(c.width) + "), }",
                 data);
    const std::string shape = std::to_string(c.width) + "x" + std::to_string(c.height);
    const ToolRun run = viewer(work, {"g.npy", "--png", "g.png", "--csv", "pixels.csv", "--html",
                                      "g.html", "--zoom", "1"});
    EXPECT_EQ(run.status, 0) << shape << ": " << run.err;
    EXPECT_NE(lf(run.out).find(", " + shape), std::string::npos) << run.out;
    EXPECT_EQ(decodePng(work / "g.png").width, c.width) << shape;
    ASSERT_EQ(viewer(work, {"g.npy", "--json"}).status, 0) << shape;
  }
}

// A recording of one frame is a single frame: no noise, no drift, no
// timing, and no noise picture to draw.
TEST(ThermalFrameRecording, ARecordingOfOneFrameIsASingleFrame) {
  const fs::path work = workspace("one-frame");
  writeNpy(work / "one.npy", std::vector<std::vector<std::int32_t>>{knownRecording()[0]}, 1, "<i4");
  std::ofstream(work / "one.csv", std::ios::binary) << "frame,ms,announced\n0,0.000,1\n";
  ToolRun run = viewer(work, {"one.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lf(run.out),
            "file     one.npy\nkind     temperature (signed 32-bit), 160x120\n"
            "minimum  998 at (0, 0), 19198 samples\nmaximum  1498 at (30, 40), 1 sample\n"
            "mean     998.0261458\nstd dev  3.608373326\n");
  EXPECT_EQ(run.err, "");
  run = viewer(work, {"one.npy", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"frames\":1,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"noise\":null,\"drift\":null,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"timing\":null}"), std::string::npos) << run.out;
  run = viewer(work, {"one.npy", "--show", "noise", "--png", "noise.png"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, std::string("thermal-frame: --show noise needs a recording of several "
                                 "frames, not one frame") +
                         kLineEnd);
  EXPECT_FALSE(fs::exists(work / "noise.png"));
}

// The table beside a recording is read only when it is a regular file, and
// as far as the frames go: a recording killed outright has more rows than
// its header claims frames.
TEST(ThermalFrameRecording, TimingIsReadFromARegularTableAsFarAsTheFramesGo) {
  const fs::path work = recordingWorkspace("timing-table");
  const std::string timing =
      "timing   15 frames/s, interval min 40 ms, median 40 ms, max 120 ms, 1 gap\n";
  fs::remove(work / "rec.csv");
  std::ofstream(work / "rec.csv", std::ios::binary) << kKnownTiming << "4,240.000,7\n5,28";
  ToolRun run = viewer(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(lf(run.out).ends_with(timing)) << run.out;

  fs::remove(work / "rec.csv");
  fs::create_directory(work / "rec.csv");
  run = viewer(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, std::string("thermal-frame: timing left out: rec.csv: ") +
                         (kPosix ? "Is a directory" : std::strerror(EACCES)) + kLineEnd);
  EXPECT_TRUE(lf(run.out).ends_with("timing   none\n")) << run.out;
#ifndef _WIN32
  // A FIFO nobody writes to would hold the run up for good: the guard kills
  // it after a minute.
  fs::remove(work / "rec.csv");
  ASSERT_EQ(mkfifo((work / "rec.csv").c_str(), 0644), 0);
  run = viewer(work, {"rec.npy"},
               {.interruption = RunOptions::Interruption::kill, .interruptAfterMs = 60000});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "thermal-frame: timing left out: rec.csv: not a regular file\n");
  EXPECT_TRUE(lf(run.out).ends_with("timing   none\n")) << run.out;
#endif
}

#ifndef _WIN32
// A report that can't be written, or a page past the file-size limit, is a
// failure: one line and status 2, no file left half written.
TEST(ThermalFrameRecording, FailedWritesAreFailures) {
  const fs::path work = recordingWorkspace("failed-writes");
  ToolRun run = viewer(work, {"rec.npy", "--json"}, {.standardOutput = "/dev/full"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "thermal-frame: cannot write standard output: " +
                         std::string(std::strerror(ENOSPC)) + "\n");
  const std::set<std::string> laidOut = namesIn(work);
  run = viewer(work, {"rec.npy", "--html", "page.html"}, {.fileSizeLimit = 100000});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "thermal-frame: cannot write page.html: " + std::string(std::strerror(EFBIG)) + "\n");
  EXPECT_EQ(namesIn(work), laidOut);
}
#endif

// Text of the user's that lands in the page's script can't break it, nor
// pass through the page's own making.
TEST(ThermalFrameRecording, PageTakesAnyTextAsText) {
  const fs::path work = recordingWorkspace("page-text");
  fs::copy_file(work / "rec.npy", work / "@SIZE@.npy");
  const ToolRun run =
      viewer(work, {"@SIZE@.npy", "--unit", "<!--<script></script>", "--html", "page.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = readFile(work / "page.html");
  const auto data = page.find("const DATA = ");
  ASSERT_NE(data, std::string::npos);
  const std::string literal = page.substr(data, page.find(";\n", data) - data);
  EXPECT_EQ(literal.find('<'), std::string::npos) << literal.substr(0, 200);
  EXPECT_NE(literal.find("\"unit\":\"\\u003c!--\\u003cscript>"), std::string::npos);
  EXPECT_NE(page.find("<title>thermal-frame: @SIZE@.npy</title>"), std::string::npos);
  EXPECT_NE(page.find("This page is " + std::to_string(page.size()) + " bytes."),
            std::string::npos);
}

#ifndef _WIN32
// The reader takes what NumPy itself writes: a sequence, and one 2-D frame
// of filtered raw counts.
TEST(ThermalFrameRecording, ReadsWhatNumPyWrites) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "Debian's python3-numpy is not installed";
  }
  const fs::path work = workspace("numpy");
  const std::string script =
      "import numpy as np; a = np.full((3, 120, 160), 1000, dtype=np.int32); a[1] += 10; "
      "a[:, 7, 9] = 5000; np.save('" +
      (work / "seq.npy").string() +
      "', a); "
      "np.save('" +
      (work / "one.npy").string() + "', np.full((120, 160), 7, dtype=np.uint16))";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
  ToolRun run = viewer(work, {"seq.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      run.out.starts_with("file     seq.npy\nkind     temperature (signed 32-bit), 160x120, "
                          "3 frames\nminimum  1000 at (0, 0), 38398 samples\nmaximum  5000 at "
                          "(9, 7), 3 samples\n"))
      << run.out;
  run = viewer(work, {"one.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      run.out.starts_with("file     one.npy\nkind     filtered raw (unsigned 16-bit), "
                          "160x120\nminimum  7 at (0, 0), 19200 samples\n"))
      << run.out;
}
#endif

}  // namespace

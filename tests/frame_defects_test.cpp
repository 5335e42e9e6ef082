// thermal-frame's defect classes and non-uniformity figures on small
// recordings written for the purpose: each shows one rule, and that a
// scene's corners and edges are no defects.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

constexpr int kW = 20, kH = 16, kFrames = 10;

// A recording of kFrames frames of kW x kH: `scene` per pixel, with a
// temporal noise of exactly √8 (every pixel alternates -2, +2: its steps
// from frame to frame are 4), plus `extra(x, y, frame)`.
void writeScene(const fs::path& path, const std::function<int(int, int)>& scene,
                const std::function<int(int, int, int)>& extra = {}) {
  std::string data;
  for (int k = 0; k < kFrames; ++k) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const std::int32_t v = scene(x, y) + (k % 2 ? 2 : -2) + (extra ? extra(x, y, k) : 0);
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
      }
    }
  }
  writeNpyText(path,
               "{'descr': '<i4', 'fortran_order': False, 'shape': (" + std::to_string(kFrames) +
                   ", " + std::to_string(kH) + ", " + std::to_string(kW) + "), }",
               data);
}

std::string mapOf(std::initializer_list<const char*> rows) {
  std::string text = "x,y,why\n";
  for (const char* row : rows) text += std::string(row) + "\n";
  return text;
}

// The pixels `in` marks as `why`, in row order; `other` in its place.
std::string linesMap(bool (*in)(int, int), const char* why, const std::string& other = "") {
  std::string text = "x,y,why\n";
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!in(x, y)) continue;
      const std::string row = std::to_string(x) + "," + std::to_string(y);
      text += other.starts_with(row + ",") ? other + "\n" : row + "," + why + "\n";
    }
  }
  return text;
}

std::string columnMap(int x, const char* why) {
  std::string text = "x,y,why\n";
  for (int y = 0; y < kH; ++y)
    text += std::to_string(x) + "," + std::to_string(y) + "," + why + "\n";
  return text;
}

// Each rule on a scene that shows it; the map is the whole answer.
TEST(ThermalFrameDefects, EachRuleOnASceneThatShowsIt) {
  const fs::path work = workspace("defect-rules");
  const auto flat = [](int, int) { return 1000; };
  const struct {
    std::string name;
    std::function<int(int, int)> scene;
    std::function<int(int, int, int)> extra;
    std::string map;   // what --defects writes
    std::string line;  // the report's defects line
  } cases[] = {
      // A warm object's corners have 5 cool neighbours of 8, but always
      // warm ones of their own: no defect anywhere on it.
      {"object corners",
       [](int x, int y) { return x >= 5 && x < 12 && y >= 4 && y < 10 ? 1500 : 1000; },
       {},
       mapOf({}),
       "defects  0 pixels: stuck 0, noisy 0, hot 0, cold 0; columns 0, rows 0"},
      // A step between two halves is an edge: no column stands above both sides.
      {"step edge",
       [](int x, int) { return x < 10 ? 1000 : 1500; },
       {},
       mapOf({}),
       "defects  0 pixels: stuck 0, noisy 0, hot 0, cold 0; columns 0, rows 0"},
      // An object wider than 3 pixels is more than a cluster.
      {"4x2 object",
       [](int x, int y) { return x >= 7 && x <= 10 && y >= 6 && y <= 7 ? 1500 : 1000; },
       {},
       mapOf({}),
       "defects  0 pixels: stuck 0, noisy 0, hot 0, cold 0; columns 0, rows 0"},
      // A cluster of up to 3x3 pixels, whatever its shape.
      {"five-pixel cluster",
       [](int x, int y) {
         return (x == 8 && y >= 6 && y <= 8) || (y == 7 && (x == 7 || x == 9)) ? 1500 : 1000;
       },
       {},
       mapOf({"8,6,hot", "7,7,hot", "8,7,hot", "9,7,hot", "8,8,hot"}),
       "defects  5 pixels: stuck 0, noisy 0, hot 5, cold 0; columns 0, rows 0"},
      {"3x3 hot cluster",
       [](int x, int y) { return x >= 14 && x <= 16 && y >= 3 && y <= 5 ? 1400 : 1000; },
       {},
       mapOf({"14,3,hot", "15,3,hot", "16,3,hot", "14,4,hot", "15,4,hot", "16,4,hot", "14,5,hot",
              "15,5,hot", "16,5,hot"}),
       "defects  9 pixels: stuck 0, noisy 0, hot 9, cold 0; columns 0, rows 0"},
      {"one cold pixel",
       [](int x, int y) { return x == 3 && y == 12 ? 700 : 1000; },
       {},
       mapOf({"3,12,cold"}),
       "defects  1 pixels: stuck 0, noisy 0, hot 0, cold 1; columns 0, rows 0"},
      {"2x2 hot cluster",
       [](int x, int y) { return x >= 6 && x <= 7 && y >= 9 && y <= 10 ? 1400 : 1000; },
       {},
       mapOf({"6,9,hot", "7,9,hot", "6,10,hot", "7,10,hot"}),
       "defects  4 pixels: stuck 0, noisy 0, hot 4, cold 0; columns 0, rows 0"},
      // A hot pixel beside a warm object stands above it too, or is no defect.
      {"hot pixel beside an object",
       [](int x, int y) { return x == 10 && y == 5 ? 2000
                                 : x >= 11         ? 1500
                                                   : 1000; },
       {},
       mapOf({"10,5,hot"}),
       "defects  1 pixels: stuck 0, noisy 0, hot 1, cold 0; columns 0, rows 0"},
      {"cold column",
       [](int x, int) { return x == 13 ? 700 : 1000; },
       {},
       columnMap(13, "column"),
       "defects  0 pixels: stuck 0, noisy 0, hot 0, cold 0; columns 1, rows 0"},
      // A run of two lines is one line; the report names each line first.
      {"two adjacent cold columns",
       [](int x, int) { return x == 6 || x == 7 ? 700 : 1000; },
       {},
       linesMap([](int x, int) { return x == 6 || x == 7; }, "column"),
       "defects  0 pixels: stuck 0, noisy 0, hot 0, cold 0; columns 1, rows 0\n"
       "         columns 6-7 cold"},
      {"two adjacent hot rows with a hot pixel",
       [](int x, int y) { return y == 3 || y == 4     ? 1300
                                 : x == 15 && y == 10 ? 1400
                                                      : 1000; },
       {},
       linesMap([](int x, int y) { return y == 3 || y == 4 || (x == 15 && y == 10); }, "row",
                "15,10,hot"),
       "defects  1 pixels: stuck 0, noisy 0, hot 1, cold 0; columns 0, rows 1\n"
       "         rows 3-4 hot, (15, 10) hot"},
      // A cable over rows 2 to 12 of a column: the line is where the cable is.
      {"part of a column",
       [](int x, int y) { return x == 12 && y >= 2 && y <= 12 ? 700 : 1000; },
       {},
       linesMap([](int x, int y) { return x == 12 && y >= 2 && y <= 12; }, "column"),
       "defects  0 pixels: stuck 0, noisy 0, hot 0, cold 0; columns 1, rows 0\n"
       "         column 12 cold"},
      {"stuck pixel", flat,
       [](int x, int y, int k) { return x == 4 && y == 4 ? (k % 2 ? -2 : 2) : 0; },
       mapOf({"4,4,stuck"}),
       "defects  1 pixels: stuck 1, noisy 0, hot 0, cold 0; columns 0, rows 0"},
      {"noisy pixel", flat,
       [](int x, int y, int k) { return x == 15 && y == 2 ? (k % 2 ? 20 : -20) : 0; },
       mapOf({"15,2,noisy"}),
       "defects  1 pixels: stuck 0, noisy 1, hot 0, cold 0; columns 0, rows 0"},
  };
  for (const auto& c : cases) {
    writeScene(work / "scene.npy", c.scene, c.extra);
    const ToolRun run = thermalFrame(work, {"scene.npy", "--defects", "map.csv"});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(readFile(work / "map.csv"), c.map) << c.name;
    EXPECT_NE(lf(run.out).find(c.line + "\n"), std::string::npos) << c.name << "\n" << run.out;
  }
}

// A hot row's JSON names it once, with its count of pixels; a run of two by
// the pair; their pixels are in the map, not the count.
TEST(ThermalFrameDefects, LineDefectsInTheJsonReport) {
  const fs::path work = workspace("defect-lines");
  writeScene(work / "columns.npy",
             [](int x, int y) { return (x == 6 || x == 7) && y > 0 ? 700 : 1000; });
  const ToolRun pair = thermalFrame(work, {"columns.npy", "--json"});
  ASSERT_EQ(pair.status, 0) << pair.err;
  EXPECT_NE(pair.out.find("\"suspect_lines\":[{\"columns\":[6,7],\"why\":\"cold\",\"count\":30}],"),
            std::string::npos)
      << pair.out;
  writeScene(work / "rows.npy", [](int x, int y) {
    return y == 5 ? 1300 : x == 2 && y == 9 ? 600 : 1000;
  });
  const ToolRun run = thermalFrame(work, {"rows.npy", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"suspect_pixels\":{\"count\":1,\"first\":[{\"x\":2,\"y\":9,\"why\":"
                         "\"cold\"}],\"by_why\":{\"stuck\":0,\"noisy\":0,\"hot\":0,\"cold\":1}},"
                         "\"suspect_lines\":[{\"row\":5,\"why\":\"hot\",\"count\":20}],"),
            std::string::npos)
      << run.out;
}

// The thresholds are the user's: a 300-count cold pixel against a noise of
// 2 is a defect for K = 10 (T = 20) and not for K = 200 (T = 400).
TEST(ThermalFrameDefects, ThresholdsFollowTheirOptions) {
  const fs::path work = workspace("defect-thresholds");
  writeScene(
      work / "scene.npy", [](int x, int y) { return x == 3 && y == 12 ? 700 : 1000; },
      [](int x, int y, int k) { return x == 15 && y == 2 ? (k % 2 ? 5 : -5) : 0; });
  const struct {
    std::vector<std::string> options;
    std::string map;
  } cases[] = {
      {{}, mapOf({"15,2,noisy", "3,12,cold"})},
      {{"--defect-above", "200"}, mapOf({"15,2,noisy"})},
      {{"--noisy-above", "4"}, mapOf({"3,12,cold"})},
      {{"--defect-above=200", "--noisy-above=4"}, mapOf({})},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"scene.npy", "--defects", "map.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = thermalFrame(work, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(work / "map.csv"), c.map) << (c.options.empty() ? "" : c.options[0]);
  }
}

// The non-uniformity split on a flat target with a known pattern: a column
// offset of +-40 on alternate columns and a row offset of +-30 on alternate
// rows, nothing per pixel; every frame the same but for the noise.
TEST(ThermalFrameDefects, UniformityIsSplitIntoRowsColumnsAndPixels) {
  const fs::path work = workspace("uniformity");
  writeScene(work / "pattern.npy",
             [](int x, int y) { return 1000 + (x % 2 ? 40 : -40) + (y % 2 ? 30 : -30); });
  const ToolRun run = thermalFrame(work, {"pattern.npy"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Worked out by hand: total 50 (40 and 30 in quadrature) less the noise's
  // share (σ²ₜ = 4² / 2 = 8 over 10 frames: √2499.2); the column and row parts come out at
  // exactly 40 and 30 once the pixels' (negative) estimate is taken from
  // them, and the pixels' part is nothing.
  EXPECT_NE(lf(run.out).find("uniformity total 49.99199936, rows 30, columns 40, pixels 0\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(lf(run.out).find("flicker  rows 0, columns 0\n"), std::string::npos) << run.out;
}

#ifndef _WIN32
// The map is for other tools: NumPy reads it as the table it is.
TEST(ThermalFrameDefects, MapLoadsInNumPy) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "Debian's python3-numpy is not installed";
  }
  const fs::path work = workspace("defect-map-numpy");
  writeScene(work / "scene.npy", [](int x, int y) {
    return x >= 6 && x <= 7 && y >= 9 && y <= 10 ? 1400 : x == 13 ? 700 : 1000;
  });
  ASSERT_EQ(thermalFrame(work, {"scene.npy", "--defects", "map.csv"}).status, 0);
  const std::string script =
      "import numpy; m = numpy.loadtxt('" + (work / "map.csv").string() +
      "', delimiter=',', skiprows=1, dtype=str); print(m.shape, sorted(set(m[:, 2])), "
      "int((m[:, 0] == '13').sum()), ' '.join(m[0]))";
  ASSERT_EQ(
      std::system(
          ("/usr/bin/python3 -c \"" + script + "\" > " + (work / "numpy.txt").string()).c_str()),
      0);
  EXPECT_EQ(readFile(work / "numpy.txt"), "(20, 3) ['column', 'hot'] 16 13 0 column\n");
}
#endif

}  // namespace

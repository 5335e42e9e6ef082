// thermal-frame on recordings of what a camera really sees: a scene that
// moves, warms or cools, a target that drifts, a region clipped at the
// converter's top, recordings of a few frames, samples near their type's
// limit, and the simulated camera's room over seconds. The figures must be
// the camera's, and the defects exactly the planted ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "simulator/scene.h"
#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

constexpr int kW = 40, kH = 30;

// A sample of pixel (x, y) in frame k, before the noise.
using SceneAt = std::function<double(int x, int y, int k)>;

// Gaussian noise of a given deviation, the same on every platform: the sum of
// twelve uniform draws less six (no library function whose last bit could
// differ), from a generator whose sequence is fixed.
class Noise {
 public:
  explicit Noise(unsigned seed) : draw_(seed) {}
  double operator()(double deviation) {
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += static_cast<double>(draw_()) / 4294967296.0;
    return deviation * (sum - 6);
  }

 private:
  std::mt19937 draw_;
};

// A recording of `frames` frames of `width` x `height` pixels of `Sample`:
// the scene, plus noise of `deviation` per pixel (`deviationAt` where given),
// rounded and held within the sample type.
template <typename Sample>
void writeScene(const fs::path& path, int frames, const SceneAt& scene, double deviation,
                unsigned seed = 1, int width = kW, int height = kH,
                const std::function<double(int, int)>& deviationAt = {}) {
  Noise noise(seed);
  std::string data;
  data.reserve(static_cast<std::size_t>(frames) * width * height * sizeof(Sample));
  for (int k = 0; k < frames; ++k) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double spread = deviationAt ? deviationAt(x, y) : deviation;
        const double v = std::round(scene(x, y, k) + noise(spread));
        const auto sample = static_cast<Sample>(
            std::clamp(v, static_cast<double>(std::numeric_limits<Sample>::min()),
                       static_cast<double>(std::numeric_limits<Sample>::max())));
        data.append(reinterpret_cast<const char*>(&sample), sizeof sample);
      }
    }
  }
  const std::string descr = sizeof(Sample) == 2 ? "<u2" : "<i4";
  writeNpyText(path,
               "{'descr': '" + descr + "', 'fortran_order': False, 'shape': (" +
                   std::to_string(frames) + ", " + std::to_string(height) + ", " +
                   std::to_string(width) + "), }",
               data);
}

bool inDisc(int x, int y, int cx, int cy, int radius) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// One noisy pixel (5, 5), one stuck (34, 25), one hot (20, 3) and a cold 2x2
// at (3, 24), on a scene at 20000 with a noise of 40 (a camera's 40 mK).
constexpr double kLevel = 20000, kNoise = 40;
const char* const kPlantedMap =
    "x,y,why\n20,3,hot\n5,5,noisy\n3,24,cold\n4,24,cold\n3,25,cold\n4,25,cold\n34,25,stuck\n";

SceneAt withPlantedFaults(const SceneAt& scene) {
  return [scene](int x, int y, int k) {
    if (x == 34 && y == 25) return kLevel;  // held still: its noise is taken off below
    const double v = scene(x, y, k);
    if (x == 20 && y == 3) return v + 3000;
    if (x >= 3 && x <= 4 && y >= 24 && y <= 25) return v - 3000;
    return v;
  };
}

double plantedNoise(int x, int y) {
  return x == 5 && y == 5 ? 10 * kNoise : x == 34 && y == 25 ? 0 : kNoise;
}

// A scene that changes (an object that cools, one that crosses the frame,
// one that warms) holds exactly its planted faults, and its noise is the
// camera's: the change is neither noise nor a defect.
TEST(ThermalFrameScenes, ChangingScenesHoldExactlyThePlantedFaults) {
  const fs::path work = workspace("scenes-changing");
  const struct {
    const char* name;
    SceneAt scene;
    bool noiseIsTheCameras;  // most pixels still: the median noise is the camera's
  } cases[] = {
      {"cooling region",
       [](int x, int y, int k) {
         return kLevel + (inDisc(x, y, 22, 16, 5) ? 1000 + 4000 * std::exp(-k / 10.0) : 0);
       },
       true},
      // A bar 3 pixels wide, 800 warmer, crossing rows 8 to 21 a column a frame.
      {"crossing bar",
       [](int x, int y, int k) {
         return kLevel + (y >= 8 && y <= 21 && x >= 5 + k && x < 8 + k ? 800 : 0);
       },
       false},
      {"warming disc",
       [](int x, int y, int k) { return kLevel + (inDisc(x, y, 28, 12, 4) ? 100.0 * k : 0); },
       true},
  };
  for (const auto& c : cases) {
    writeScene<std::int32_t>(work / "scene.npy", 30, withPlantedFaults(c.scene), kNoise, 1, kW, kH,
                             plantedNoise);
    const ToolRun run = thermalFrame(work, {"scene.npy", "--defects", "map.csv", "--json"});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(readFile(work / "map.csv"), kPlantedMap) << c.name;
    if (c.noiseIsTheCameras) {
      EXPECT_NEAR(numberAfter(run.out, "\"noise\":{\"median\":"), kNoise, 0.05 * kNoise)
          << c.name << "\n"
          << run.out;
    }
  }
}

// A blackbody that drifts 300 (0.3 K of a camera counting mK) during each of
// its two recordings gives the noise and the NETD of one that holds still.
TEST(ThermalFrameScenes, ADriftingTargetKeepsItsNoiseAndNetd) {
  const fs::path work = workspace("scenes-drifting");
  struct Figures {
    double noise, netd;
  };
  const auto measure = [&](double drift) {
    const auto target = [drift](double level) {
      return [level, drift](int, int, int k) { return level + drift * k / 199; };
    };
    writeScene<std::int32_t>(work / "cold.npy", 200, target(20000), kNoise, 1);
    writeScene<std::int32_t>(work / "hot.npy", 200, target(40000), kNoise, 2);
    const ToolRun run =
        thermalFrame(work, {"cold.npy", "--hot", "hot.npy", "--targets", "20:40", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return Figures{numberAfter(run.out, "\"noise\":{\"median\":"),
                   numberAfter(run.out, "\"netd\":{\"median\":")};
  };
  const Figures still = measure(0), drifting = measure(300);
  EXPECT_NEAR(still.noise, kNoise, 0.05 * kNoise);
  EXPECT_NEAR(still.netd, 0.04, 0.05 * 0.04);  // 40 counts over 1000 counts a degree
  EXPECT_NEAR(drifting.noise, still.noise, 0.05 * still.noise);
  EXPECT_NEAR(drifting.netd, still.netd, 0.05 * still.netd);
}

// A lamp clipped at the converter's top and a glint are still regions, not
// crowds of stuck pixels; the one stuck pixel is.
TEST(ThermalFrameScenes, AClippedRegionIsNoStuckPixel) {
  const fs::path work = workspace("scenes-clipped");
  writeScene<std::uint16_t>(
      work / "clipped.npy", 30,
      [](int x, int y, int) {
        const bool lamp = x >= 5 && x < 13 && y >= 4 && y < 12;
        const bool glint = x >= 25 && x < 31 && y >= 18 && y < 24;
        return lamp || glint ? 70000.0 : 30000.0;
      },
      2, 1, kW, kH, [](int x, int y) { return x == 35 && y == 3 ? 0.0 : 2.0; });
  const ToolRun run = thermalFrame(work, {"clipped.npy", "--defects", "map.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(work / "map.csv"), "x,y,why\n35,3,stuck\n");
}

// A few frames of a faultless flat target: a pixel that holds its value by
// chance is no stuck one, nor one that varies by chance a noisy one. A class
// that can't be judged from so few frames is said so, and null in JSON.
TEST(ThermalFrameScenes, FewFramesJudgeOnlyWhatTheyCan) {
  const fs::path work = workspace("scenes-few");
  const std::string notJudged = "not judged (too few frames)";
  const struct {
    const char* name;
    bool raw;  // filtered raw counts (a noise of 1.6 counts), else temperatures (40)
    int frames;
    std::string stuck, noisy;  // in the report
    std::string byWhy;         // in JSON
  } cases[] = {
      {"raw, 2 frames", true, 2, notJudged, notJudged, "{\"stuck\":null,\"noisy\":null,"},
      {"raw, 3 frames", true, 3, notJudged, notJudged, "{\"stuck\":null,\"noisy\":null,"},
      {"temperatures, 3 frames", false, 3, notJudged, notJudged, "{\"stuck\":null,\"noisy\":null,"},
      {"temperatures, 4 frames", false, 4, "0", notJudged, "{\"stuck\":0,\"noisy\":null,"},
      {"temperatures, 10 frames", false, 10, "0", "0", "{\"stuck\":0,\"noisy\":0,"},
  };
  const auto flat = [](double level) { return [level](int, int, int) { return level; }; };
  for (const auto& c : cases) {
    if (c.raw) {
      writeScene<std::uint16_t>(work / "flat.npy", c.frames, flat(11806), 1.6, 1, kWidth, kHeight);
    } else {
      writeScene<std::int32_t>(work / "flat.npy", c.frames, flat(22000), kNoise, 1, kWidth,
                               kHeight);
    }
    const ToolRun run = thermalFrame(work, {"flat.npy"});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_NE(lf(run.out).find("defects  0 pixels: stuck " + c.stuck + ", noisy " + c.noisy +
                               ", hot 0, cold 0; columns 0, rows 0\ntiming"),
              std::string::npos)
        << c.name << "\n"
        << run.out;
    const ToolRun json = thermalFrame(work, {"flat.npy", "--json"});
    EXPECT_NE(json.out.find("\"by_why\":" + c.byWhy), std::string::npos) << c.name << json.out;
  }

  // Nor do two frames of a few pixels, none of which happened to repeat,
  // make a certainty that a pixel changes.
  writeScene<std::int32_t>(work / "tiny.npy", 2, flat(22000), kNoise, 3, 4, 4);
  const ToolRun tiny = thermalFrame(work, {"tiny.npy"});
  EXPECT_NE(lf(tiny.out).find("stuck " + notJudged), std::string::npos) << tiny.out;

  // Nor does a table made from two 3-frame recordings mask a faultless pixel.
  writeScene<std::uint16_t>(work / "cold.npy", 3, flat(11806), 1.6, 1, kWidth, kHeight);
  writeScene<std::uint16_t>(work / "hot.npy", 3, flat(12606), 1.6, 2, kWidth, kHeight);
  const ToolRun pair = thermalFrame(
      work, {"cold.npy", "--hot", "hot.npy", "--targets", "20:40", "--defects", "map.csv"});
  ASSERT_EQ(pair.status, 0) << pair.err;
  EXPECT_EQ(readFile(work / "map.csv"), "x,y,why\n");
}

// Near the top of the <i4 range the rows' and columns' sums stay exact: a
// still block at 2^31 - 1 flickers no more than the same block lower down.
TEST(ThermalFrameScenes, FiguresNearTheTopOfTheRangeStayExact) {
  const fs::path work = workspace("scenes-top");
  const auto lines = [&](double block) {
    Noise rows(7);
    std::vector<double> flicker(static_cast<std::size_t>(20 * kH));
    for (double& f : flicker) f = rows(20);
    writeScene<std::int32_t>(
        work / "top.npy", 20,
        [&](int x, int y, int k) {
          return x < 10 && y < 10 ? block : 1000 + flicker[static_cast<std::size_t>(k * kH + y)];
        },
        kNoise, 1, kW, kH, [](int x, int y) { return x < 10 && y < 10 ? 0.0 : kNoise; });
    const ToolRun run = thermalFrame(work, {"top.npy"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string found;
    for (const char* key : {"noise    ", "flicker  "}) {
      const std::string text = lf(run.out);
      const auto at = text.find(key);
      found += at == std::string::npos ? "" : text.substr(at, text.find('\n', at) + 1 - at);
    }
    return found;
  };
  const std::string low = lines(5000);
  EXPECT_NE(low.find("flicker  rows 1"), std::string::npos) << low;  // about 20, not 0
  EXPECT_EQ(lines(2147483647), low);
}

// The simulated camera's room, as a recording of 15 s at 200 frames/s and of
// 60 s at 25 frames/s gives it (the mug cools, the housing warms): exactly
// its built-in faults, and the noise and flicker it makes.
TEST(ThermalFrameScenes, TheSimulatedRoomOverSecondsHasOnlyItsFaults) {
  const fs::path work = workspace("scenes-room");
  const struct { int fps, frames; } cases[] = {{200, 3000}, {25, 1500}};
  sim::View view;
  view.flickerRowMk = 20;
  view.flickerColumnMk = 30;
  std::vector<std::int32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
  for (const auto& c : cases) {
    std::string data;
    data.reserve(frame.size() * sizeof(std::int32_t) * static_cast<std::size_t>(c.frames));
    for (int k = 1; k <= c.frames; ++k) {
      sim::liveTemperatures(static_cast<std::uint64_t>(k), static_cast<double>(k) / c.fps, 40, 0,
                            view, frame.data());
      data.append(reinterpret_cast<const char*>(frame.data()), frame.size() * sizeof frame[0]);
    }
    writeNpyText(work / "room.npy",
                 "{'descr': '<i4', 'fortran_order': False, 'shape': (" + std::to_string(c.frames) +
                     ", 120, 160), }",
                 data);
    data = {};
    const ToolRun run = thermalFrame(work, {"room.npy", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find(
            "\"suspect_pixels\":{\"count\":8,\"first\":[{\"x\":140,\"y\":15,\"why\":\"cold\"},"
            "{\"x\":100,\"y\":20,\"why\":\"stuck\"},{\"x\":70,\"y\":30,\"why\":\"noisy\"},"
            "{\"x\":80,\"y\":50,\"why\":\"hot\"},{\"x\":81,\"y\":50,\"why\":\"hot\"},"
            "{\"x\":80,\"y\":51,\"why\":\"hot\"},{\"x\":81,\"y\":51,\"why\":\"hot\"},"
            "{\"x\":30,\"y\":95,\"why\":\"hot\"}],\"by_why\":{\"stuck\":1,\"noisy\":1,\"hot\":5,"
            "\"cold\":1}},\"suspect_lines\":[{\"column\":150,\"why\":\"cold\",\"count\":120}],"),
        std::string::npos)
        << c.fps << " frames/s\n"
        << run.out;
    // Each pixel's own noise, and its row's and its column's flicker.
    const double noise = std::sqrt(40 * 40 + 20 * 20 + 30 * 30);
    EXPECT_NEAR(numberAfter(run.out, "\"noise\":{\"median\":"), noise, 0.05 * noise) << run.out;
    const std::string flicker = run.out.substr(run.out.find("\"flicker\":"));
    EXPECT_NEAR(numberAfter(flicker, "\"rows\":"), 20, 1) << run.out;
    EXPECT_NEAR(numberAfter(flicker, "\"columns\":"), 30, 1.5) << run.out;
    fs::remove(work / "room.npy");
  }
}

}  // namespace

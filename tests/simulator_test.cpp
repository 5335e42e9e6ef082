// The simulated camera's picture, measured as a bench would measure a real
// one: the fixed and flickering patterns have the figures their keys ask for,
// each fault is where scene.h says and nowhere else, each sits on a calm part
// of the room, and the script reads the view's keys and refuses bad values.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "simulator/scene.h"
#include "simulator/script.h"

namespace {

using sim::kHeight;
using sim::kWidth;
using sim::Target;
using sim::View;

constexpr int kPixels = kWidth * kHeight;
using Frame = std::array<std::int32_t, kPixels>;

Frame still(const View& view) {
  Frame frame;
  std::copy_n(sim::sceneFrame(view), kPixels, frame.begin());
  return frame;
}

Frame live(std::uint64_t index, int noiseMk, const View& view, double seconds = 1, int seed = 0) {
  Frame frame;
  sim::liveTemperatures(index, seconds, noiseMk, seed, view, frame.data());
  return frame;
}

double deviation(const std::vector<double>& values) {
  double mean = 0;
  for (double v : values) mean += v / static_cast<double>(values.size());
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(values.size()));
}

std::vector<double> columnMeans(const std::vector<double>& image) {
  std::vector<double> means(kWidth);
  for (int i = 0; i < kPixels; ++i) means[i % kWidth] += image[i] / kHeight;
  return means;
}

std::vector<double> rowMeans(const std::vector<double>& image) {
  std::vector<double> means(kHeight);
  for (int i = 0; i < kPixels; ++i) means[i / kWidth] += image[i] / kWidth;
  return means;
}

// What a non-uniformity bench reports of a fixed pattern: the standard
// deviation of the column profile, of the row profile, and of what is left
// per pixel once both are taken out.
struct Figures {
  double column, row, pixel;
};

Figures figuresOf(const std::vector<double>& image) {
  const std::vector<double> columns = columnMeans(image), rows = rowMeans(image);
  double mean = 0;
  for (double v : image) mean += v / kPixels;
  std::vector<double> rest(kPixels);
  for (int i = 0; i < kPixels; ++i) {
    rest[i] = image[i] - columns[i % kWidth] - rows[i / kWidth] + mean;
  }
  return {deviation(columns), deviation(rows), deviation(rest)};
}

View withoutPatterns(View view) {
  view.fpnPixelMk = view.fpnColumnMk = view.fpnRowMk = 0;
  view.flickerColumnMk = view.flickerRowMk = 0;
  return view;
}

struct PatternCase {
  std::string name;
  View view;  // faults off: the pattern alone
};

void PrintTo(const PatternCase& c, std::ostream* out) {
  *out << c.name;
}

class FixedPattern : public testing::TestWithParam<PatternCase> {};

// The still frame less the same view without patterns is the pattern alone;
// a bench must find each key's figure in it, on either target.
TEST_P(FixedPattern, HasTheFiguresItsKeysAskFor) {
  const View& view = GetParam().view;
  const Frame with = still(view), without = still(withoutPatterns(view));
  std::vector<double> pattern(kPixels);
  for (int i = 0; i < kPixels; ++i) pattern[i] = with[i] - without[i];
  const Figures f = figuresOf(pattern);
  // Each figure within 1 % (rounding to whole mK costs about 0.3 mK).
  EXPECT_NEAR(f.column, view.fpnColumnMk, 0.01 * view.fpnColumnMk + 0.3);
  EXPECT_NEAR(f.row, view.fpnRowMk, 0.01 * view.fpnRowMk + 0.3);
  EXPECT_NEAR(f.pixel, view.fpnPixelMk, 0.01 * view.fpnPixelMk + 0.3);
  // It averages zero: a flat target's mean stays its temperature.
  double mean = 0;
  for (double v : pattern) mean += v / kPixels;
  EXPECT_NEAR(mean, 0, 0.3);
  // The same pattern in every live frame: with no temporal noise nor flicker
  // a frame is the still one, bar the room's slow warming.
  const View steady{.target = Target::flat,
                    .flatMk = 30000,
                    .fpnPixelMk = view.fpnPixelMk,
                    .fpnColumnMk = view.fpnColumnMk,
                    .fpnRowMk = view.fpnRowMk,
                    .faults = false};
  EXPECT_EQ(live(17, 0, steady, 100), still(steady));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FixedPattern,
    testing::Values(
        PatternCase{"column",
                    {.target = Target::flat, .flatMk = 30000, .fpnColumnMk = 30, .faults = false}},
        PatternCase{"row",
                    {.target = Target::flat, .flatMk = 30000, .fpnRowMk = 20, .faults = false}},
        PatternCase{"pixel",
                    {.target = Target::flat, .flatMk = 30000, .fpnPixelMk = 60, .faults = false}},
        PatternCase{"all_three_on_the_flat_target",
                    {.target = Target::flat,
                     .flatMk = 30000,
                     .fpnPixelMk = 60,
                     .fpnColumnMk = 30,
                     .fpnRowMk = 20,
                     .faults = false}},
        PatternCase{"all_three_in_the_room",
                    {.fpnPixelMk = 45, .fpnColumnMk = 8, .fpnRowMk = 300, .faults = false}},
        PatternCase{"a_small_column_pattern_beside_a_large_pixel_one",
                    {.target = Target::flat,
                     .flatMk = -5000,
                     .fpnPixelMk = 200,
                     .fpnColumnMk = 5,
                     .faults = false}}),
    [](const testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

TEST(FlatTarget, IsOneTemperatureThatHoldsStill) {
  const View flat{.target = Target::flat, .flatMk = 30000, .faults = false};
  // An hour in: the room has warmed, the blackbody has not.
  for (const Frame& frame : {still(flat), live(90000, 0, flat, 3600)}) {
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::int32_t t) { return t == 30000; }));
  }
  const View room{.faults = false};
  EXPECT_NE(live(90000, 0, room, 3600), still(room));
}

// The edge target: cold on one side, hot on the other, the step shared by
// the pixels it crosses in proportion, each pair of pixels about the centre
// adding up to the two sides; noise only in live frames.
TEST(EdgeTarget, IsAStepThroughTheCentre) {
  const View upright{.target = Target::edge, .faults = false};
  const Frame sharp = still(upright);
  for (int i = 0; i < kPixels; ++i) {
    EXPECT_EQ(sharp[i], i % kWidth < kWidth / 2 ? sim::kEdgeColdMk : sim::kEdgeHotMk) << i;
  }
  const Frame above = still({.target = Target::edge, .edgeDegrees = 90, .faults = false});
  for (int i = 0; i < kPixels; ++i) {
    EXPECT_EQ(above[i], i / kWidth < kHeight / 2 ? sim::kEdgeHotMk : sim::kEdgeColdMk) << i;
  }
  const View slanted{.target = Target::edge, .edgeDegrees = 5, .blurPixels = 1, .faults = false};
  const Frame blurred = still(slanted);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int i = y * kWidth + x, opposite = kPixels - 1 - i;
      EXPECT_NEAR(blurred[i] + blurred[opposite], sim::kEdgeColdMk + sim::kEdgeHotMk, 1)
          << x << "," << y;
      if (x > 0) {
        EXPECT_GE(blurred[i], blurred[i - 1]) << x << "," << y;
      }
    }
  }
  // Near the top the edge stands left of the centre, near the bottom right.
  EXPECT_GT(blurred[10 * kWidth + 79], blurred[110 * kWidth + 79]);
  EXPECT_NE(live(3, 40, slanted), blurred);
}

struct FlickerCase {
  std::string name;
  int columnMk, rowMk;
};

void PrintTo(const FlickerCase& c, std::ostream* out) {
  *out << c.name;
}

class Flicker : public testing::TestWithParam<FlickerCase> {};

// Every live frame's column (row) means move by offsets of the key's standard
// deviation around the still frame's; the other direction's means stay put.
TEST_P(Flicker, MovesEachFramesLinesByItsFigure) {
  const FlickerCase& c = GetParam();
  const View view{.target = Target::flat,
                  .flatMk = 25000,
                  .fpnPixelMk = 50,
                  .flickerColumnMk = c.columnMk,
                  .flickerRowMk = c.rowMk,
                  .faults = false};
  const Frame steady = still(view);
  for (std::uint64_t index : {1, 2, 977}) {
    const Frame frame = live(index, 0, view);
    EXPECT_EQ(frame, live(index, 0, view)) << "frame " << index << " is the same every time";
    std::vector<double> change(kPixels);
    for (int i = 0; i < kPixels; ++i) change[i] = frame[i] - steady[i];
    EXPECT_NEAR(deviation(columnMeans(change)), c.columnMk, 0.01 * c.columnMk + 0.3);
    EXPECT_NEAR(deviation(rowMeans(change)), c.rowMk, 0.01 * c.rowMk + 0.3);
  }
  EXPECT_NE(live(1, 0, view), live(2, 0, view));
  EXPECT_NE(live(1, 0, view, 1, 9), live(1, 0, view)) << "another seed, other flicker";
}

// Two runs with different seeds are two recordings of a real camera: their
// noise in the same frame is uncorrelated, yet each is the noise asked for.
TEST(Seed, DrawsIndependentNoise) {
  const View flat{.target = Target::flat, .flatMk = 30000, .faults = false};
  const Frame a = live(5, 40, flat), b = live(5, 40, flat, 1, 1), again = live(5, 40, flat, 1, 1);
  EXPECT_EQ(b, again);
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < kPixels; ++i) {
    const double da = a[i] - 30000, db = b[i] - 30000;
    ab += da * db;
    aa += da * da;
    bb += db * db;
  }
  EXPECT_LT(std::abs(ab / std::sqrt(aa * bb)), 0.05);
  EXPECT_NEAR(std::sqrt(bb / kPixels), 40, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, Flicker,
                         testing::Values(FlickerCase{"columns", 15, 0}, FlickerCase{"rows", 0, 25},
                                         FlickerCase{"both", 40, 12}),
                         [](const testing::TestParamInfo<FlickerCase>& info) {
                           return info.param.name;
                         });

// Each faulty pixel: where it is and what it adds to what it sees.
struct Fault {
  const char* name;
  int x, y, width, height;
  std::int32_t offset;
};

const Fault kOffsetFaults[] = {
    {"hot", sim::kHotX, sim::kHotY, 1, 1, sim::kHotExcess},
    {"cold", sim::kColdX, sim::kColdY, 1, 1, -sim::kColdDeficit},
    {"cluster", sim::kClusterX, sim::kClusterY, sim::kClusterSize, sim::kClusterSize,
     sim::kClusterExcess},
    {"column", sim::kColdColumn, 0, 1, kHeight, -sim::kColumnDeficit},
};

bool inside(const Fault& f, int x, int y) {
  return x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height;
}

struct Camera {
  std::string name;
  View view;  // the faults are turned on and off by the test
};

void PrintTo(const Camera& c, std::ostream* out) {
  *out << c.name;
}

class Faults : public testing::TestWithParam<Camera> {};

// With the faults on, the picture differs from the faults-off one at the
// faulty pixels only, by their offsets, in the still frame and a live one.
TEST_P(Faults, AreWhereTheSceneSaysAndNowhereElse) {
  View on = GetParam().view, off = GetParam().view;
  on.faults = true;
  off.faults = false;
  for (const auto& [faulty, healthy] :
       {std::pair{still(on), still(off)}, std::pair{live(33, 0, on), live(33, 0, off)}}) {
    for (int i = 0; i < kPixels; ++i) {
      const int x = i % kWidth, y = i / kWidth;
      std::int32_t expected = healthy[i];
      for (const Fault& f : kOffsetFaults) {
        if (inside(f, x, y)) expected += f.offset;
      }
      if (x == sim::kStuckX && y == sim::kStuckY) expected = sim::kStuckReading;
      ASSERT_EQ(faulty[i], expected) << "(" << x << ", " << y << ")";
    }
  }
}

// The noisy pixel's temporal noise is kNoisyGain times the rest's, its mean
// right; the stuck one never moves.
TEST_P(Faults, NoisyPixelIsNoisyAndStuckPixelStuck) {
  View on = GetParam().view;
  on.faults = true;
  constexpr int kFrames = 400, kNoise = 40;
  const int noisy = sim::kNoisyY * kWidth + sim::kNoisyX;
  const int neighbour = noisy + 1, stuck = sim::kStuckY * kWidth + sim::kStuckX;
  std::vector<double> noisySeries, neighbourSeries;
  for (int k = 1; k <= kFrames; ++k) {
    const Frame frame = live(k, kNoise, on);
    noisySeries.push_back(frame[noisy]);
    neighbourSeries.push_back(frame[neighbour]);
    ASSERT_EQ(frame[stuck], sim::kStuckReading);
  }
  EXPECT_NEAR(deviation(noisySeries), sim::kNoisyGain * kNoise, 0.1 * sim::kNoisyGain * kNoise);
  EXPECT_NEAR(deviation(neighbourSeries), kNoise, 0.1 * kNoise);
  double mean = 0;
  for (double v : noisySeries) mean += v / kFrames;
  // Four standard errors of the mean of 400 draws.
  View calm = on;
  calm.faults = false;
  EXPECT_NEAR(mean, live(1, 0, calm)[noisy], 4 * sim::kNoisyGain * kNoise / std::sqrt(kFrames));
}

INSTANTIATE_TEST_SUITE_P(
    BothTargets, Faults,
    testing::Values(Camera{"room", View{}},
                    Camera{"flat", View{.target = Target::flat, .flatMk = 30000}},
                    Camera{"room_with_patterns", View{.fpnPixelMk = 30, .fpnColumnMk = 10}}),
    [](const testing::TestParamInfo<Camera>& info) { return info.param.name; });

// A fault on a calm part of the room: within 4 pixels of it the healthy scene
// stays within 300 mK of its median, where the room's edges differ by
// thousands (and the face's curve by several hundred).
double roughness(const Frame& scene, int x0, int y0, int x1, int y1) {
  std::vector<std::int32_t> window;
  for (int y = y0 - 4; y <= y1 + 4; ++y) {
    for (int x = x0 - 4; x <= x1 + 4; ++x) window.push_back(scene[y * kWidth + x]);
  }
  std::vector<std::int32_t> sorted = window;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  double worst = 0;
  for (std::int32_t t : window) worst = std::max(worst, std::abs(t - median));
  return worst;
}

TEST(FaultPlacement, OnCalmWallOrTableOffTheBorderAndTheCapturedSamples) {
  const Frame room = still(View{.faults = false});
  struct Spot {
    const char* name;
    int x, y, size;
  };
  const Spot spots[] = {{"stuck", sim::kStuckX, sim::kStuckY, 1},
                        {"hot", sim::kHotX, sim::kHotY, 1},
                        {"noisy", sim::kNoisyX, sim::kNoisyY, 1},
                        {"cold", sim::kColdX, sim::kColdY, 1},
                        {"cluster", sim::kClusterX, sim::kClusterY, sim::kClusterSize}};
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.x >= 4 && s.y >= 4 && s.x + s.size - 1 < kWidth - 4 &&
                s.y + s.size - 1 < kHeight - 4);
    EXPECT_LT(roughness(room, s.x, s.y, s.x + s.size - 1, s.y + s.size - 1), 300);
    for (int sample : {0, 500, 9600}) {
      const int x = sample % kWidth, y = sample / kWidth;
      EXPECT_FALSE(x >= s.x && x < s.x + s.size && y >= s.y && y < s.y + s.size);
    }
    // Apart from each other and from the cold column: none touches another.
    EXPECT_GT(std::abs(s.x - sim::kColdColumn), s.size);
    for (const Spot& t : spots) {
      if (&t == &s) continue;
      const bool apart =
          s.x + s.size < t.x || t.x + t.size < s.x || s.y + s.size < t.y || t.y + t.size < s.y;
      EXPECT_TRUE(apart) << "touches " << t.name;
    }
  }
  // The column: off the border and off the captured samples' columns 0 and
  // 20; calm from top to bottom but for the table's top edge, which spans the
  // frame (rows 103 to 113 are within 4 pixels of it), and the table's bottom
  // edge, which lies on the frame's last row (so rows from 115 on).
  EXPECT_TRUE(sim::kColdColumn >= 4 && sim::kColdColumn < kWidth - 4 && sim::kColdColumn != 20);
  for (int y = 4; y < 115; ++y) {
    if (y >= 103 && y <= 113) continue;
    EXPECT_LT(roughness(room, sim::kColdColumn, y, sim::kColdColumn, y), 300) << "row " << y;
  }
}

TEST(Script, ReadsTheViewKeys) {
  struct Case {
    const char* text;
    View view;
  };
  const Case cases[] = {
      {"", View{}},
      {"scene=room faults=on", View{}},
      {"scene=flat:30000", {.target = Target::flat, .flatMk = 30000}},
      {"scene=flat:-5000 faults=off", {.target = Target::flat, .flatMk = -5000, .faults = false}},
      {"scene=edge:-7.5 blur=0.75",
       {.target = Target::edge, .edgeDegrees = -7.5, .blurPixels = 0.75}},
      {"fpn_pixel=60 fpn_column=30 fpn_row=20 flicker_column=15 flicker_row=7",
       {.fpnPixelMk = 60,
        .fpnColumnMk = 30,
        .fpnRowMk = 20,
        .flickerColumnMk = 15,
        .flickerRowMk = 7}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(sim::parseScript(c.text).view == c.view) << c.text;
  }
  EXPECT_EQ(sim::parseScript("seed=255").seed, 255);
}

// A bad entry, whatever the key, is refused with why and every key, and the
// camera is then one that can't be opened: Start fails, no frame comes, no
// channel answers.
TEST(Script, RefusesBadEntriesAsACameraThatCantBeOpened) {
  const struct {
    const char* entry;
    const char* why;
  } table[] = {
      {"scene=flat",
       "scene takes room, edge:DEGREES with DEGREES -180 to 180, or flat:MK with MK -273150 to "
       "1000000, not 'flat'"},
      {"scene=flat:", "MK takes -273150 to 1000000, not ''"},
      {"scene=flat:warm", "MK takes -273150 to 1000000, not 'warm'"},
      {"scene=flat:30000x", "MK takes -273150 to 1000000, not '30000x'"},
      {"scene=flat:-273151", "MK takes -273150 to 1000000, not '-273151'"},
      {"scene=warm",
       "scene takes room, edge:DEGREES with DEGREES -180 to 180, or flat:MK with MK -273150 to "
       "1000000, not 'warm'"},
      {"scene=",
       "scene takes room, edge:DEGREES with DEGREES -180 to 180, or flat:MK with MK -273150 to "
       "1000000, not ''"},
      {"scene=edge:", "DEGREES takes a number from -180 to 180, not ''"},
      {"scene=edge:181", "DEGREES takes a number from -180 to 180, not '181'"},
      {"scene=edge:5deg", "DEGREES takes a number from -180 to 180, not '5deg'"},
      {"blur=-0.5", "blur takes a number from 0 to 10, not '-0.5'"},
      {"blur=10.5", "blur takes a number from 0 to 10, not '10.5'"},
      {"blur=nan", "blur takes a number from 0 to 10, not 'nan'"},
      {"fpn_pixel=-1", "fpn_pixel takes 0 to 100000, not '-1'"},
      {"fpn_column=1.5", "fpn_column takes 0 to 100000, not '1.5'"},
      {"fpn_row=", "fpn_row takes 0 to 100000, not ''"},
      {"flicker_column=x", "flicker_column takes 0 to 100000, not 'x'"},
      {"flicker_row=100001", "flicker_row takes 0 to 100000, not '100001'"},
      {"faults=no", "faults takes on or off, not 'no'"},
      {"faults=", "faults takes on or off, not ''"},
      {"seed=256", "seed takes 0 to 255, not '256'"},
      {"seed=-1", "seed takes 0 to 255, not '-1'"},
      {"fps=10001", "fps takes 0 to 10000, not '10001'"},
      {"start=2147483648", "start takes -2147483648 to 2147483647, not '2147483648'"},
      {"channels=on", "channels takes off, not 'on'"},
      {"temp.5=1:scene", "C takes 0 to 4, not '5'"},
      {"fraw.0=1", "expected RC:FILL"},
      {"fraw.0=1:0,20000=1", "POS takes 0 to 19999, not '20000'"},
      {"nosuchkey=1", "no key nosuchkey"},
      {"temp.00=1:scene", "no key temp.00"},
      {"fps", "expected KEY=VALUE"},
  };
  for (const auto& c : table) {
    // Good entries before the bad one change nothing of the refusal.
    const sim::Script s = sim::parseScript((std::string("fps=500 start=7 ") + c.entry).c_str());
    EXPECT_TRUE(s.refusal.starts_with(std::string("bad THERMAL_SIM entry '") + c.entry +
                                      "': " + c.why + "; the keys: start=N "))
        << s.refusal;
    EXPECT_EQ(s.refusal.find('\n'), std::string::npos) << c.entry;
    for (const sim::Key& key : sim::keys()) {
      const std::string listed =
          std::string(key.name) + "=" + std::string(key.form) + " (" + sim::valuesOf(key) + ")";
      EXPECT_NE(s.refusal.find(listed), std::string::npos) << listed;
    }
    EXPECT_EQ(s.startResult, 0) << c.entry;
    EXPECT_EQ(s.fps, 0) << c.entry;
    EXPECT_EQ(s.startFrames + s.streamFrames, 0) << c.entry;
    for (int channel = 0; channel < sim::kChannels; ++channel) {
      EXPECT_EQ(s.temp[channel].rc, 0) << c.entry;
      EXPECT_EQ(s.fraw[channel].rc, 0) << c.entry;
      EXPECT_TRUE(s.temp[channel].base == sim::Base::none &&
                  s.fraw[channel].base == sim::Base::none)
          << c.entry;
    }
  }
  EXPECT_EQ(sim::parseScript("fps=500 temp.4=1:ramp faults=off").refusal, "");
}

// docs/simulator.md lists the keys the simulator reads: the same keys, in the
// same order, with the same values and defaults.
TEST(Script, DocumentedKeysAreTheKeysRead) {
  std::ifstream doc(SIMULATOR_DOC);
  ASSERT_TRUE(doc) << SIMULATOR_DOC;
  std::vector<std::string> documented;
  bool inKeyTable = false;
  for (std::string line; std::getline(doc, line);) {
    if (line == "| Key | Values | Default | Effect |") {
      inKeyTable = true;
    } else if (!line.starts_with("|")) {
      inKeyTable = false;
    } else if (inKeyTable && !line.starts_with("| ---")) {
      // The row without its Effect, which is prose.
      std::size_t cut = 0;
      for (int bars = 0; bars < 3 && cut != std::string::npos; ++bars)
        cut = line.find(" | ", cut + 1);
      documented.push_back(line.substr(0, cut));
    }
  }
  std::vector<std::string> read;
  for (const sim::Key& key : sim::keys()) {
    read.push_back("| `" + std::string(key.name) + "=" + std::string(key.form) + "` | " +
                   sim::valuesOf(key) + " | " + std::string(key.byDefault));
  }
  EXPECT_EQ(documented, read);
}

}  // namespace

// thermal-frame on two recordings of a blackbody: the figures a camera is
// signed off with and its correction table, on recordings small enough to
// work out by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

constexpr int kW = 4, kH = 3, kFrames = 4;

// A 4x3 recording whose pixel i means `mean(i)`, with a temporal noise of
// exactly 2 (every pixel alternates -2, +2).
void writeTarget(const fs::path& path, int (*mean)(int)) {
  std::string data;
  for (int k = 0; k < kFrames; ++k) {
    for (int i = 0; i < kW * kH; ++i) {
      const std::int32_t v = mean(i) + (k % 2 ? 2 : -2);
      data.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  writeNpyText(path, "{'descr': '<i4', 'fortran_order': False, 'shape': (4, 3, 4), }", data);
}

// Cold: 1000 + 10 i. Hot, 10 degrees warmer: 400 more, but pixel 5 only 100
// more (a quarter of the median response: weak) and pixel 7 800 more (twice
// it: strong).
int coldMean(int i) {
  return 1000 + 10 * i;
}
int hotMean(int i) {
  return coldMean(i) + (i == 5 ? 100 : i == 7 ? 800 : 400);
}

fs::path targetsWorkspace(const std::string& name) {
  const fs::path work = workspace(name);
  writeTarget(work / "cold.npy", coldMean);
  writeTarget(work / "hot.npy", hotMean);
  return work;
}

// The doubles of a table written as NumPy <f8 with a 128-byte header.
std::vector<double> tableOf(const fs::path& path) {
  const std::string bytes = readFile(path);
  std::vector<double> values(bytes.size() > 128 ? (bytes.size() - 128) / 8 : 0);
  if (!values.empty()) std::memcpy(values.data(), bytes.data() + 128, values.size() * 8);
  return values;
}

TEST(ThermalFrameResponse, FiguresAndTableOfTwoTargets) {
  const fs::path work = targetsWorkspace("response");
  const ToolRun run = viewer(work, {"cold.npy", "--hot", "hot.npy", "--targets", "20:30",
                                    "--nuc-out", "table.npy", "--defects", "map.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Worked out by hand (and checked in Python): responsivity 40 counts a
  // degree (median), 4900/120 (mean); NETD sqrt(16/3)/40 for every good
  // pixel; PRNU the spread of the differences less the noise's share,
  // 2 * (16/3)/4, over their mean 4900/12; IETD the cold ramp's
  // sqrt(100 * 143/12 - (16/3)/4) over 40.
  EXPECT_TRUE(
      lf(run.out).ends_with("targets  cold 20 (cold.npy, 4 frames), hot 30 (hot.npy, 4 frames)\n"
                            "response median 40 per degree, mean 40.83333333, PRNU 35.28674707 %\n"
                            "netd     median 0.05773502692, mean 0.05773502692\n"
                            "ietd     0.8625301927\n"))
      << run.out;

  const std::vector<double> table = tableOf(work / "table.npy");
  ASSERT_EQ(table.size(), 3u * kW * kH);
  const auto gain = [&](int i) { return table[i]; };
  const auto offset = [&](int i) { return table[kW * kH + i]; };
  const auto mask = [&](int i) { return table[2 * kW * kH + i]; };
  // Pixel 0 to the means of all: 1055 cold, 1055 + 4900/12 hot.
  EXPECT_DOUBLE_EQ(gain(0), (4900.0 / 12) / 400);
  EXPECT_NEAR(offset(0), 1055 - (4900.0 / 12) / 400 * 1000, 1e-9);
  EXPECT_NEAR(gain(0) * coldMean(0) + offset(0), 1055, 1e-9);
  EXPECT_NEAR(gain(11) * hotMean(11) + offset(11), 1055 + 4900.0 / 12, 1e-9);
  // The weak and the strong pixel are masked and left as they are.
  for (const int i : {5, 7}) {
    EXPECT_EQ(mask(i), 1) << i;
    EXPECT_EQ(gain(i), 1) << i;
    EXPECT_EQ(offset(i), 0) << i;
  }
  double masked = 0;
  for (int i = 0; i < kW * kH; ++i) masked += mask(i);
  EXPECT_EQ(masked, 2);
  // The strong pixel stands out in the hot recording itself: a recording's
  // own class comes first.
  EXPECT_EQ(readFile(work / "map.csv"), "x,y,why\n1,1,weak\n3,1,hot\n");

  const ToolRun json =
      viewer(work, {"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(
      json.out.find("\"response\":{\"cold\":{\"file\":\"cold.npy\",\"target\":20.0,\"frames\":4},"
                    "\"hot\":{\"file\":\"hot.npy\",\"target\":30.0,\"frames\":4},"
                    "\"responsivity\":{\"median\":40.0,\"mean\":40.83333333},"
                    "\"prnu_percent\":35.28674707,\"netd\":{\"median\":0.05773502692,"
                    "\"mean\":0.05773502692},\"ietd\":0.8625301927,\"weak\":1,\"strong\":1}}"),
      std::string::npos)
      << json.out;
}

TEST(ThermalFrameResponse, BadPairsAndTablesAreRefused) {
  const fs::path work = targetsWorkspace("response-refused");
  std::string other;
  for (int i = 0; i < 2 * 5 * 3; ++i) {
    const std::int32_t v = 1000 + i % 2;
    other.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  writeNpyText(work / "wide.npy", "{'descr': '<i4', 'fortran_order': False, 'shape': (2, 3, 5), }",
               other);
  const std::set<std::string> laidOut = namesIn(work);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"cold.npy", "--hot", "hot.npy"}, "--hot needs --targets T1:T2"},
      {{"cold.npy", "--targets", "20:30"}, "--targets needs --hot HOT.npy"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "30:20"}, "--targets needs T1 below T2"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "30:30"}, "--targets needs T1 below T2"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "warm"}, "--targets takes T1:T2, not 'warm'"},
      {{"cold.npy", "--nuc-out", "table.npy"}, "--nuc-out needs --hot and --targets"},
      {{"cold.npy", "--hot", "wide.npy", "--targets", "20:30"},
       "wide.npy holds temp frames of 5x3, cold.npy temp frames of 4x3"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--response-within", "60:90"},
       "--response-within needs 0 <= LOW < 100 < HIGH"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--nuc-out", "hot.npy"},
       "--nuc-out hot.npy is the hot recording"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--nuc-out", "./cold.npy"},
       "--nuc-out ./cold.npy is the input file"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--nuc-out", "t.npy", "--defects",
        "t.npy"},
       "--defects and --nuc-out name the same file, t.npy"},
  };
  for (const auto& c : cases) {
    const ToolRun run = viewer(work, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd);
    EXPECT_EQ(namesIn(work), laidOut) << c.message;
  }
}

}  // namespace

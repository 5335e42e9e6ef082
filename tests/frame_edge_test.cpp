// thermal-frame --edge as a process, on edges NumPy wrote (tests/
// edge_fixtures.py, run once before these tests): the MTF against its
// closed form for each blur and angle, without noise and with the camera's,
// as one frame and as a recording; every way the edge faces; the report's
// lines, --limits on the figures, and the boxes refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;
using Json = nlohmann::json;

fs::path fixtures() {
  return testProgramDirectory() / "edge_fixtures";
}

// A fixture by its whole path: each test runs in a folder of its own.
std::string fixture(const std::string& name) {
  return (fixtures() / name).string();
}

// The sharpness of a run's JSON report, or null when it failed.
Json sharpnessOf(const fs::path& work, const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--json"});
  const ToolRun run = thermalFrame(work, all);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  if (run.status != 0) return nullptr;
  return Json::parse(run.out)["sharpness"];
}

TEST(ThermalFrameEdge, MeetsTheClosedFormForEachBlurAndAngle) {
  const Json expected = Json::parse(readFile(fixtures() / "expected.json"));
  ASSERT_FALSE(expected.empty());
  const fs::path work = workspace("edge-closed-form");
  for (const Json& c : expected) {
    const std::string name = c["name"];
    // The clean frame, the first frame of the noisy recording, and its mean
    // frame: noise falls with the frames.
    const struct {
      const char* what;
      std::vector<std::string> args;
    } inputs[] = {
        {"no noise", {fixture(name + "-clean.npy"), "--edge", "auto"}},
        {"one noisy frame", {fixture(name + "-noisy.npy"), "--frame", "0", "--edge", "auto"}},
        {"20 noisy frames", {fixture(name + "-noisy.npy"), "--edge", "auto"}},
    };
    for (const auto& input : inputs) {
      const std::string named = name + ", " + input.what;
      const Json s = sharpnessOf(work, input.args);
      ASSERT_TRUE(s.is_object()) << named;
      EXPECT_EQ(s["orientation"], "vertical") << named;
      EXPECT_NEAR(s["angle"].get<double>(), c["angle"].get<double>(), 0.05) << named;
      EXPECT_NEAR(s["mtf50"].get<double>() / c["mtf50"].get<double>(), 1, 0.02) << named;
      EXPECT_NEAR(s["mtf_nyquist"].get<double>(), c["mtf_nyquist"].get<double>(), 0.02) << named;
      const Json& curve = s["mtf"];
      ASSERT_GE(curve.size(), 101u) << named;
      EXPECT_EQ(curve[0][0], 0) << named;
      EXPECT_GE(curve.back()[0].get<double>(), 1.0) << named;
    }
  }
}

TEST(ThermalFrameEdge, GivesOneAnswerWhicheverWayTheEdgeFaces) {
  const fs::path work = workspace("edge-faces");
  const Json base = sharpnessOf(work, {fixture("160x120-s1-a5-clean.npy"), "--edge", "auto"});
  ASSERT_TRUE(base.is_object());
  // NumPy's rot90 turns the picture anticlockwise: the edge's angle changes
  // sign with each quarter turn.
  const struct {
    const char* file;
    const char* orientation;
    double angle;
  } cases[] = {
      {"face-reversed.npy", "vertical", 5},
      {"face-turned1.npy", "horizontal", -5},
      {"face-turned2.npy", "vertical", 5},
      {"face-turned3.npy", "horizontal", -5},
  };
  for (const auto& c : cases) {
    const Json s = sharpnessOf(work, {fixture(c.file), "--edge", "auto"});
    ASSERT_TRUE(s.is_object()) << c.file;
    EXPECT_EQ(s["orientation"], c.orientation) << c.file;
    EXPECT_NEAR(s["angle"].get<double>(), c.angle, 0.05) << c.file;
    EXPECT_NEAR(s["mtf50"].get<double>(), base["mtf50"].get<double>(),
                base["mtf50"].get<double>() * 0.005)
        << c.file;
    EXPECT_NEAR(s["mtf_nyquist"].get<double>(), base["mtf_nyquist"].get<double>(), 0.005) << c.file;
    EXPECT_NEAR(s["rise_10_90"].get<double>(), base["rise_10_90"].get<double>(), 0.05) << c.file;
  }
}

// The box chosen is the one a box given by hand measures alike; the report
// adds its two lines only with --edge, and the JSON's figures are the text's.
TEST(ThermalFrameEdge, ReportsTheBoxItMeasured) {
  const fs::path work = workspace("edge-report");
  const std::string file = fixture("160x120-s1-a5-clean.npy");
  const Json found = sharpnessOf(work, {file, "--edge", "auto"});
  ASSERT_TRUE(found.is_object());
  const Json& b = found["box"];
  const std::string box = std::to_string(b[0].get<int>()) + "," + std::to_string(b[1].get<int>()) +
                          "," + std::to_string(b[2].get<int>()) + "," +
                          std::to_string(b[3].get<int>());
  const Json given = sharpnessOf(work, {file, "--edge", box});
  EXPECT_EQ(given, found);

  const ToolRun plain = thermalFrame(work, {file});
  const ToolRun edge = thermalFrame(work, {file, "--edge", box});
  ASSERT_EQ(edge.status, 0) << edge.err;
  // The report's numbers: 10 significant digits.
  const auto text = [&](const char* key) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.10g", found[key].get<double>());
    return std::string(digits);
  };
  EXPECT_EQ(lf(edge.out), lf(plain.out) + "edge     vertical, " + text("angle") +
                              " degrees off the grid, box " + box + "\nmtf50    " + text("mtf50") +
                              " cycles/pixel, at Nyquist " + text("mtf_nyquist") +
                              ", rise 10-90 % " + text("rise_10_90") + " pixels\n");
  const ToolRun json = thermalFrame(work, {file, "--json"});
  EXPECT_TRUE(Json::parse(json.out)["sharpness"].is_null()) << json.out;
}

TEST(ThermalFrameEdge, LimitsJudgeTheSharpness) {
  const fs::path work = workspace("edge-limits");
  fs::copy_file(fixtures() / "160x120-s1-a5-noisy.npy", work / "rec.npy");
  std::ofstream(work / "limits.json") << R"({"sharpness.mtf50": {"min": 0.17, "max": 0.19},
                                              "sharpness.mtf_nyquist": {"max": 0.001}})";
  const ToolRun run = thermalFrame(work, {"rec.npy", "--edge", "auto", "--limits", "limits.json"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string out = lf(run.out);
  EXPECT_NE(out.find("verdict  FAIL sharpness.mtf_nyquist 0.00"), std::string::npos) << out;
  EXPECT_EQ(out.find("sharpness.mtf50"), std::string::npos) << out;
  // Without --edge there is no sharpness to sign off.
  const ToolRun none = thermalFrame(work, {"rec.npy", "--limits", "limits.json"});
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_TRUE(
      lf(none.out).ends_with("verdict  FAIL sharpness.mtf50 none; sharpness.mtf_nyquist none\n"))
      << none.out;
}

// Refused with one line, status 2, and nothing written.
TEST(ThermalFrameEdge, RefusesBoxesWithoutOneMeasurableEdge) {
  const fs::path work = workspace("edge-refused");
  fs::copy_file(fixtures() / "160x120-s1-a5-clean.npy", work / "edge.npy");
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"edge.npy", "--edge", "0,0,40,120"},
       "--edge: the box 0,0,40,120 holds no edge: its two sides are alike"},
      {{"edge.npy", "--edge", "60,50,40,10"},
       "--edge: the box 60,50,40,10 is too small to measure an edge: it takes 16 pixels along "
       "the edge and 10 across"},
      {{"edge.npy", "--edge", "150,0,20,20"},
       "--edge: the box 150,0,20,20 reaches past the "
       "160x120 frame"},
      {{"temp.bin", "--edge", "auto"}, "--edge auto found no straight edge in the frame"},
      {{"edge.npy", "--edge", "1,2,3"},
       "--edge takes X,Y,W,H (a box in pixels) or auto, not "
       "'1,2,3'"},
      {{"edge.npy", "--edge", "0,0,0,5"},
       "--edge takes X,Y,W,H (a box in pixels) or auto, not "
       "'0,0,0,5'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--png", "out.png", "--json"});
    const std::set<std::string> before = namesIn(work);
    const ToolRun run = thermalFrame(work, args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(lf(run.err), "thermal-frame: " + c.error + "\n");
    EXPECT_EQ(run.out, "") << c.error;
    EXPECT_EQ(namesIn(work), before) << c.error;
  }
}

}  // namespace

// thermal-frame's temperature accuracy as a process, on two targets NumPy
// wrote (tests/accuracy_fixtures.py, run once before these tests), each
// pixel a known amount off its target: the report's line and JSON, in C and
// in K, none for samples that are not temperatures, and --limits on the
// figures.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;
using Json = nlohmann::json;

fs::path fixtures() {
  return testProgramDirectory() / "accuracy_fixtures";
}

// The two targets by their whole paths, as temperatures in degrees C.
std::vector<std::string> targets(std::vector<std::string> more = {"--scale", "0.001", "--unit",
                                                                  "C"}) {
  std::vector<std::string> args = {(fixtures() / "cold.npy").string(), "--hot",
                                   (fixtures() / "hot.npy").string(), "--targets", "20:40"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The report's last line, without its line end.
std::string lastLine(const std::string& out) {
  std::string text = lf(out);
  if (text.ends_with('\n')) text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// Worked out by hand from the fixture's offsets: the weak pixel (2, 1) left
// out, the cold target's nineteen in the middle 10 mK, the farthest -400 mK
// at (0, 2); the hot target's 30 mK, and two pixels 250 mK above it, (3, 1)
// the first in row order.
TEST(ThermalFrameAccuracy, EachTargetsMedianAndWorstPixel) {
  const fs::path work = workspace("accuracy-figures");
  const std::string line =
      "accuracy cold median 0.01 C, worst -0.4 C at (0, 2); hot median 0.03 C, worst 0.25 C at "
      "(3, 1)";
  const ToolRun text = thermalFrame(work, targets());
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(lastLine(text.out), line) << text.out;
  // After the response's own lines, which stay as they were.
  EXPECT_NE(lf(text.out).find("\nietd     "), std::string::npos) << text.out;
  EXPECT_LT(lf(text.out).find("\nietd     "), lf(text.out).find("\naccuracy ")) << text.out;

  const ToolRun json = thermalFrame(work, targets({"--scale", "0.001", "--unit", "C", "--json"}));
  ASSERT_EQ(json.status, 0) << json.err;
  const Json response = Json::parse(json.out)["response"];
  EXPECT_EQ(response["weak"], 1) << json.out;
  EXPECT_EQ(response["accuracy"].dump(), R"({"cold":{"median":0.01,"worst":-0.4,"worst_at":[0,2]},)"
                                         R"("hot":{"median":0.03,"worst":0.25,"worst_at":[3,1]}})")
      << json.out;

  // In kelvin, with the targets in kelvin: the same differences.
  const ToolRun kelvin =
      thermalFrame(work, {(fixtures() / "cold.npy").string(), "--hot",
                          (fixtures() / "hot.npy").string(), "--targets", "293.15:313.15",
                          "--scale", "0.001", "--offset", "273.15", "--unit", "K"});
  ASSERT_EQ(kelvin.status, 0) << kelvin.err;
  EXPECT_EQ(lastLine(kelvin.out),
            "accuracy cold median 0.01 K, worst -0.4 K at (0, 2); hot median 0.03 K, worst 0.25 K "
            "at (3, 1)")
      << kelvin.out;
}

// Samples the unit doesn't say are temperatures have no accuracy: no line in
// the report, which ends with the response's as before, and null in JSON.
TEST(ThermalFrameAccuracy, NoneForSamplesThatAreNotTemperatures) {
  const fs::path work = workspace("accuracy-none");
  const std::vector<std::string> units[] = {{}, {"--scale", "0.001"}, {"--unit", "counts"}};
  for (const auto& u : units) {
    const std::string named = u.empty() ? "no unit" : u.back();
    const ToolRun text = thermalFrame(work, targets(u));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(lastLine(text.out).starts_with("ietd     ")) << named << "\n" << text.out;
    std::vector<std::string> json = u;
    json.push_back("--json");
    const ToolRun report = thermalFrame(work, targets(json));
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_TRUE(Json::parse(report.out)["response"]["accuracy"].is_null()) << named;
  }
}

TEST(ThermalFrameAccuracy, LimitsJudgeTheFigures) {
  const fs::path work = workspace("accuracy-limits");
  const std::vector<std::string> celsius = {"--scale", "0.001", "--unit", "C"};
  const struct {
    const char* name;
    std::vector<std::string> units;
    std::string limits;
    int status;
    std::string verdict;
  } cases[] = {
      {"within", celsius,
       R"({"response.accuracy.hot.median": {"min": -0.05, "max": 0.05},
           "response.accuracy.cold.worst": {"min": -0.5}})",
       0, "verdict  PASS"},
      {"outside", celsius,
       R"({"response.accuracy.hot.median": {"max": 0.02},
           "response.accuracy.cold.worst": {"min": -0.3}})",
       1,
       "verdict  FAIL response.accuracy.hot.median 0.03 above 0.02; "
       "response.accuracy.cold.worst -0.4 below -0.3"},
      {"not temperatures",
       {},
       R"({"response.accuracy.hot.median": {"max": 0.05}})",
       1,
       "verdict  FAIL response.accuracy.hot.median none"},
  };
  for (const auto& c : cases) {
    std::ofstream(work / "limits.json", std::ios::binary) << c.limits;
    std::vector<std::string> more = c.units;
    more.insert(more.end(), {"--limits", "limits.json"});
    const ToolRun run = thermalFrame(work, targets(more));
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(lastLine(run.out), c.verdict) << c.name;
  }
}

}  // namespace

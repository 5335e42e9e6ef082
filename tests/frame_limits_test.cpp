// thermal-frame --limits: the verdict on a run's own figures, what it does
// to the exit status and the outputs, and the limits files it refuses before
// any work.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

// The report's last line, without its line end.
std::string lastLine(const std::string& out) {
  std::string text = lf(out);
  if (text.ends_with('\n')) text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// The known dump and recording, and a hot recording beside the latter: every
// sample 400 above it, so that each pixel responds by exactly 40 a degree
// between targets 20 and 30; and a copy of the recording, which responds not
// at all.
fs::path limitsWorkspace(const std::string& name) {
  const fs::path work = recordingWorkspace(name);
  std::vector<std::vector<std::int32_t>> hot = knownRecording();
  for (auto& frame : hot) {
    for (std::int32_t& sample : frame) sample += 400;
  }
  writeNpy(work / "hot.npy", hot, 4, "<i4");
  writeNpy(work / "same.npy", knownRecording(), 4, "<i4");
  return work;
}

// Figures that don't hang on how the noise is estimated: the known dump's
// mean is 1000 - 600/19200 = 999.96875, its extremes 400 and 1600; the known
// recording's mean 1000 + 500/19200 = 1000.0260416..., 1000.026042 in the
// reports; its timing table 15 frames a second with one gap.
TEST(ThermalFrameLimits, VerdictOnTheReportsFigures) {
  const fs::path work = limitsWorkspace("limits-verdicts");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string limits;
    int status;
    std::string verdict;
  } cases[] = {
      {"bounds include their ends",
       {"temp.bin"},
       R"({"frames": {"min": 1, "max": 1}, "minimum.value": {"min": 400},
           "maximum.value": {"max": 1600}, "suspect_pixels.by_why.hot": {"max": 1}})",
       0,
       "verdict  PASS"},
      {"a recording's timing",
       {"rec.npy"},
       R"({"timing.fps": {"min": 14.5, "max": 15.5}, "timing.gaps": {"max": 1},
           "suspect_pixels.by_why.stuck": {"min": 1, "max": 1}})",
       0,
       "verdict  PASS"},
      // The raw mean, 1000.0260416..., is below this min; the figure as the
      // reports give it is not.
      {"figures as the reports round them",
       {"rec.npy"},
       R"({"mean": {"min": 1000.026042, "max": 1000.026042}})",
       0,
       "verdict  PASS"},
      {"a hot recording's response",
       {"rec.npy", "--hot", "hot.npy", "--targets", "20:30"},
       R"({"response.responsivity.median": {"min": 39.9, "max": 40.1}, "response.weak": {"max": 0}})",
       0,
       "verdict  PASS"},
      {"each failure in the file's order",
       {"temp.bin"},
       R"({"mean": {"max": 999.9}, "maximum.value": {"min": 0}, "minimum.value": {"min": 500, "max": 600}})",
       1,
       "verdict  FAIL mean 999.96875 above 999.9; minimum.value 400 below 500"},
      {"bounds in the user's units",
       {"rec.npy", "--scale", "0.5", "--offset", "-1"},
       R"({"minimum.value": {"min": 498.5}, "maximum.value": {"max": 749.5}})",
       1,
       "verdict  FAIL minimum.value 498 below 498.5; maximum.value 750 above 749.5"},
      {"parts a single frame has none of",
       {"temp.bin"},
       R"({"noise.median": {"max": 5}, "mean": {"min": 0}, "timing.fps": {"min": 1},
           "suspect_pixels.by_why.stuck": {"max": 0}})",
       1,
       "verdict  FAIL noise.median none; timing.fps none; suspect_pixels.by_why.stuck none"},
      {"a response without --hot",
       {"rec.npy"},
       R"({"response.responsivity.median": {"min": 39}})",
       1,
       "verdict  FAIL response.responsivity.median none"},
      // A copy of the recording as the hot one: no response to take a NETD from.
      {"a figure the part holds as none",
       {"rec.npy", "--hot", "same.npy", "--targets", "20:30"},
       R"({"response.netd.median": {"max": 1}})",
       1,
       "verdict  FAIL response.netd.median none"},
  };
  for (const auto& c : cases) {
    std::ofstream(work / "limits.json", std::ios::binary) << c.limits;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--limits", "limits.json"});
    const ToolRun run = thermalFrame(work, args);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(lastLine(run.out), c.verdict) << c.name;
  }
}

// A verdict of FAIL comes after every output is written as usual; the JSON
// report ends with the verdict, the page shows it above the report.
TEST(ThermalFrameLimits, AFailedVerdictWritesEveryOutput) {
  const fs::path work = limitsWorkspace("limits-outputs");
  std::ofstream(work / "limits.json", std::ios::binary)
      << R"({"mean": {"max": 999.9}, "minimum.value": {"min": 500, "max": 600},)"
      << R"( "noise.median": {"max": 5}, "frames": {"min": 1}})";
  std::vector<std::string> args = {"temp.bin", "--limits", "limits.json", "--png",
                                   "out.png",  "--csv",    "out.csv",     "--defects",
                                   "map.csv",  "--html",   "page.html"};
  ToolRun run = thermalFrame(work, args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(lf(run.err), "saved out.png\nsaved out.csv\nsaved map.csv\nsaved page.html\n");
  const std::string line =
      "verdict  FAIL mean 999.96875 above 999.9; minimum.value 400 below 500; noise.median none";
  EXPECT_TRUE(run.out.starts_with("file     temp.bin")) << run.out;
  EXPECT_EQ(lastLine(run.out), line);
  EXPECT_EQ(decodePng(work / "out.png").width, kWidth * 4);
  EXPECT_TRUE(readFile(work / "out.csv").starts_with("1000,1000,"));
  EXPECT_TRUE(readFile(work / "map.csv").starts_with("x,y,why\n"));
  const std::string page = readFile(work / "page.html");
  const auto verdict = page.find("<pre id=\"verdict\">" + line + "\n</pre>");
  EXPECT_NE(verdict, std::string::npos);
  EXPECT_LT(verdict, page.find("<pre id=\"report\">file     temp.bin"));

  args.push_back("--json");
  run = thermalFrame(work, args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(lf(run.out).ends_with(
      "\"response\":null,\"sharpness\":null,\"verdict\":{\"pass\":false,\"failed\":["
      "{\"figure\":\"mean\",\"value\":999.96875,\"max\":999.9},"
      "{\"figure\":\"minimum.value\",\"value\":400.0,\"min\":500.0,\"max\":600.0},"
      "{\"figure\":\"noise.median\",\"value\":null,\"max\":5.0}]}}\n"))
      << run.out;
}

// Refused before any work: one line, nothing printed and no output written.
TEST(ThermalFrameLimits, BadLimitsAreRefusedBeforeAnyWork) {
  const fs::path work = limitsWorkspace("limits-refused");
  const std::string noFile = std::strerror(ENOENT);
  const struct {
    std::string limits;  // the file's text
    std::string message;
    std::vector<std::string> args = {"--limits", "limits.json"};
  } cases[] = {
      {R"({"mean": {"max": )", "limits.json is not JSON (it ends too soon)"},
      {R"({"mean": {"max": 1,}})", "limits.json is not JSON (at byte 20)"},
      {"", "limits.json is not JSON (it ends too soon)"},
      // Text after a NUL byte is part of the file: not JSON from the NUL on.
      {std::string(R"({"noise.median":{"max":1000}})") + '\0' + R"({"mean":{"max":1}})",
       "limits.json is not JSON (at byte 30, a NUL byte)"},
      {std::string(R"({"mean": )") + '\0' + "1}",
       "limits.json is not JSON (at byte 10, a NUL byte)"},
      {R"([{"mean": {"max": 1}}])", "limits.json is not one JSON object"},
      {"{}", "limits.json names no figure"},
      {R"({"mean": {"max": 1}, "mean": {"min": 0}})", "limits.json gives \"mean\" twice"},
      {R"({"mean": {"max": 1e999}})",
       "limits.json holds a number beyond the numbers a double can hold"},
      // Paths that name no number: nothing, an object, a list, a string, a
      // member of a list, the verdict itself, and the like within objects.
      {R"({"noise.medain": {"max": 1}})",
       "limits.json: \"noise.medain\" is not a number of the --json report"},
      {R"({"noise": {"max": 1}})", "limits.json: \"noise\" is not a number of the --json report"},
      {R"({"suspect_lines": {"max": 0}})",
       "limits.json: \"suspect_lines\" is not a number of the --json report"},
      {R"({"unit": {"max": 0}})", "limits.json: \"unit\" is not a number of the --json report"},
      {R"({"suspect_pixels.first.0.x": {"max": 0}})",
       "limits.json: \"suspect_pixels.first.0.x\" is not a number of the --json report"},
      {R"({"mean.": {"max": 0}})", "limits.json: \"mean.\" is not a number of the --json report"},
      {R"({"verdict": {"max": 0}})",
       "limits.json: \"verdict\" is not a number of the --json report"},
      // Nested objects: a path to the numbers' object, or through to a list.
      {R"({"response.accuracy.hot": {"max": 1}})",
       "limits.json: \"response.accuracy.hot\" is not a number of the --json report"},
      {R"({"response.accuracy.hot.worst_at": {"max": 1}})",
       "limits.json: \"response.accuracy.hot.worst_at\" is not a number of the --json report"},
      {R"({"response.accuracy.warm.median": {"max": 1}})",
       "limits.json: \"response.accuracy.warm.median\" is not a number of the --json report"},
      // Bounds.
      {R"({"mean": 5})", "limits.json: \"mean\" takes an object of \"min\", \"max\" or both"},
      {R"({"mean": {}})", "limits.json: \"mean\" takes an object of \"min\", \"max\" or both"},
      {R"({"mean": {"max": "5"}})", "limits.json: \"mean\": \"max\" is not a number"},
      {R"({"mean": {"min": null}})", "limits.json: \"mean\": \"min\" is not a number"},
      {R"({"mean": {"maximum": 5}})",
       "limits.json: \"mean\": \"maximum\" is neither \"min\" nor \"max\""},
      {R"({"mean": {"min": 2, "max": 1.5}})", "limits.json: \"mean\": min 2 is above max 1.5"},
      // The file itself.
      {"{}", "cannot read missing.json: " + noFile, {"--limits", "missing.json"}},
      {"{}", "--limits takes a file name, not standard input", {"--limits", "-"}},
      {R"({"mean": {"max": 2000}})",
       "--csv limits.json is the limits file",
       {"--limits", "limits.json", "--csv", "limits.json"}},
  };
  for (const auto& c : cases) {
    std::ofstream(work / "limits.json", std::ios::binary) << c.limits;
    const std::set<std::string> laidOut = namesIn(work);
    std::vector<std::string> args = {"rec.npy", "--png", "out.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = thermalFrame(work, args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd);
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(namesIn(work), laidOut) << c.message;
    EXPECT_EQ(readFile(work / "limits.json"), c.limits) << c.message;
  }
}

}  // namespace
